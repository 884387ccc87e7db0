#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Object.h"

namespace kiln {

class AssetBundle;
class AssetBundleCreateRequest;
class WebRequest;

// The engine's web loader fetching an asset bundle by address. "file:///path" opens that file on the bundle
// worker; any other address the web requests accept is fetched into a temporary file first, which is opened
// once it is complete. The open archive keeps its file descriptor, so the temporary file is removed as soon
// as the bundle is open (or has failed to open). Each step holds the virtual clock while it runs.
//
// Frame thread only. isDone advances the download: a frame task awaits it (co_await *download), or a caller
// polls it once a frame.
class AssetBundleDownload {
 public:
  [[nodiscard]] static std::shared_ptr<AssetBundleDownload> Start(std::string address);

  // Aborts a transfer in flight and removes what it left.
  ~AssetBundleDownload();
  AssetBundleDownload(const AssetBundleDownload&) = delete;
  AssetBundleDownload& operator=(const AssetBundleDownload&) = delete;

  bool isDone() const;
  // Once done: empty on success, else the transfer's or the open's error text.
  const std::string& error() const { return m_error; }
  // Once done: the bundle, or null when it failed or has been unloaded since.
  AssetBundle* assetBundle() const { return m_bundle.get(); }
  const std::string& address() const { return m_address; }

 private:
  explicit AssetBundleDownload(std::string address) : m_address(std::move(address)) {}
  void Finish(std::string error) const;
  void RemoveTemporary() const;

  const std::string m_address;
  // The folder of one fetched file; empty for a file address or once removed.
  mutable std::filesystem::path m_temporary;
  std::filesystem::path m_file;
  mutable std::shared_ptr<WebRequest> m_transfer;
  mutable std::shared_ptr<AssetBundleCreateRequest> m_open;
  mutable bool m_done = false;
  mutable Handle<AssetBundle> m_bundle;
  mutable std::string m_error;
};

}  // namespace kiln
