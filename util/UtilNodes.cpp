/*
 * Carries out Util's operations on nodes and their components: finding, adding, clearing,
 * animation, particles and clicks. Lookups accept any engine object and reduce it to a node with
 * NodeOf, while changes take the node directly and mostly do nothing when it is null. The particle
 * functions share one walk over the active part of a subtree. Click handlers hold their script
 * function and table for as long as the listener's hook lives.
 */
#include "util/UtilNodes.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/ScriptError.h"
#include "engine/Animation.h"
#include "engine/ComponentRegistry.h"
#include "engine/ParticleSystem.h"
#include "engine/SkeletonAnimation.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventListener.h"
#include "script/LuaState.h"

namespace Corvid {

namespace {

// The node and its descendants that are active in the hierarchy; an inactive node hides its subtree.
template <class F>
void ForEachActive(kiln::Node& node, F&& f) {
  if (!node.activeInHierarchy()) return;
  // The node comes before its children, so callbacks run from parent to child.
  f(node);
  for (const auto& child : node.children())
    if (child->activeSelf()) ForEachActive(*child, f);
}

template <class F>
void ForEachActiveParticleSystem(kiln::Node& node, F&& f) {
  // Systems already marked for destruction are passed over, so callers neither restart nor measure
  // them.
  ForEachActive(node, [&](kiln::Node& n) {
    for (const auto& c : n.components())
      if (auto* system = dynamic_cast<kiln::ParticleSystem*>(c.get()); system && !c->destroyPending()) f(*system);
  });
}

// Throws rather than returning null when the name is unknown or the type can't be created, so a
// misspelt name surfaces in the script. The reference is to the registry's own entry, whose
// address AddComponent compares.
const kiln::ComponentType& ComponentClass(std::string_view name) {
  const kiln::ComponentType* type = kiln::ComponentRegistry::Instance().Find(name);
  if (!type || !type->create) throw ScriptError("AddComponent: no component class is named " + std::string(name));
  return *type;
}

// The script function and table a click handler calls; released with the last hook that holds them.
struct ClickHandler {
  LuaBind::Function function;
  LuaBind::Table table;
  void operator()(kiln::Node& clicked) const {
    // AddClick may be given no function; such a handler is still installed but does nothing.
    if (!function) return;
    LuaState::LogFailure(table ? function.Call(table) : function.Call(), &clicked);
  }
};

}  // namespace

// Accepts a node, or a component and gives its owner; null or any other object gives null. The
// const_cast lets callers holding a const pointer share this one lookup.
kiln::Node* Util::NodeOf(const kiln::Object* go) {
  if (auto* node = dynamic_cast<const kiln::Node*>(go)) return const_cast<kiln::Node*>(node);
  if (auto* component = dynamic_cast<const kiln::Component*>(go)) return component->node();
  return nullptr;
}

kiln::Node* Util::Child(const kiln::Object* go, std::string_view subnode) {
  kiln::Node* node = NodeOf(go);
  return node ? node->FindChild(subnode) : nullptr;
}

kiln::Node* Util::Peer(const kiln::Object* go, std::string_view subnode) {
  kiln::Node* node = NodeOf(go);
  // Searches from the parent, so a root node has no peers and gives null.
  return node && node->parent() ? node->parent()->FindChild(subnode) : nullptr;
}

kiln::Component* Util::AddComponent(kiln::Node* go, std::string_view classname) {
  if (!go) return nullptr;
  const kiln::ComponentType& type = ComponentClass(classname);
  // Asking twice for the same class returns the first component, unless that one is waiting to be
  // destroyed. Types are matched by registry entry. The null test comes before the name lookup, so
  // a missing node gives null even for an unknown class name.
  for (const auto& c : go->components())
    if (!c->destroyPending() && kiln::ComponentRegistry::Instance().Find(*c) == &type) return c.get();
  return go->AddComponent(type.create());
}

kiln::Component* Util::AddComponent(kiln::Node* go, std::string_view assembly, std::string_view classname) {
  if (!go) return nullptr;
  // The parts are joined with a dot: "Corvid" and "UtilSettings" look up "Corvid.UtilSettings".
  return go->AddComponent(ComponentClass(std::string(assembly) + "." + std::string(classname)).create());
}

kiln::SkeletonAnimation* Util::GetChildSkeleton(const kiln::Object* tran) {
  kiln::Node* node = NodeOf(tran);
  return node ? node->GetComponentInChildren<kiln::SkeletonAnimation>() : nullptr;
}

void Util::SetAllChildrenLay(kiln::Node* target, int layer) {
  if (!target) return;
  // The target gets the layer even when it is inactive itself; only its children are tested.
  target->SetLayer(layer);
  // Below the target, an inactive node keeps its layer and hides its subtree.
  for (const auto& child : target->children())
    if (child->activeSelf()) SetAllChildrenLay(child.get(), layer);
}

void Util::SendMessage(kiln::Node* go, std::string_view function, std::string_view text) {
  if (go) go->SendMessage(function, text);
}

void Util::SetButtonState(kiln::Node* btn, bool isEnable) {
  if (!btn) return;
  if (auto* button = btn->GetComponent<kiln::ui::Button>())
    button->SetState(isEnable ? kiln::ui::Button::State::Normal : kiln::ui::Button::State::Disabled);
}

void Util::ClearChild(kiln::Node* go) {
  if (!go) return;
  const auto& children = go->children();
  // Runs from the last child to the first, so three children go as 2, 1, 0 and a removal can't
  // shift the ones still to come. Testing before the decrement ends the loop at zero without the
  // unsigned index wrapping.
  for (size_t i = children.size(); i-- > 0;) kiln::Destroy(children[i].get());
}

void Util::SetLocalScale(kiln::Node* go, float size) {
  // Unlike the other changes here, a missing node is an error for the caller.
  if (!go) throw ScriptError("SetLocalScale: the node is missing");
  go->transform()->SetLocalScale({size, size, size});
}

void Util::SetAnimationSpeed(kiln::Animation* ani, std::string_view aniName, float speed) {
  if (!ani) return;
  if (kiln::AnimationState* state = (*ani)[aniName]) state->speed = speed;
}

void Util::ResetAnimationTime(kiln::Animation* ani, std::string_view aniName) {
  if (!ani) return;
  if (kiln::AnimationState* state = (*ani)[aniName]) state->time = 0;
  // Sampled even when no state has the given name.
  ani->Sample();
}

void Util::SetParticleState(kiln::Node* go, int state) {
  if (!go) return;
  ForEachActiveParticleSystem(*go, [state](kiln::ParticleSystem& system) {
    // Zero pauses the systems instead of stopping them; any other number plays them.
    if (state != 0)
      system.Play();
    else
      system.Pause();
  });
}

void Util::SetParticleSpeed(kiln::Node* go, float speed) {
  if (!go) return;
  ForEachActiveParticleSystem(*go, [speed](kiln::ParticleSystem& system) { system.simulationSpeed = speed; });
}

// The longest time any active, emitting system needs, or -1 as soon as one of them loops. A
// missing node, or one without such systems, gives 0.
float Util::ParticleSystemLength(const kiln::Object* transform) {
  kiln::Node* node = NodeOf(transform);
  if (!node) return 0;
  float result = 0;
  bool loops = false;
  ForEachActiveParticleSystem(*node, [&](const kiln::ParticleSystem& system) {
    // Emission is tested before looping, so a looping system that emits nothing doesn't make the
    // result -1.
    if (loops || !system.emissionEnabled) return;
    if (system.loop) {
      loops = true;
      return;
    }
    // With delay 1, duration 5 and lifetime 2 the system counts 1 + 5 = 6; with a rate of 0 the
    // duration drops out and it counts 1 + 2 = 3.
    const float emitting = system.emissionRate <= 0 ? system.startLifetime : std::max(system.duration, system.startLifetime);
    result = std::max(result, system.startDelay + emitting);
  });
  return loops ? -1 : result;
}

void Util::AddClick(kiln::Node* go, LuaBind::Function luafuc, bool isReset, LuaBind::Table lt) {
  if (!go) return;
  kiln::ui::EventListener& listener = kiln::ui::EventListener::Get(*go);
  // std::function needs a copyable callable and may copy it; sharing the handler keeps one
  // function and one table for all copies.
  auto handler = std::make_shared<ClickHandler>(ClickHandler{std::move(luafuc), std::move(lt)});
  if (isReset || !listener.onClick) {
    listener.onClick = [handler](kiln::Node& clicked) { (*handler)(clicked); };
    return;
  }
  // The old hook is moved into the new closure before onClick is assigned, so it survives being
  // replaced. Repeated calls nest, and clicks run the handlers in the order they were added.
  listener.onClick = [before = std::move(listener.onClick), handler](kiln::Node& clicked) {
    before(clicked);
    (*handler)(clicked);
  };
}

}  // namespace Corvid
