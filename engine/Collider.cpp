/*
 * Gives a collider its own material on demand and maps local points to world space.
 */
#include "engine/Collider.h"

#include "engine/Transform.h"

namespace kiln {

PhysicMaterial* Collider::material() {
  PhysicMaterial* shared = m_shared.get();
  // Setting another shared material makes this test fail, so the next call copies that one.
  if (m_instance && shared == m_instance.get()) return shared;
  m_instance = shared ? std::make_unique<PhysicMaterial>(*shared)
                      : std::make_unique<PhysicMaterial>("Default (Instance)");
  m_shared = m_instance.get();
  return m_instance.get();
}

Vector3 Collider::WorldPoint(const Vector3& local) const {
  const Transform* t = transform();
  return t->position() + t->rotation() * Vector3::Scale(t->lossyScale(), local);
}

}  // namespace kiln
