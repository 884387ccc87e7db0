/*
 * Turns scene field strings into texture and shader references, looking each name up before
 * writing.
 */
#include "engine/ui/Texture.h"

#include "engine/SceneFields.h"

namespace kiln::ui {

bool ConvertField(const FieldValue& value, TextureRef& out) {
  const auto* path = std::get_if<std::string>(&value);
  if (!path) return false;
  Object* texture = path->empty() ? nullptr : FindInLoadedBundles(*path, AssetType::Texture);
  // A failed lookup leaves out untouched, while an empty path goes on and clears the reference.
  if (!path->empty() && !texture) return false;
  out.texture = texture;
  return true;
}

bool ConvertField(const FieldValue& value, ShaderRef& out) {
  const auto* name = std::get_if<std::string>(&value);
  if (!name) return false;
  Shader* shader = name->empty() ? nullptr : Shader::Find(*name);
  if (!name->empty() && !shader) return false;
  out.shader = shader;
  return true;
}

}  // namespace kiln::ui
