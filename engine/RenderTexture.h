#pragma once
#include "engine/Object.h"

namespace kiln {

// A texture a camera draws into; a UI texture widget can show it.
class RenderTexture : public Object {
 public:
  // depth: bits of the depth buffer, 0 for none.
  RenderTexture(int width, int height, int depth) : m_width(width), m_height(height), m_depth(depth) {}
  int width() const { return m_width; }
  int height() const { return m_height; }
  int depth() const { return m_depth; }

 private:
  int m_width, m_height, m_depth;
};

}  // namespace kiln
