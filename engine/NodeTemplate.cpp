#include <stdexcept>

#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/NodeBuilder.h"
#include "engine/NodeCopy.h"
#include "engine/SceneFile.h"

namespace kiln {

Node* Instantiate(const EncodedAsset& nodeTemplate, Node* parent) {
  const std::string& source = nodeTemplate.sourcePath();
  if (nodeTemplate.type() != AssetType::NodeTemplate)
    throw std::runtime_error(source + ": loaded as " + std::string(nodeTemplate.typeName()) +
                             ", not as a node template");
  Engine* engine = Engine::Current();
  if (!engine) throw std::runtime_error(source + ": no engine to build the node in");
  const NodeDescription description = ParseNodeTemplate(nodeTemplate.bytes(), source);
  // Everything that can fail happens before any node exists.
  NodeBuilder::Prepared prepared = NodeBuilder::Prepare(description, source);
  Scene* scene = parent ? parent->scene() : engine->activeScene();
  if (!scene) scene = &engine->CreateScene("Untitled");
  engine->BeginBuild();
  Node* node = NodeBuilder::Build(std::move(prepared), *scene, parent);
  engine->EndBuild();
  // Nested inside a larger build, the outermost one awakens the whole tree.
  if (engine->buildDepth() == 0) NodeBuilder::Awake(*node);
  return node;
}

}  // namespace kiln
