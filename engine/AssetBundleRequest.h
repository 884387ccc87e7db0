#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/AssetBundle.h"
#include "engine/AssetType.h"
#include "engine/Object.h"

namespace kiln {

class PostQueue;
namespace detail {
class BundleArchive;
// Runs the job on the one bundle worker thread, in the order given.
void RunOnBundleWorker(std::function<void()> job);
}  // namespace detail

// A bundle being opened. The file is read on the bundle worker; the request becomes done on the frame thread,
// at the start of a later frame or when isDone is asked, whichever comes first. A frame task can co_await it.
class AssetBundleCreateRequest {
 public:
  bool isDone() const;
  // Blocks until the file has been read, then completes the request (call on the frame thread).
  void Wait() const;
  float progress() const;
  // Once done: the bundle, or null when it could not be opened (see error) or has been unloaded since.
  AssetBundle* assetBundle() const { return m_bundle.get(); }
  // Once done: empty on success.
  const std::string& error() const { return m_error; }
  // Called once, on the frame thread, when the request becomes done.
  std::function<void(const AssetBundleCreateRequest&)> completed;

  // Made by AssetBundle::LoadFromFileAsync.
  AssetBundleCreateRequest(std::filesystem::path path, uint64_t offset, AssetBundle::Identity identity,
                           std::shared_ptr<PostQueue> frameThread);

 private:
  friend class AssetBundle;
  void Start(std::shared_ptr<AssetBundleCreateRequest> self);
  void Complete() const;

  const std::filesystem::path m_path;
  const uint64_t m_offset;
  const AssetBundle::Identity m_identity;
  const std::shared_ptr<PostQueue> m_frameThread;
  // Written by the worker before m_worked is set; the archive moves into the bundle on completion.
  mutable std::shared_ptr<detail::BundleArchive> m_archive;
  std::string m_openError;
  std::atomic<bool> m_worked{false};
  // The frame thread's, set when the request completes (from the const isDone).
  mutable bool m_done = false;
  mutable Handle<AssetBundle> m_bundle;
  mutable std::string m_error;
};

// An asset being read from a bundle: the entry's bytes are read on the bundle worker, the object is made on
// the frame thread when the request becomes done (as for AssetBundleCreateRequest).
class AssetBundleRequest {
 public:
  bool isDone() const;
  float progress() const { return m_done ? 1.0f : 0.0f; }
  // Once done: the asset, or null (see error).
  Object* asset() const { return m_asset.get(); }
  template <class T>
  T* asset() const {
    return dynamic_cast<T*>(m_asset.get());
  }
  const std::string& error() const { return m_error; }
  std::function<void(const AssetBundleRequest&)> completed;

  // Made by AssetBundle::LoadAssetAsync.
  AssetBundleRequest(AssetBundle& bundle, std::shared_ptr<PostQueue> frameThread);

 private:
  friend class AssetBundle;
  // Reads the entry on the worker; a request that already knows its outcome only waits for the frame thread.
  void Start(std::shared_ptr<AssetBundleRequest> self, std::shared_ptr<detail::BundleArchive> archive);
  void Complete() const;

  Handle<AssetBundle> m_from;
  const std::string m_bundleLabel;  // starts every error text
  const std::shared_ptr<PostQueue> m_frameThread;
  std::string m_name;
  uint64_t m_entryIndex = 0;
  AssetType m_type = AssetType::Any;
  bool m_known = false;  // the outcome was settled when the request was made (error or loaded before)
  Handle<Object> m_knownAsset;
  // Written by the worker before m_worked is set; the bytes are moved into the asset on completion.
  mutable std::string m_bytes;
  std::string m_readError;
  std::atomic<bool> m_worked{false};
  mutable bool m_done = false;
  mutable Handle<Object> m_asset;
  mutable std::string m_error;
};

}  // namespace kiln
