#pragma once
#include <memory>
#include <string>

#include "strata/Bundle.h"

namespace kiln {
class WebRequest;
}

namespace Strata {

// A bundle fetched over the web each time it is loaded (the web-browser platform keeps no download
// directory): written to the temporary directory, then opened.
class WebBundle : public Bundle {
 public:
  void LoadImmediate() override;
  std::string TypeName() const override { return "WebBundle"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;

 private:
  std::shared_ptr<kiln::WebRequest> m_request;
  std::string m_file;
};

}  // namespace Strata
