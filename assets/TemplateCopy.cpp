/*
 * Builds node copies from encoded templates, turning a failed build into a logged null, and gives
 * back asset references that nobody will hold.
 */
#include "assets/TemplateCopy.h"

#include <exception>

#include "base/Debug.h"
#include "engine/EncodedAsset.h"
#include "engine/Node.h"
#include "engine/NodeCopy.h"
#include "engine/Transform.h"
#include "strata/Asset.h"

namespace Corvid {

kiln::Node* CopyTemplate(const kiln::EncodedAsset& nodeTemplate, const std::string& name, kiln::Node* parent,
                         const char* caller) {
  kiln::Node* copy = nullptr;
  try {
    copy = kiln::Instantiate(nodeTemplate, parent);
  } catch (const std::exception& e) {
    Debug::LogError(std::string(caller) + " " + name + ": " + e.what());
    return nullptr;
  }
  copy->SetName(name);
  copy->transform()->SetLocalScale({1, 1, 1});
  copy->transform()->SetLocalPosition({});
  return copy;
}

// Only SuccessToLoad still owes a release here; a null asset or one in another status is left
// untouched.
void GiveBackUnheld(const std::shared_ptr<Strata::Asset>& asset) {
  if (asset && asset->status == Strata::LoadableStatus::SuccessToLoad) asset->Release();
}

}  // namespace Corvid
