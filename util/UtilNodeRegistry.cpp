/*
 * Lets callers name a node by a number instead of holding it. AddGameObject hands out the position
 * in one static list, the index overloads look the node up through GetGameObject and pass it to
 * the node overloads, and those ignore a null node. An index is therefore good only until
 * ClearGameObject empties the list.
 */
#include <string>

#include "base/Debug.h"
#include "engine/Node.h"
#include "engine/Transform.h"
#include "util/Util.h"

namespace Corvid {

std::vector<kiln::Handle<kiln::Node>> Util::GameObjectList;

int Util::AddGameObject(kiln::Node* obj) {
  if (!obj) {
    Debug::LogError("GameObjectDic add obj is null");
    return -1;
  }
  // Entries are only appended, so earlier indexes stay valid; the first node gets 0.
  GameObjectList.emplace_back(obj);
  return static_cast<int>(GameObjectList.size()) - 1;
}

kiln::Node* Util::GetGameObject(int index) {
  if (index < 0) {
    Debug::LogError("index => " + std::to_string(index));
    return nullptr;
  }
  // An index past the end gives null quietly, whereas a negative one, such as the -1 from a failed
  // add, is logged first.
  if (static_cast<size_t>(index) >= GameObjectList.size()) return nullptr;
  return GameObjectList[index].get();
}

void Util::SetPosition(int index, float x, float y, float z) { SetPosition(GetGameObject(index), x, y, z); }

void Util::SetPosition(kiln::Node* go, float x, float y, float z) {
  if (go) go->transform()->SetPosition({x, y, z});
}

void Util::SetLocalPosition(int index, float x, float y, float z) { SetLocalPosition(GetGameObject(index), x, y, z); }

void Util::SetLocalPosition(kiln::Node* go, float x, float y, float z) {
  if (go) go->transform()->SetLocalPosition({x, y, z});
}

kiln::Vector3 Util::GetPosition(int index) {
  kiln::Node* go = GetGameObject(index);
  // A missing node reads as a default vector, which the caller can't tell from a real position of
  // that value.
  return go ? go->transform()->position() : kiln::Vector3{};
}

kiln::Vector3 Util::GetLocalPosition(int index) {
  kiln::Node* go = GetGameObject(index);
  return go ? go->transform()->localPosition() : kiln::Vector3{};
}

void Util::SetRotation(int index, float x, float y, float z) { SetRotation(GetGameObject(index), x, y, z); }

void Util::SetRotation(kiln::Node* go, float x, float y, float z) {
  // Sets the angles relative to the parent, unlike SetPosition, which works in world space.
  if (go) go->transform()->SetLocalEulerAngles({x, y, z});
}

void Util::Translate(int index, float x, float y, float z, float speed) {
  Translate(GetGameObject(index), x, y, z, speed);
}

void Util::Translate(kiln::Node* go, float x, float y, float z, float speed) {
  if (!go) return;
  kiln::Transform& t = *go->transform();
  // The offset is scaled, then turned by the node's rotation, so it runs along the node's own
  // axes. With no rotation, (0, 0, 1) at speed 2 moves the node by (0, 0, 2). No frame time
  // enters, so this is the distance per call.
  t.SetPosition(t.position() + t.rotation() * (kiln::Vector3{x, y, z} * speed));
}

// The next node added gets index 0 again, so an index kept from before may then name a different
// node.
void Util::ClearGameObject() { GameObjectList.clear(); }

}  // namespace Corvid
