#pragma once
#include "engine/ComponentRegistry.h"
#include "engine/Object.h"
#include "engine/Shader.h"
#include "engine/ui/Widget.h"

namespace kiln::ui {

// A texture field: a scene file names it by its asset path in a loaded bundle.
struct TextureRef {
  Handle<Object> texture;
};
// False when no loaded bundle has the path as a texture; "" is no texture.
bool ConvertField(const FieldValue& value, TextureRef& out);

// A shader field: a scene file names it as the running app knows it.
struct ShaderRef {
  Handle<Shader> shader;
};
// False for a name the app has no shader of; "" is none.
bool ConvertField(const FieldValue& value, ShaderRef& out);

// A widget that shows a texture through a shader.
class Texture : public Widget {
 public:
  TextureRef mainTextureRef;
  ShaderRef shaderRef;

  Object* mainTexture() const { return mainTextureRef.texture.get(); }
  void SetMainTexture(Object* texture) { mainTextureRef.texture = texture; }
  Shader* shader() const { return shaderRef.shader.get(); }
  void SetShader(Shader* shader) { shaderRef.shader = shader; }
};

}  // namespace kiln::ui
