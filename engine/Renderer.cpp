/*
 * Gives access to a renderer's material slots, either as they stand or with each slot first turned
 * into a private copy. Both ways read the same slots, so after a copy is made the shared getters
 * return that copy too.
 */
#include "engine/Renderer.h"

#include <algorithm>

namespace kiln {

std::vector<Material*> Renderer::sharedMaterials() const {
  std::vector<Material*> out;
  for (const auto& slot : materialList.slots) out.push_back(slot.get());
  return out;
}

void Renderer::SetSharedMaterials(const std::vector<Material*>& materials) {
  materialList.slots.assign(materials.begin(), materials.end());
}

Material* Renderer::InstanceOf(size_t slot) {
  Material* current = materialList.slots[slot].get();
  if (!current) return nullptr;
  // Ownership is judged by pointer, so repeated calls return the same copy. Copies whose slot was
  // since set to something else stay in the list, and putting one back does not copy it again.
  const bool own = std::any_of(m_instances.begin(), m_instances.end(), [&](auto& m) { return m.get() == current; });
  if (own) return current;
  m_instances.push_back(std::make_unique<Material>(*current));
  materialList.slots[slot] = m_instances.back().get();
  return m_instances.back().get();
}

std::vector<Material*> Renderer::materials() {
  std::vector<Material*> out;
  for (size_t i = 0; i < materialList.slots.size(); ++i) out.push_back(InstanceOf(i));
  return out;
}

Material* Renderer::sharedMaterial() const {
  return materialList.slots.empty() ? nullptr : materialList.slots.front().get();
}

void Renderer::SetSharedMaterial(Material* material) {
  if (materialList.slots.empty())
    materialList.slots.emplace_back(material);
  else
    materialList.slots.front() = material;
}

Material* Renderer::material() { return materialList.slots.empty() ? nullptr : InstanceOf(0); }

}  // namespace kiln
