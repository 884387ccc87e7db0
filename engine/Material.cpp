/*
 * Keeps colours and textures in maps by key, on top of what the shader declares. Setters accept
 * keys the shader does not know, and getters look only at the maps, never at the shader.
 */
#include "engine/Material.h"

namespace kiln {

Material::Material(Shader* shader, std::string name) : Object(std::move(name)), m_shader(shader) {
  if (!shader) return;
  // Only colours are seeded. A declared property of another kind has no entry, yet HasProperty
  // still finds it through the shader.
  for (const auto& property : shader->properties())
    if (property.kind == Shader::PropertyKind::Color) m_colors.emplace(property.name, Color{1, 1, 1, 1});
}

Material::Material(const Material& original)
    : Object(original.name() + " (Instance)"),
      m_shader(original.m_shader),
      m_colors(original.m_colors),
      m_textures(original.m_textures) {}

bool Material::HasProperty(std::string_view key) const {
  if (m_colors.contains(key) || m_textures.contains(key)) return true;
  const Shader* shader = m_shader.get();
  return shader && shader->Declares(key);
}

Color Material::GetColor(std::string_view key) const {
  auto it = m_colors.find(key);
  return it == m_colors.end() ? Color{0, 0, 0, 0} : it->second;
}

void Material::SetColor(std::string_view key, const Color& color) {
  // Looks up by view first, so a key string is built only for a new entry.
  auto it = m_colors.find(key);
  if (it == m_colors.end())
    m_colors.emplace(std::string(key), color);
  else
    it->second = color;
}

Object* Material::GetTexture(std::string_view key) const {
  auto it = m_textures.find(key);
  // The handle may have gone null while its entry stays, so HasProperty can be true where this
  // returns null.
  return it == m_textures.end() ? nullptr : it->second.get();
}

void Material::SetTexture(std::string_view key, Object* texture) {
  auto it = m_textures.find(key);
  if (!texture) {
    if (it != m_textures.end()) m_textures.erase(it);
  } else if (it == m_textures.end()) {
    m_textures.emplace(std::string(key), texture);
  } else {
    it->second = texture;
  }
}

}  // namespace kiln
