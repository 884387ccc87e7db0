#pragma once
#include <string>
#include <vector>

#include "strata/Operation.h"

namespace Strata {

// Deletes the downloaded files that no loaded manifest uses any more: everything directly in the
// download directory but the manifests, their version files and their bundles' files.
class ClearHistory : public Operation {
 public:
  // The files still to delete, front first.
  std::vector<std::string> files;
  // How many there were when it started.
  size_t count = 0;

  // A download directory that does not exist yet has nothing to clear: finished at once, no error.
  void Start() override;
  void Update() override;
  std::string TypeName() const override { return "ClearHistory"; }
};

}  // namespace Strata
