#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "strata/Loadable.h"
#include "strata/ManifestBundle.h"

namespace kiln {
class WebRequest;
}

namespace Strata {

// A manifest-listed file wanted as a plain file: made present and whole in the download directory.
class RawAsset : public Loadable {
 public:
  using Callback = std::function<void(const std::shared_ptr<RawAsset>&)>;

  std::string name;  // the file's bundle name
  std::shared_ptr<const ManifestBundle> info;
  std::string savePath;  // holds the file once loaded without error
  std::vector<Callback> completed;

  // Name -> raw asset, from the first load until it is unloaded.
  static std::map<std::string, std::shared_ptr<RawAsset>, std::less<>>& Cache();

  static std::shared_ptr<RawAsset> LoadAsync(const std::string& filename, Callback completed = {});

  std::string TypeName() const override { return "RawAsset"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnComplete() override;
  void OnUnload() override;

 private:
  // A file inside the packed data file is copied out of its byte range; fetching the location would copy
  // the whole packed file.
  void CopyOutOfPackedData();

  std::shared_ptr<kiln::WebRequest> m_request;
};

}  // namespace Strata
