/*
 * Fills the component registry with the engine's own component types, tying each type name and
 * field name used in scene files to a C++ class and a pointer to its member. The scene file parser
 * looks types and fields up there by these strings, so the registration has to run before a scene
 * or node template that uses them is parsed. Two helpers register what colliders and renderers
 * have in common and hand back the builder for the fields of the concrete type.
 */
#include "engine/SceneComponents.h"

#include "engine/Animation.h"
#include "engine/Animator.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/DesktopWebView.h"
#include "engine/MaterialList.h"
#include "engine/MeshRenderer.h"
#include "engine/ParticleSystem.h"
#include "engine/Rigidbody.h"
#include "engine/SceneFields.h"
#include "engine/SkeletonAnimation.h"
#include "engine/SphereCollider.h"
#include "engine/SpriteRenderer.h"

namespace kiln {

namespace {
// The flags are members of the Collider base, while the center is taken from T, so a type
// registered through this helper must have a member named center.
template <class T>
ComponentRegistry::Builder<T> RegisterCollider(const char* name) {
  // Returning the builder lets the caller chain the shape's own fields, such as size or radius,
  // onto the same registration.
  auto builder = ComponentRegistry::Instance().Register<T>(name);
  builder.Field("enabled", &Collider::enabled).Field("isTrigger", &Collider::isTrigger).Field("center", &T::center);
  return builder;
}

// Materials are named by asset path or shader name ("materials": "Assets/Mat/Felt.mat;Unlit/Color").
template <class T>
ComponentRegistry::Builder<T> RegisterRenderer(const char* name) {
  // The file's "materials" is bound to the slot list itself, not to the materials() method, which
  // would make instances.
  auto builder = ComponentRegistry::Instance().Register<T>(name);
  builder.Field("enabled", &Renderer::enabled).Field("materials", &Renderer::materialList);
  return builder;
}
}  // namespace

// The strings here are part of the scene file format: after renaming one, files with the old name
// fail to parse, as the parser refuses unknown types and fields.
void RegisterSceneComponents() {
  auto& registry = ComponentRegistry::Instance();
  registry.Register<Camera>("kiln.Camera")
      .Field("orthographic", &Camera::orthographic)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("rect", &Camera::rect);
  // The type created is the desktop one, but the margins are members of its WebView base, so they
  // are bound through that.
  registry.Register<DesktopWebView>("kiln.WebView")
      .Field("top", &WebView::top)
      .Field("bottom", &WebView::bottom)
      .Field("left", &WebView::left)
      .Field("right", &WebView::right);
  RegisterCollider<BoxCollider>("kiln.BoxCollider").Field("size", &BoxCollider::size);
  RegisterCollider<SphereCollider>("kiln.SphereCollider").Field("radius", &SphereCollider::radius);
  // The constraints are one number, the sum of the RigidbodyConstraints flags: 80 is 16 + 64 and
  // freezes rotation about x and z. Acceleration still pending from AddForce is private and not a
  // field.
  registry.Register<Rigidbody>("kiln.Rigidbody")
      .Field("mass", &Rigidbody::mass)
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("isKinematic", &Rigidbody::isKinematic)
      .Field("constraints", &Rigidbody::constraints)
      .Field("velocity", &Rigidbody::velocity)
      .Field("angularVelocity", &Rigidbody::angularVelocity);
  RegisterRenderer<MeshRenderer>("kiln.MeshRenderer");
  RegisterRenderer<SpriteRenderer>("kiln.SpriteRenderer")
      .Field("sprite", &SpriteRenderer::spriteRef)
      .Field("color", &SpriteRenderer::color)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY);
  // Clips as "Open:0.5,Close:0.25:loop".
  registry.Register<Animation>("kiln.Animation")
      .Field("clips", &Animation::states)
      .Field("clip", &Animation::clip)
      .Field("playAutomatically", &Animation::playAutomatically);
  // The file's "clips" goes to the controller member here, but to states for Animation above.
  registry.Register<Animator>("kiln.Animator").Field("clips", &Animator::controller).Field("speed", &Animator::speed);
  // Besides fields, this type and the audio source register methods under a name.
  registry.Register<ParticleSystem>("kiln.ParticleSystem")
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("loop", &ParticleSystem::loop)
      .Field("duration", &ParticleSystem::duration)
      .Field("startDelay", &ParticleSystem::startDelay)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("simulationSpeed", &ParticleSystem::simulationSpeed)
      .Field("emissionEnabled", &ParticleSystem::emissionEnabled)
      .Field("emissionRate", &ParticleSystem::emissionRate)
      .Method("Play", &ParticleSystem::Play)
      .Method("Pause", &ParticleSystem::Pause)
      .Method("Stop", &ParticleSystem::Stop);
  registry.Register<AudioSource>("kiln.AudioSource")
      .Field("clip", &AudioSource::clipRef)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Method("Play", &AudioSource::Play)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause)
      .Method("Stop", &AudioSource::Stop);
  registry.Register<SkeletonAnimation>("kiln.SkeletonAnimation")
      .Field("animationName", &SkeletonAnimation::animationName)
      .Field("timeScale", &SkeletonAnimation::timeScale)
      .Field("loop", &SkeletonAnimation::loop);
}

}  // namespace kiln
