#pragma once
#include "engine/Renderer.h"

namespace kiln {

// Draws its node's mesh with its materials.
class MeshRenderer : public Renderer {};

}  // namespace kiln
