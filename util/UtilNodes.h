/*
 * Templates that find, replace or collect components by C++ type, built on Util's node lookups.
 */
#pragma once
#include <string_view>
#include <vector>

#include "engine/Node.h"
#include "engine/Transform.h"
#include "util/Util.h"

// The host-side templates of Util's node operations.
namespace Corvid {

template <class T>
T* Util::Get(const kiln::Object* go, std::string_view subnode) {
  kiln::Node* node = Child(go, subnode);
  return node ? node->GetComponent<T>() : nullptr;
}

// Replaces instead of reusing: existing components of type T, including derived ones, are
// destroyed before a new one is added.
template <class T>
T* Util::Add(const kiln::Object* go) {
  kiln::Node* node = NodeOf(go);
  if (!node) return nullptr;
  for (const auto& c : node->components())
    if (dynamic_cast<T*>(c.get())) kiln::Destroy(c.get());
  return node->AddComponent<T>();
}

// Appends to tList without clearing it, depth first. The starting node's own components are left
// out, and inactive nodes are included.
template <class T>
void Util::GetAllFixedComponent(const kiln::Object* tran, std::vector<T*>& tList) {
  const kiln::Node* node = NodeOf(tran);
  if (!node) return;
  for (const auto& child : node->children()) {
    for (const auto& c : child->components())
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending()) tList.push_back(t);
    GetAllFixedComponent(child.get(), tList);
  }
}

}  // namespace Corvid
