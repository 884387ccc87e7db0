#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace kiln {

// Placement of a node relative to its parent; every node has exactly one.
class Transform : public Component {
 public:
  Vector3 localPosition() const { return m_localPosition; }
  void SetLocalPosition(const Vector3& p) { m_localPosition = p; }
  Quaternion localRotation() const { return m_localRotation; }
  void SetLocalRotation(const Quaternion& q) { m_localRotation = q; }
  Vector3 localEulerAngles() const { return m_localRotation.eulerAngles(); }
  void SetLocalEulerAngles(const Vector3& e) { m_localRotation = Quaternion::Euler(e); }
  Vector3 localScale() const { return m_localScale; }
  void SetLocalScale(const Vector3& s) { m_localScale = s; }

  Vector3 position() const;
  void SetPosition(const Vector3& p);
  Quaternion rotation() const;
  void SetRotation(const Quaternion& q);
  Vector3 lossyScale() const;

  Transform* parent() const;
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const;
  Transform* GetChild(int index) const;
  // Finds a descendant by a path of child names separated by '/'.
  Transform* Find(std::string_view path) const;

 private:
  Vector3 m_localPosition;
  Quaternion m_localRotation;
  Vector3 m_localScale{1, 1, 1};
};

}  // namespace kiln
