#include "assets/LuaBehaviour.h"
#include "base/ScriptError.h"
#include "engine/Node.h"
#include "engine/NodeCopy.h"
#include "engine/Transform.h"

namespace Corvid {

namespace {

kiln::Node& Checked(kiln::Node* node, const char* operation) {
  if (!node) throw ScriptError(std::string(operation) + ": a node is expected");
  return *node;
}

// A copy of src named `name` under the parent at src's world position and rotation.
kiln::Node* CopyAtWorldPlacement(const kiln::Node& src, const std::string& name, kiln::Node* parent) {
  kiln::Node* copy = kiln::Instantiate(&src, nullptr);
  copy->SetName(name);
  copy->transform()->SetPosition(src.transform()->position());
  copy->transform()->SetRotation(src.transform()->rotation());
  if (parent) copy->transform()->SetParent(parent->transform(), true);
  return copy;
}

}  // namespace

kiln::Node* LuaBehaviour::CloneSelf(const std::string& name) { return CopyAtWorldPlacement(*node(), name, nullptr); }

kiln::Node* LuaBehaviour::CloneObject(kiln::Node* src, const std::string& name, bool resetLocalScale) {
  kiln::Node& original = Checked(src, "CloneObject");
  kiln::Node* copy = CopyAtWorldPlacement(original, name, original.parent());
  if (resetLocalScale) copy->transform()->SetLocalScale({1, 1, 1});
  return copy;
}

kiln::Node* LuaBehaviour::CloneObject(kiln::Node* src, const std::string& name, kiln::Node* parent) {
  kiln::Node& original = Checked(src, "CloneObject");
  kiln::Node* copy = CopyAtWorldPlacement(original, name, parent);
  copy->transform()->SetLocalPosition({});
  copy->transform()->SetLocalScale(original.transform()->localScale());
  return copy;
}

void LuaBehaviour::SetLocalRotation(kiln::Node* node, const kiln::Vector3& angles) {
  Checked(node, "SetLocalRotation").transform()->SetLocalEulerAngles(angles);
}

void LuaBehaviour::DestroyObj(kiln::Node* node) { kiln::Destroy(node); }

kiln::Vector3 LuaBehaviour::Lerp(const kiln::Vector3& a, const kiln::Vector3& b, float t) {
  return kiln::Vector3::LerpUnclamped(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
}

}  // namespace Corvid
