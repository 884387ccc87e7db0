/*
 * Puts Util's scene functions and the engine classes they deal in within reach of Lua. A script
 * call lands in a small lambda, which turns the object it was given into a node where Util wants
 * one, then forwards to the Util function of the same name; the real work and nearly all handling
 * of missing nodes happen there. The tween and component classes are bound alongside because
 * scripts receive such objects and go on to read or change them. Nothing is stored here, so the
 * bindings share no state beyond what Util itself keeps.
 */
#include "util/UtilNodeBindings.h"

#include <optional>
#include <tuple>

#include "engine/Animation.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/SkeletonAnimation.h"
#include "engine/Tween.h"
#include "script/lua/LuaBind.h"
#include "util/Util.h"

namespace Corvid {

namespace {

using kiln::Object;
using Values = LuaBind::Varargs<LuaBind::Value>;
using XYZ = std::tuple<float, float, float>;

// Gives the binding three plain floats, so that GetPosition and GetLocalPosition need no vector
// class on the script side.
XYZ Split(const kiln::Vector3& v) { return {v.x, v.y, v.z}; }

// Folds the optional script arguments into the plain values Util::AddClick takes. A missing
// function becomes an empty one, which the click handler skips; a missing table becomes an empty
// one, which makes it call the function without arguments. So a call with no function and isReset
// true replaces the earlier hooks with one that does nothing. The three-argument script form comes
// through here with no table.
void AddClick(Object* go, std::optional<LuaBind::Function> f, bool isReset, std::optional<LuaBind::Table> lt) {
  Util::AddClick(Util::NodeOf(go), f ? std::move(*f) : LuaBind::Function(), isReset,
                 lt ? std::move(*lt) : LuaBind::Table());
}

void BindTween(lua_State* L) {
  using kiln::Tween;
  // Progress and settings are read-only to scripts; a running tween is influenced only through the
  // three methods. Kill returns nothing, so it can only end a chain.
  LuaBind::Class<Tween>(L, "kiln.Tween")
      .ReadOnly("isPlaying", [](Tween& t) { return t.isPlaying(); })
      .ReadOnly("isComplete", [](Tween& t) { return t.isComplete(); })
      .ReadOnly("value", [](Tween& t) { return t.value(); })
      .ReadOnly("startValue", [](Tween& t) { return t.startValue(); })
      .ReadOnly("endValue", [](Tween& t) { return t.endValue(); })
      .ReadOnly("duration", [](Tween& t) { return t.duration(); })
      .ReadOnly("delay", [](Tween& t) { return t.delay(); })
      .Method("Kill", [](Tween& t) { t.Kill(); })
      // Both return the tween, so calls chain: Util.To(...):SetDelay(1):OnComplete(f).
      .Method("OnComplete", [](Tween& t, std::function<void()> f) {
        t.OnComplete(std::move(f));
        // The lambda has only a reference, which owns nothing. shared_from_this yields a pointer
        // that shares ownership with the tween's existing holders; building a new shared_ptr from
        // the address would delete the tween twice. It requires that a shared_ptr already owns the
        // tween.
        return t.shared_from_this();
      })
      .Method("SetDelay", [](Tween& t, float seconds) {
        t.SetDelay(seconds);
        return t.shared_from_this();
      });
}

void BindParticles(lua_State* L) {
  using kiln::ParticleSystem;
  // The properties are bound straight to the data members, so a script's write takes effect
  // without any check here. Util::ParticleSystemLength computes from loop, duration, startDelay,
  // startLifetime, emissionEnabled and emissionRate, so changing one of them can change its
  // answer; Util::SetParticleSpeed overwrites simulationSpeed.
  LuaBind::Class<ParticleSystem>(L, "kiln.ParticleSystem")
      .Base<kiln::Behaviour>()
      .Property("playOnAwake", &ParticleSystem::playOnAwake)
      .Property("loop", &ParticleSystem::loop)
      .Property("duration", &ParticleSystem::duration)
      .Property("startDelay", &ParticleSystem::startDelay)
      .Property("startLifetime", &ParticleSystem::startLifetime)
      .Property("simulationSpeed", &ParticleSystem::simulationSpeed)
      .Property("emissionEnabled", &ParticleSystem::emissionEnabled)
      .Property("emissionRate", &ParticleSystem::emissionRate)
      .ReadOnly("isPlaying", [](ParticleSystem& p) { return p.isPlaying(); })
      .ReadOnly("isPaused", [](ParticleSystem& p) { return p.isPaused(); })
      .ReadOnly("isStopped", [](ParticleSystem& p) { return p.isStopped(); })
      .ReadOnly("time", [](ParticleSystem& p) { return p.time(); })
      .Method("Play", [](ParticleSystem& p) { p.Play(); })
      .Method("Pause", [](ParticleSystem& p) { p.Pause(); })
      .Method("Stop", [](ParticleSystem& p) { p.Stop(); });

  using kiln::SkeletonAnimation;
  // The component type that Util.GetChildSkeleton finds, with the fields a script needs to choose
  // and pace its animation.
  LuaBind::Class<SkeletonAnimation>(L, "kiln.SkeletonAnimation")
      .Base<kiln::Behaviour>()
      .Property("animationName", &SkeletonAnimation::animationName)
      .Property("timeScale", &SkeletonAnimation::timeScale)
      .Property("loop", &SkeletonAnimation::loop);
}

}  // namespace

void BindUtilNodeClasses(lua_State* L) {
  BindTween(L);
  BindParticles(L);
  // Nodes may be given as a node or as a component on it (a transform); nil is a missing node.
  auto node = [](Object* go) { return Util::NodeOf(go); };
  // An entry with two callables is one script name with two overloads. Child, Peer,
  // GetChildSkeleton and ParticleSystemLength pass the object on unconverted because those Util
  // functions call NodeOf themselves; the other node functions take a kiln::Node, so their lambdas
  // convert first.
  LuaBind::Class<Util>(L, "Corvid.Util")
      // Lookup.
      .Static("Child", [](Object* go, const std::string& subnode) { return Util::Child(go, subnode); })
      .Static("Peer", [](Object* go, const std::string& subnode) { return Util::Peer(go, subnode); })
      .Static("AddComponent",
              [node](Object* go, const std::string& classname) { return Util::AddComponent(node(go), classname); },
              [node](Object* go, const std::string& assembly, const std::string& classname) {
                // Differs from the two-argument form in more than the name lookup: this one adds a
                // new component on every call, while the shorter one returns a matching component
                // that is already there.
                return Util::AddComponent(node(go), assembly, classname);
              })
      .Static("GetChildSkeleton", [](Object* tran) { return Util::GetChildSkeleton(tran); })
      // Changes.
      .Static("SetAllChildrenLay", [node](Object* target, int layer) { Util::SetAllChildrenLay(node(target), layer); })
      .Static("SendMessage", [node](Object* go, const std::string& function) { Util::SendMessage(node(go), function); },
              [node](Object* go, const std::string& function, const std::string& text) {
                Util::SendMessage(node(go), function, text);
              })
      .Static("SetButtonState", [node](Object* btn, bool isEnable) { Util::SetButtonState(node(btn), isEnable); })
      .Static("ClearChild", [node](Object* go) { Util::ClearChild(node(go)); })
      .Static("SetLocalScale", [node](Object* go, float size) { Util::SetLocalScale(node(go), size); })
      .Static("SetAnimationSpeed", [](kiln::Animation* ani, const std::string& aniName, float speed) {
        // The two animation functions take the Animation component itself, so a node is not
        // converted for them. Util ignores a null component.
        Util::SetAnimationSpeed(ani, aniName, speed);
      })
      .Static("ResetAnimationTime", [](kiln::Animation* ani, const std::string& aniName) {
        Util::ResetAnimationTime(ani, aniName);
      })
      .Static("SetParticleState", [node](Object* go, int state) { Util::SetParticleState(node(go), state); })
      .Static("SetParticleSpeed", [node](Object* go, float speed) { Util::SetParticleSpeed(node(go), speed); })
      .Static("ParticleSystemLength", [](Object* transform) { return Util::ParticleSystemLength(transform); })
      // Kept for the scripts that call them; they do nothing.
      .Static("SetAnimationComplete", [](const Values&) {})
      .Method("LoadGameObject", [](Util&, const Values&) {})
      // Clicks.
      .Static("AddClick", [](Object* go, std::optional<LuaBind::Function> f, bool isReset) { AddClick(go, std::move(f), isReset, {}); },
              &AddClick)
      // The node registry; an index or a node, told apart by the argument's type.
      .Static("GetGameObject", [](int index) { return Util::GetGameObject(index); })
      .Static("SetPosition", [](int index, float x, float y, float z) { Util::SetPosition(index, x, y, z); },
              [node](Object* go, float x, float y, float z) { Util::SetPosition(node(go), x, y, z); })
      .Static("SetLocalPosition", [](int index, float x, float y, float z) { Util::SetLocalPosition(index, x, y, z); },
              [node](Object* go, float x, float y, float z) { Util::SetLocalPosition(node(go), x, y, z); })
      .Static("GetPosition", [](int index) { return Split(Util::GetPosition(index)); })
      .Static("GetLocalPosition", [](int index) { return Split(Util::GetLocalPosition(index)); })
      .Static("SetRotation", [](int index, float x, float y, float z) { Util::SetRotation(index, x, y, z); },
              [node](Object* go, float x, float y, float z) { Util::SetRotation(node(go), x, y, z); })
      .Static("Translate", [](int index, float x, float y, float z, float speed) { Util::Translate(index, x, y, z, speed); },
              [node](Object* go, float x, float y, float z, float speed) { Util::Translate(node(go), x, y, z, speed); })
      .Static("ClearGameObject", &Util::ClearGameObject)
      // Float tweens.
      .Static("To",
              [](float startValue, std::function<void(float)> setValueFunc, float endValue, float time) {
                // The setter arrives as a std::function and is moved on, so the tween can call
                // back into the script after this call has returned.
                return Util::To(startValue, std::move(setValueFunc), endValue, time);
              },
              [](float startValue, std::function<void(float)> setValueFunc, float endValue, float time, int ease) {
                // The ease number is forwarded as it comes; no range is checked at this level.
                return Util::To(startValue, std::move(setValueFunc), endValue, time, ease);
              });
}

}  // namespace Corvid
