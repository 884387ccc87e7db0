#pragma once
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/MaterialList.h"

namespace kiln {

// What draws a node, with its materials. Nothing is drawn headless; the state is all there is.
class Renderer : public Component {
 public:
  bool enabled = true;
  // The slots as set; public for the component registry, which copies it with the node.
  MaterialList materialList;

  // The materials as given (null where one was destroyed).
  std::vector<Material*> sharedMaterials() const;
  void SetSharedMaterials(const std::vector<Material*>& materials);
  // This renderer's own instances: each slot not yet one of them is replaced by an instance of its material
  // on first access, as engines do; changing them changes this renderer only.
  std::vector<Material*> materials();
  void SetMaterials(const std::vector<Material*>& materials) { SetSharedMaterials(materials); }

  // The first slot (null when there is none); setting it sets the first slot.
  Material* sharedMaterial() const;
  void SetSharedMaterial(Material* material);
  Material* material();
  void SetMaterial(Material* material) { SetSharedMaterial(material); }

 private:
  Material* InstanceOf(size_t slot);
  // Instances made by `materials`; they live as long as this renderer.
  std::vector<std::unique_ptr<Material>> m_instances;
};

}  // namespace kiln
