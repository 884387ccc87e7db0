#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/Material.h"

namespace kiln {

// A renderer's material slots as a copy of its node carries them: the materials (held weakly) and the ones
// made for a scene file's shader names (shared by the copies, as an asset would be).
struct MaterialList {
  std::vector<Handle<Material>> slots;
  std::vector<std::shared_ptr<Material>> made;
};

// A scene file's form: entries separated by ';', each the asset path of a material in a loaded bundle
// (ending in ".mat") or the name of a shader, which gets a new material; "" is no materials. False when an
// entry names neither.
bool ConvertField(const FieldValue& value, MaterialList& out);

}  // namespace kiln
