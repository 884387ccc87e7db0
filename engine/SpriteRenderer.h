#pragma once
#include "engine/ComponentRegistry.h"
#include "engine/Renderer.h"

namespace kiln {

// A sprite field: a scene file names it by its asset path in a loaded bundle.
struct SpriteRef {
  Handle<Object> sprite;
};
// False when no loaded bundle has the path as a sprite; "" is no sprite.
bool ConvertField(const FieldValue& value, SpriteRef& out);

// Draws a sprite, tinted and flipped.
class SpriteRenderer : public Renderer {
 public:
  SpriteRef spriteRef;
  Color color{1, 1, 1, 1};
  bool flipX = false;
  bool flipY = false;

  Object* sprite() const { return spriteRef.sprite.get(); }
  void SetSprite(Object* sprite) { spriteRef.sprite = sprite; }
};

}  // namespace kiln
