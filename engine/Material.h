#pragma once
#include <map>
#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Shader.h"

namespace kiln {

// A shader with property values: colours and textures by key. Headless, nothing is drawn with it.
class Material : public Object {
 public:
  // Colours the shader declares start white, textures empty.
  explicit Material(Shader* shader, std::string name = {});
  // An instance: the same shader and values under the name "<name> (Instance)", changed on its own.
  Material(const Material& original);
  Material& operator=(const Material&) = delete;

  Shader* shader() const { return m_shader.get(); }
  void SetShader(Shader* shader) { m_shader = shader; }

  // Declared by the shader or set on this material.
  bool HasProperty(std::string_view key) const;
  // Clear black (all zero) for a colour never set.
  Color GetColor(std::string_view key) const;
  void SetColor(std::string_view key, const Color& color);
  // Null for a texture never set, cleared, or destroyed since.
  Object* GetTexture(std::string_view key) const;
  // Null clears the property.
  void SetTexture(std::string_view key, Object* texture);

  Color color() const { return GetColor(kColor); }
  void SetColor(const Color& c) { SetColor(kColor, c); }
  Object* mainTexture() const { return GetTexture(kMainTexture); }
  void SetMainTexture(Object* texture) { SetTexture(kMainTexture, texture); }

  static constexpr std::string_view kColor = "_Color";
  static constexpr std::string_view kMainTexture = "_MainTex";

 private:
  Handle<Shader> m_shader;
  std::map<std::string, Color, std::less<>> m_colors;
  std::map<std::string, Handle<Object>, std::less<>> m_textures;
};

}  // namespace kiln
