/*
 * Owns the shaders by name, starting with the built-in set. Entries are not replaced or removed,
 * so pointers from Find and Register stay valid until the library is destroyed.
 */
#include "engine/ShaderLibrary.h"

namespace kiln {

ShaderLibrary::ShaderLibrary() {
  using K = Shader::PropertyKind;
  const Shader::Property color{"_Color", K::Color}, mainTex{"_MainTex", K::Texture};
  Register("Unlit/Texture", {mainTex});
  Register("Unlit/Color", {color});
  Register("Unlit/Transparent", {mainTex});
  Register("Unlit/Transparent Colored", {mainTex, color});
  Register("Sprites/Default", {mainTex, color});
  Register("UI/Default", {mainTex, color});
  Register("Standard", {color, mainTex, {"_EmissionColor", K::Color}, {"_BumpMap", K::Texture}});
}

ShaderLibrary::~ShaderLibrary() = default;

Shader* ShaderLibrary::Find(std::string_view name) const {
  // The map's transparent comparator accepts the string_view without building a std::string.
  auto it = m_shaders.find(name);
  return it == m_shaders.end() ? nullptr : it->second.get();
}

Shader* ShaderLibrary::Register(const std::string& name, std::vector<Shader::Property> properties) {
  auto& slot = m_shaders[name];
  // For a known name the properties passed in are ignored.
  if (!slot) slot = std::make_unique<Shader>(name, std::move(properties));
  return slot.get();
}

}  // namespace kiln
