#pragma once
#include <memory>

#include "strata/Bundle.h"

namespace kiln {
class AssetBundleCreateRequest;
}

namespace Strata {

class Download;

// A bundle fetched from the server into the download directory on first use, then opened from there.
class DownloadBundle : public Bundle {
 public:
  std::shared_ptr<Download> download;

  void LoadImmediate() override;
  std::string TypeName() const override { return "DownloadBundle"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;

 private:
  // The download is over: fails with its error, or records the file as the bundle's location; true when
  // the file can be opened.
  bool Downloaded();

  std::shared_ptr<kiln::AssetBundleCreateRequest> m_request;
};

}  // namespace Strata
