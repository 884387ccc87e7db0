#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace kiln {

enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

// Constraint flags, as engines number them.
namespace RigidbodyConstraints {
constexpr int None = 0;
constexpr int FreezePositionX = 2, FreezePositionY = 4, FreezePositionZ = 8;
constexpr int FreezeRotationX = 16, FreezeRotationY = 32, FreezeRotationZ = 64;
constexpr int FreezePosition = 14, FreezeRotation = 112, FreezeAll = 126;
}  // namespace RigidbodyConstraints

// A body's physical properties and velocities. Forces change the velocity; nothing moves the node (no
// gravity, drag or integration of position is simulated headless).
class Rigidbody : public Behaviour {
 public:
  float mass = 1;
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  int constraints = RigidbodyConstraints::None;
  Vector3 velocity;
  Vector3 angularVelocity;

  // Impulse and VelocityChange change the velocity at once (an impulse divided by the mass); Force and
  // Acceleration are applied over the next physics step (a force divided by the mass). A kinematic body
  // takes no force; frozen position axes get no velocity.
  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  // What Force and Acceleration have added since the last physics step, as an acceleration.
  Vector3 pendingAcceleration() const { return m_pendingAcceleration; }

  void FixedUpdate() override;

 private:
  void ApplyConstraints();
  Vector3 m_pendingAcceleration;
};

}  // namespace kiln
