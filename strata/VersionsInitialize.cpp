/*
 * Creates the initialise and update operations and returns them already started; the manifest
 * names are set first so that Start can use them.
 */
#include "strata/InitializeVersions.h"
#include "strata/Versions.h"

namespace Strata {

std::shared_ptr<InitializeVersions> Versions::InitializeAsync() {
  auto operation = std::make_shared<InitializeVersions>();
  operation->Start();
  return operation;
}

std::shared_ptr<UpdateVersions> Versions::UpdateAsync(const std::vector<std::string>& manifests) {
  auto operation = std::make_shared<UpdateVersions>();
  operation->manifests = manifests;
  operation->Start();
  return operation;
}

}  // namespace Strata
