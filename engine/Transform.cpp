/*
 * Computes world placement on demand from the local values, by recursion up the parent chain.
 * Nothing is cached, so a change to an ancestor shows in the next read, and each read costs a walk
 * to the root. The world setters convert back into the parent's space and store only local values.
 */
#include "engine/Transform.h"

#include "engine/Node.h"

namespace kiln {

Transform* Transform::parent() const {
  Node* p = node() ? node()->parent() : nullptr;
  return p ? p->transform() : nullptr;
}

Vector3 Transform::position() const {
  const Transform* p = parent();
  if (!p) return m_localPosition;
  // Scale, then rotate, then move: local x 1 under an unrotated parent at x 10 with scale 2 gives
  // 12.
  return p->position() + p->rotation() * Vector3::Scale(p->lossyScale(), m_localPosition);
}

void Transform::SetPosition(const Vector3& world) {
  const Transform* p = parent();
  if (!p) {
    m_localPosition = world;
    return;
  }
  const Vector3 s = p->lossyScale();
  const Vector3 local = p->rotation().Inverse() * (world - p->position());
  // Undoes position() in reverse order: 12 - 10 = 2, and 2 / 2 = 1. An axis with zero scale gets 0
  // instead of a division by zero.
  m_localPosition = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

Quaternion Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * m_localRotation : m_localRotation;
}

void Transform::SetRotation(const Quaternion& world) {
  const Transform* p = parent();
  m_localRotation = p ? p->rotation().Inverse() * world : world;
}

Vector3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? Vector3::Scale(p->lossyScale(), m_localScale) : m_localScale;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  // Read before the node moves, as both depend on the old parent. Scale is not carried over, so
  // the world scale may change.
  const Vector3 pos = position();
  const Quaternion rot = rotation();
  node()->SetParent(newParent ? newParent->node() : nullptr);
  if (worldPositionStays) {
    SetPosition(pos);
    SetRotation(rot);
  }
}

int Transform::childCount() const { return static_cast<int>(node()->children().size()); }

Transform* Transform::GetChild(int index) const {
  const auto& children = node()->children();
  return index >= 0 && index < static_cast<int>(children.size()) ? children[index]->transform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
  Node* found = node()->FindChild(path);
  return found && found != node() ? found->transform() : nullptr;
}

}  // namespace kiln
