#pragma once
#include <memory>
#include <optional>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/PhysicMaterial.h"

namespace kiln {

class Collider;

// Where a ray meets a collider.
struct RaycastHit {
  Handle<Collider> collider;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
};

// A shape in a node's local space that rays hit, under the node's whole world placement.
class Collider : public Component {
 public:
  bool enabled = true;
  bool isTrigger = false;

  // The material set on this collider (or the instance made for it); null until one is.
  PhysicMaterial* sharedMaterial() const { return m_shared.get(); }
  void SetSharedMaterial(PhysicMaterial* material) { m_shared = material; }
  // This collider's own material: made on first use as a copy of the shared one (or of the defaults), and
  // from then on also its shared material.
  PhysicMaterial* material();
  void SetMaterial(PhysicMaterial* material) { m_shared = material; }

  // The nearest point where the ray (of unit direction) enters the shape within maxDistance. A ray that
  // starts inside the shape does not hit it, as engines of this kind do.
  virtual std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const = 0;

 protected:
  // Local point to world, with the node's rotation and lossy scale.
  Vector3 WorldPoint(const Vector3& local) const;

 private:
  Handle<PhysicMaterial> m_shared;
  std::unique_ptr<PhysicMaterial> m_instance;
};

}  // namespace kiln
