/*
 * Registers camera, physics, material, renderer, animation and audio classes with a Lua state.
 * BindSceneClasses hands one state to five helpers, and each describes its classes as a chain on
 * LuaBind::Class: a base, factories, properties and methods. Fields bound by member pointer are
 * written directly, while values with an engine setter go through a pair of lambdas so that the
 * setter runs. Where a script's pointer would be dereferenced in a lambda, null is turned into a
 * ScriptError first.
 */
#include "script/SceneBindings.h"

#include <optional>
#include <string>
#include <vector>

#include "base/ScriptError.h"
#include "engine/Animation.h"
#include "engine/Animator.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/PhysicMaterial.h"
#include "engine/Physics.h"
#include "engine/Rigidbody.h"
#include "engine/Shader.h"
#include "engine/SphereCollider.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

namespace {

using kiln::Color, kiln::Ray, kiln::Vector3;

void BindCamera(lua_State* L) {
  using kiln::Camera, kiln::RenderTexture;
  LuaBind::Class<RenderTexture>(L, "kiln.RenderTexture")
      .Base<kiln::Object>()
      .ReadOnly("width", [](RenderTexture& t) { return t.width(); })
      .ReadOnly("height", [](RenderTexture& t) { return t.height(); })
      .ReadOnly("depth", [](RenderTexture& t) { return t.depth(); });
  // targetTexture is a plain member but is bound read-only, so scripts can see the target and not
  // replace it. The pixel sizes are cast to int, which drops the fraction: a rect width of 1279.5
  // reads as 1279. main asks Camera::main() on each read, so no camera is stored at bind time.
  LuaBind::Class<Camera>(L, "kiln.Camera")
      .Base<kiln::Behaviour>()
      .Property("orthographic", &Camera::orthographic)
      .Property("fieldOfView", &Camera::fieldOfView)
      .Property("nearClipPlane", &Camera::nearClipPlane)
      .Property("farClipPlane", &Camera::farClipPlane)
      .Property("orthographicSize", &Camera::orthographicSize)
      .Property("depth", &Camera::depth)
      .Property("cullingMask", &Camera::cullingMask)
      .ReadOnly("targetTexture", [](Camera& c) { return c.targetTexture; })
      .ReadOnly("aspect", [](Camera& c) { return c.aspect(); })
      .ReadOnly("pixelWidth", [](Camera& c) { return static_cast<int>(c.pixelRect().width); })
      .ReadOnly("pixelHeight", [](Camera& c) { return static_cast<int>(c.pixelRect().height); })
      .Method("WorldToScreenPoint", [](Camera& c, const Vector3& p) { return c.WorldToScreenPoint(p); })
      .Method("ScreenToWorldPoint", [](Camera& c, const Vector3& p) { return c.ScreenToWorldPoint(p); })
      .Method("WorldToViewportPoint", [](Camera& c, const Vector3& p) { return c.WorldToViewportPoint(p); })
      .Method("ScreenPointToRay", [](Camera& c, const Vector3& p) { return c.ScreenPointToRay(p); })
      .StaticReadOnly("main", [] { return Camera::main(); });
}

void BindPhysics(lua_State* L) {
  using kiln::Collider, kiln::PhysicMaterial, kiln::RaycastHit;
  // Both the factory and the direction setter normalize, so (0, 0, 5) is stored as (0, 0, 1). A
  // new way for scripts to set the direction has to do the same to keep it at unit length.
  LuaBind::Class<Ray>(L, "kiln.Ray")
      .Factory([](const Vector3& origin, const Vector3& direction) { return Ray{origin, direction.normalized()}; })
      .Property("origin", &Ray::origin)
      .Property("direction", [](Ray& r) { return r.direction; },
                [](Ray& r, const Vector3& d) { r.direction = d.normalized(); })
      .Method("GetPoint", [](Ray& r, float distance) { return r.GetPoint(distance); });

  // A hit is a result, so its fields are read-only. collider is a handle that can be empty;
  // transform tests it before following it and gives null for a hit without a collider.
  LuaBind::Class<RaycastHit>(L, "kiln.RaycastHit")
      .ReadOnly("collider", [](RaycastHit& h) { return h.collider.get(); })
      .ReadOnly("transform", [](RaycastHit& h) { return h.collider ? h.collider->transform() : nullptr; })
      .ReadOnly("point", &RaycastHit::point)
      .ReadOnly("normal", &RaycastHit::normal)
      .ReadOnly("distance", &RaycastHit::distance);

  // An empty local type that only gives the static functions a class to hang on. Inside this
  // function the bare name Physics means this tag, so the engine's functions have to be written
  // with kiln::Physics.
  struct Physics {};
  LuaBind::Class<Physics>(L, "kiln.Physics")
      .Static(
          "Raycast", [](const Ray& ray) { return kiln::Physics::Raycast(ray); },
          [](const Ray& ray, float maxDistance) { return kiln::Physics::Raycast(ray, maxDistance); },
          [](const Ray& ray, float maxDistance, int layerMask) {
            return kiln::Physics::Raycast(ray, maxDistance, layerMask);
          });

  LuaBind::Class<PhysicMaterial>(L, "kiln.PhysicMaterial")
      .Base<kiln::Object>()
      .Factory([] { return std::make_shared<PhysicMaterial>(); },
               [](const std::string& name) { return std::make_shared<PhysicMaterial>(name); })
      .Property("dynamicFriction", &PhysicMaterial::dynamicFriction)
      .Property("staticFriction", &PhysicMaterial::staticFriction)
      .Property("bounciness", &PhysicMaterial::bounciness)
      .Property("frictionCombine", &PhysicMaterial::frictionCombine)
      .Property("bounceCombine", &PhysicMaterial::bounceCombine);

  // material and sharedMaterial call different engine accessors, so one cannot stand in for the
  // other. enabled and isTrigger are written to the fields directly.
  LuaBind::Class<Collider>(L, "kiln.Collider")
      .Base<kiln::Component>()
      .Property("enabled", &Collider::enabled)
      .Property("isTrigger", &Collider::isTrigger)
      .Property("material", [](Collider& c) { return c.material(); },
                [](Collider& c, PhysicMaterial* m) { c.SetMaterial(m); })
      .Property("sharedMaterial", [](Collider& c) { return c.sharedMaterial(); },
                [](Collider& c, PhysicMaterial* m) { c.SetSharedMaterial(m); })
      .Method("Raycast", [](Collider& c, const Ray& ray, float maxDistance) {
        // A ray from ScreenPointToRay does not pass through the Ray factory above, so the
        // direction is normalized again here. A direction of (0, 3, 0) becomes (0, 1, 0), and
        // maxDistance is measured against a unit vector.
        return c.Raycast({ray.origin, ray.direction.normalized()}, maxDistance);
      });
  // Only the shape is added here; enabled, isTrigger, the materials and Raycast come from the
  // Collider base. The same holds for the sphere below.
  LuaBind::Class<kiln::BoxCollider>(L, "kiln.BoxCollider")
      .Base<Collider>()
      .Property("center", &kiln::BoxCollider::center)
      .Property("size", &kiln::BoxCollider::size);
  LuaBind::Class<kiln::SphereCollider>(L, "kiln.SphereCollider")
      .Base<Collider>()
      .Property("center", &kiln::SphereCollider::center)
      .Property("radius", &kiln::SphereCollider::radius);

  using kiln::Rigidbody;
  // AddForce without a mode leaves the choice to the engine's one-argument call. The second form
  // takes the mode as a number and casts it unchanged, so scripts have to pass the numeric value
  // of a kiln::ForceMode member.
  LuaBind::Class<Rigidbody>(L, "kiln.Rigidbody")
      .Base<kiln::Behaviour>()
      .Property("mass", &Rigidbody::mass)
      .Property("drag", &Rigidbody::drag)
      .Property("angularDrag", &Rigidbody::angularDrag)
      .Property("useGravity", &Rigidbody::useGravity)
      .Property("isKinematic", &Rigidbody::isKinematic)
      .Property("constraints", &Rigidbody::constraints)
      .Property("velocity", &Rigidbody::velocity)
      .Property("angularVelocity", &Rigidbody::angularVelocity)
      .Method("AddForce", [](Rigidbody& b, const Vector3& force) { b.AddForce(force); },
              [](Rigidbody& b, const Vector3& force, int mode) { b.AddForce(force, static_cast<kiln::ForceMode>(mode)); });
}

void BindMaterials(lua_State* L) {
  using kiln::Material, kiln::Object, kiln::Shader;
  LuaBind::Class<Shader>(L, "kiln.Shader")
      .Base<Object>()
      .Static("Find", [](const std::string& name) { return Shader::Find(name); });

  // A material made here belongs to the script that made it, like any script-made object.
  LuaBind::Class<Material>(L, "kiln.Material")
      .Base<Object>()
      .Factory(
          [](Shader* shader) {
            // A null argument carries no type, so it may end up in either factory; both check for
            // it and give the same message. The check has to come before the next line, which
            // calls shader->name().
            if (!shader) throw ScriptError("kiln.Material.New: a shader or a material is expected");
            return std::make_shared<Material>(shader, shader->name());
          },
          [](Material* original) {
            if (!original) throw ScriptError("kiln.Material.New: a shader or a material is expected");
            // Copy-constructs, so the result is a separate Material object and not a second handle
            // to the original.
            return std::make_shared<Material>(*original);
          })
      .Property("shader", [](Material& m) { return m.shader(); }, [](Material& m, Shader* s) { m.SetShader(s); })
      .Property("color", [](Material& m) { return m.color(); }, [](Material& m, const Color& c) { m.SetColor(c); })
      .Property("mainTexture", [](Material& m) { return m.mainTexture(); },
                [](Material& m, Object* t) { m.SetMainTexture(t); })
      .Method("HasProperty", [](Material& m, const std::string& key) { return m.HasProperty(key); })
      .Method("SetColor", [](Material& m, const std::string& key, const Color& c) { m.SetColor(key, c); })
      .Method("GetColor", [](Material& m, const std::string& key) { return m.GetColor(key); })
      .Method("SetTexture", [](Material& m, const std::string& key, Object* t) { m.SetTexture(key, t); })
      .Method("GetTexture", [](Material& m, const std::string& key) { return m.GetTexture(key); });

  using kiln::Renderer;
  // Each of the four material properties has its own accessor pair: shared or not, and whole list
  // or single material. The list setters hand over the complete list in one call.
  LuaBind::Class<Renderer>(L, "kiln.Renderer")
      .Base<kiln::Component>()
      .Property("enabled", &Renderer::enabled)
      .Property("sharedMaterials", [](Renderer& r) { return r.sharedMaterials(); },
                [](Renderer& r, const std::vector<Material*>& list) { r.SetSharedMaterials(list); })
      .Property("materials", [](Renderer& r) { return r.materials(); },
                [](Renderer& r, const std::vector<Material*>& list) { r.SetMaterials(list); })
      .Property("sharedMaterial", [](Renderer& r) { return r.sharedMaterial(); },
                [](Renderer& r, Material* m) { r.SetSharedMaterial(m); })
      .Property("material", [](Renderer& r) { return r.material(); }, [](Renderer& r, Material* m) { r.SetMaterial(m); });
  LuaBind::Class<kiln::MeshRenderer>(L, "kiln.MeshRenderer").Base<Renderer>();
  using kiln::SpriteRenderer;
  LuaBind::Class<SpriteRenderer>(L, "kiln.SpriteRenderer")
      .Base<Renderer>()
      .Property("sprite", [](SpriteRenderer& r) { return r.sprite(); }, [](SpriteRenderer& r, Object* s) { r.SetSprite(s); })
      .Property("color", &SpriteRenderer::color)
      .Property("flipX", &SpriteRenderer::flipX)
      .Property("flipY", &SpriteRenderer::flipY);
}

void BindAnimation(lua_State* L) {
  using kiln::AnimationClip, kiln::AnimationState, kiln::Object;
  LuaBind::Class<AnimationClip>(L, "kiln.AnimationClip")
      .Base<Object>()
      .Property("length", &AnimationClip::length)
      .Property("frameRate", &AnimationClip::frameRate)
      .Property("wrapMode", &AnimationClip::wrapMode);

  // length can only be read. time is written straight to the field, while normalizedTime has to go
  // through SetNormalizedTime.
  LuaBind::Class<AnimationState>(L, "kiln.AnimationState")
      .Base<Object>()
      .ReadOnly("length", &AnimationState::length)
      .Property("time", &AnimationState::time)
      .Property("speed", &AnimationState::speed)
      .Property("weight", &AnimationState::weight)
      .Property("enabled", &AnimationState::enabled)
      .Property("wrapMode", &AnimationState::wrapMode)
      .Property("normalizedTime", [](AnimationState& s) { return s.normalizedTime(); },
                [](AnimationState& s, float t) { s.SetNormalizedTime(t); });

  using kiln::Animation;
  // The name comes first in the AddClip form that takes a length and last in the one that takes a
  // clip.
  LuaBind::Class<Animation>(L, "kiln.Animation")
      .Base<kiln::Behaviour>()
      .Property("clip", &Animation::clip)
      .Property("playAutomatically", &Animation::playAutomatically)
      .ReadOnly("isPlaying", [](Animation& a) { return a.isPlaying(); })
      .Method("AddClip", [](Animation& a, const std::string& name, float length) { return a.AddClip(name, length); },
              [](Animation& a, AnimationClip* clip, const std::string& name) {
                // Checked here because the next line dereferences the pointer to pass the clip on.
                if (!clip) throw ScriptError("AddClip: a clip is expected");
                return a.AddClip(*clip, name);
              })
      .Method("GetClipCount", [](Animation& a) { return a.GetClipCount(); })
      // The state by name (an indexer in engines of this kind); nil when there is none.
      .Method("GetState", [](Animation& a, const std::string& name) { return a[name]; })
      .Method("Play", [](Animation& a) { return a.Play(); }, [](Animation& a, const std::string& name) { return a.Play(name); })
      .Method("Stop", [](Animation& a) { a.Stop(); }, [](Animation& a, const std::string& name) { a.Stop(name); })
      .Method("IsPlaying", [](Animation& a, const std::string& name) { return a.IsPlaying(name); });

  using kiln::RuntimeAnimatorController;
  LuaBind::Class<RuntimeAnimatorController>(L, "kiln.RuntimeAnimatorController")
      .Base<Object>()
      .ReadOnly("animationClips", [](RuntimeAnimatorController& c) { return c.animationClips(); })
      .Method("AddClip", [](RuntimeAnimatorController& c, const std::string& name, float length) {
        return c.AddClip(name, length);
      });
  using kiln::Animator;
  // The controller can be read but not replaced through this class; clips are added on the
  // controller it returns.
  LuaBind::Class<Animator>(L, "kiln.Animator")
      .Base<kiln::Behaviour>()
      .ReadOnly("runtimeAnimatorController", [](Animator& a) { return a.runtimeAnimatorController(); })
      .Property("speed", &Animator::speed);
}

void BindAudio(lua_State* L) {
  using kiln::AudioSource;
  // Play, Pause, UnPause and Stop are bound as member pointers; an overload added to one of them
  // would make its pointer ambiguous and call for lambdas, as Animation uses. time is read-only,
  // so scripts cannot seek through it.
  LuaBind::Class<AudioSource>(L, "kiln.AudioSource")
      .Base<kiln::Behaviour>()
      .Property("clip", [](AudioSource& s) { return s.clip(); }, [](AudioSource& s, kiln::Object* clip) { s.SetClip(clip); })
      .Property("volume", &AudioSource::volume)
      .Property("pitch", &AudioSource::pitch)
      .Property("loop", &AudioSource::loop)
      .Property("playOnAwake", &AudioSource::playOnAwake)
      .ReadOnly("isPlaying", [](AudioSource& s) { return s.isPlaying(); })
      .ReadOnly("time", [](AudioSource& s) { return s.time(); })
      .Method("Play", &AudioSource::Play)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause)
      .Method("Stop", &AudioSource::Stop);
}

}  // namespace

// The lambdas run when a script uses a class, not while it is registered, so BindCamera can return
// a Ray that BindPhysics registers afterwards. All five helpers therefore have to finish before
// scripts use these classes.
void BindSceneClasses(lua_State* L) {
  BindCamera(L);
  BindPhysics(L);
  BindMaterials(L);
  BindAnimation(L);
  BindAudio(L);
}

}  // namespace Corvid
