/*
 * Turns forces into velocity in two ways: impulses act inside AddForce, while continuous forces
 * add up in m_pendingAcceleration until FixedUpdate spends them. Both paths end by zeroing the
 * frozen axes.
 */
#include "engine/Rigidbody.h"

#include "engine/Engine.h"

namespace kiln {

namespace {
// A massless body would take infinite velocity from a force; engines keep a small positive floor.
constexpr float kMinimumMass = 1e-7f;
}  // namespace

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  if (isKinematic) return;
  // A zero, negative or NaN mass fails this comparison and gets the floor.
  const float m = mass > kMinimumMass ? mass : kMinimumMass;
  switch (mode) {
    case ForceMode::Force: m_pendingAcceleration = m_pendingAcceleration + force / m; break;
    case ForceMode::Acceleration: m_pendingAcceleration = m_pendingAcceleration + force; break;
    case ForceMode::Impulse: velocity = velocity + force / m; break;
    case ForceMode::VelocityChange: velocity = velocity + force; break;
    default: return;  // a mode number engines do not have
  }
  ApplyConstraints();
}

void Rigidbody::FixedUpdate() {
  const Vector3 a = m_pendingAcceleration;
  // Cleared before the kinematic check, so a force added before the body turned kinematic does not
  // come back later.
  m_pendingAcceleration = {};
  if (isKinematic) return;
  // A force of 10 on mass 2 is pending as 5; a step of 0.02 adds 0.1 to the velocity.
  velocity = velocity + a * static_cast<float>(Engine::Current()->time().fixedDeltaTime());
  ApplyConstraints();
}

void Rigidbody::ApplyConstraints() {
  using namespace RigidbodyConstraints;
  if (constraints & FreezePositionX) velocity.x = 0;
  if (constraints & FreezePositionY) velocity.y = 0;
  if (constraints & FreezePositionZ) velocity.z = 0;
  if (constraints & FreezeRotationX) angularVelocity.x = 0;
  if (constraints & FreezeRotationY) angularVelocity.y = 0;
  if (constraints & FreezeRotationZ) angularVelocity.z = 0;
}

}  // namespace kiln
