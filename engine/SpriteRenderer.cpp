/*
 * Resolves a scene file's sprite path against the loaded bundles; when conversion fails, the
 * output keeps its previous value.
 */
#include "engine/SpriteRenderer.h"

#include "engine/SceneFields.h"

namespace kiln {

bool ConvertField(const FieldValue& value, SpriteRef& out) {
  const auto* path = std::get_if<std::string>(&value);
  if (!path) return false;
  if (path->empty()) {
    out = {};
    return true;
  }
  Object* sprite = FindInLoadedBundles(*path, AssetType::Sprite);
  if (!sprite) return false;
  out.sprite = sprite;
  return true;
}

}  // namespace kiln
