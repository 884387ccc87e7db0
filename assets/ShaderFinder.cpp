#include "assets/ShaderFinder.h"

#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Shader.h"

namespace Corvid {

namespace {

// The first renderer of the node and of every node below it, hidden ones too.
void Rebind(const kiln::Node& node) {
  if (auto* renderer = node.GetComponent<kiln::Renderer>())
    for (kiln::Material* material : renderer->sharedMaterials())
      if (material && material->shader())
        if (kiln::Shader* shader = kiln::Shader::Find(material->shader()->name())) material->SetShader(shader);
  for (const auto& child : node.children()) Rebind(*child);
}

}  // namespace

void ShaderFinder::Awake() { Rebind(*node()); }

}  // namespace Corvid
