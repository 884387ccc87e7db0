/*
 * Implements the scene helpers a LuaBehaviour offers to scripts: copying nodes, changing materials
 * and physics settings, and finding what lies under a touch. Pointers that must be present go
 * through Checked, which turns null into a ScriptError carrying the operation's name. The calls
 * that change a node's material share MeshMaterial, and the two picking methods share TouchHit,
 * which takes its screen point from TouchPoint. Setting a texture from a bundle works in two
 * stages: the arguments are checked at once, then a coroutine does the loading.
 */
#include <memory>

#include "assets/AssetBundleManager.h"
#include "assets/LuaBehaviour.h"
#include "base/AppConst.h"
#include "base/Debug.h"
#include "base/ScriptError.h"
#include "engine/Animation.h"
#include "engine/AnimationClip.h"
#include "engine/Animator.h"
#include "engine/AssetBundle.h"
#include "engine/AssetBundleDownload.h"
#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/NodeCopy.h"
#include "engine/PhysicMaterial.h"
#include "engine/Physics.h"
#include "engine/Renderer.h"
#include "engine/Rigidbody.h"
#include "engine/RuntimeAnimatorController.h"
#include "engine/Task.h"
#include "engine/Transform.h"
#include "engine/ui/Texture.h"

namespace Corvid {

namespace {

// The object a script passed, or a ScriptError naming the operation when it passed none.
template <class T>
T& Checked(T* object, const char* operation, const char* what = "a node") {
  // Callers checking something other than a node pass their own words, so a null camera in
  // getTouchCollide reads "getTouchCollide: a camera is expected".
  if (!object) throw ScriptError(std::string(operation) + ": " + what + " is expected");
  return *object;
}

// A copy of src named `name` under the parent at src's world position and rotation.
kiln::Node* CopyAtWorldPlacement(const kiln::Node& src, const std::string& name, kiln::Node* parent) {
  kiln::Node* copy = kiln::Instantiate(&src, nullptr);
  copy->SetName(name);
  copy->transform()->SetPosition(src.transform()->position());
  copy->transform()->SetRotation(src.transform()->rotation());
  // The flag keeps the world placement set above, so the local values are recomputed against the
  // new parent.
  if (parent) copy->transform()->SetParent(parent->transform(), true);
  return copy;
}

// Whether the renderer has a slot `index`. Asked of the shared list, so that a refused call makes no
// instances (those would cut the renderer off from its shared materials).
bool HasSlot(const kiln::Renderer& renderer, int index) {
  // The sign is tested first and the size is cast to int, so the comparison is a signed one. With
  // 2 materials, 0 and 1 pass while -1 and 2 fail.
  return index >= 0 && index < static_cast<int>(renderer.sharedMaterials().size());
}

// Material number `index` of the node's mesh renderer (its own instance, as scripts change it).
kiln::Material& MeshMaterial(kiln::Node* node, int index, const char* operation) {
  auto* renderer = Checked(node, operation).GetComponent<kiln::MeshRenderer>();
  if (!renderer) throw ScriptError(std::string(operation) + ": " + node->name() + " has no mesh renderer");
  // The range test must come first, because the second test indexes the list. materials() is
  // reached only once the slot is known to exist and to be filled.
  if (!HasSlot(*renderer, index) || !renderer->sharedMaterials()[index])
    throw ScriptError(std::string(operation) + ": " + node->name() + " has no material " + std::to_string(index));
  return *renderer->materials()[index];
}

// The first thing the camera's ray through the touch point hits, within 10000 units, on any layer.
std::optional<kiln::RaycastHit> TouchHit(kiln::Camera& camera) {
  std::optional<kiln::Vector3> touch = LuaBehaviour::TouchPoint();
  // No touch gives the same empty result as a ray that hits nothing, so callers need only one
  // test.
  if (!touch) return std::nullopt;
  return kiln::Physics::Raycast(camera.ScreenPointToRay(*touch), 10000, kiln::Physics::kAllLayers);
}

// The strings are held by value because the coroutine outlives the call that started it, and the
// node by handle because it may be destroyed while the download runs. A bundle already registered
// under the address skips the download.
kiln::Task MaterialTextureTask(std::string address, kiln::Handle<kiln::Node> node, int materialIndex,
                               std::string name, std::string key) {
  Debug::Log("CreatePanel url:" + address);
  kiln::AssetBundle* bundle = AssetBundleManager::GetAssetBundle(address);
  if (!bundle) {
    std::shared_ptr<kiln::AssetBundleDownload> download = kiln::AssetBundleDownload::Start(address);
    co_await *download;
    // The bundle is tested as well as the error text, since it is used right below. On failure the
    // material keeps the texture it had.
    if (!download->error().empty() || !download->assetBundle()) {
      Debug::Log(download->error());
      co_return;
    }
    bundle = download->assetBundle();
    // Stored under the same address that is looked up above, so a later request finds the bundle
    // instead of downloading it again.
    AssetBundleManager::AddAssetBundle(address, bundle);
  }
  kiln::Object* texture = bundle->LoadAsset(name, kiln::AssetType::Texture);
  // The node may have gone during the download, in which case the texture is not applied but the
  // bundle stays registered. The material is looked up afresh, as the renderer's list may have
  // changed meanwhile.
  if (node) MeshMaterial(node.get(), materialIndex, "SetMaterialTextureAssetsBundle").SetTexture(key, texture);
  co_await kiln::EndOfFrame();
  co_await kiln::NextFrame();
}

}  // namespace

kiln::Node* LuaBehaviour::CloneSelf(const std::string& name) { return CopyAtWorldPlacement(*node(), name, nullptr); }

kiln::Node* LuaBehaviour::CloneObject(kiln::Node* src, const std::string& name, bool resetLocalScale) {
  kiln::Node& original = Checked(src, "CloneObject");
  kiln::Node* copy = CopyAtWorldPlacement(original, name, original.parent());
  // Must follow the parenting, which recomputes the local scale and would undo the reset.
  if (resetLocalScale) copy->transform()->SetLocalScale({1, 1, 1});
  return copy;
}

kiln::Node* LuaBehaviour::CloneObject(kiln::Node* src, const std::string& name, kiln::Node* parent) {
  kiln::Node& original = Checked(src, "CloneObject");
  kiln::Node* copy = CopyAtWorldPlacement(original, name, parent);
  // Replaces the kept world position: the copy ends at the parent's origin with the original's
  // local scale, while its world rotation stays as copied. Both lines must come after the
  // parenting.
  copy->transform()->SetLocalPosition({});
  copy->transform()->SetLocalScale(original.transform()->localScale());
  return copy;
}

void LuaBehaviour::SetLocalRotation(kiln::Node* node, const kiln::Vector3& angles) {
  Checked(node, "SetLocalRotation").transform()->SetLocalEulerAngles(angles);
}

void LuaBehaviour::DestroyObj(kiln::Node* node) { kiln::Destroy(node); }

kiln::Vector3 LuaBehaviour::Lerp(const kiln::Vector3& a, const kiln::Vector3& b, float t) {
  // t is clamped first, so the result stays between the two points: 1.5 gives b and -0.2 gives a.
  return kiln::Vector3::LerpUnclamped(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
}

void LuaBehaviour::SetMaterialColor(int /*gameID*/, kiln::Node* node, int materialIndex, const kiln::Color& color,
                                    const std::string& key) {
  MeshMaterial(node, materialIndex, "SetMaterialColor").SetColor(key, color);
}

kiln::Material* LuaBehaviour::GetMaterialFromRenderer(kiln::Renderer* renderer, int materialIndex) {
  if (!HasSlot(Checked(renderer, "GetMaterialFromRenderer", "a renderer"), materialIndex))
    throw ScriptError("GetMaterialFromRenderer: the renderer has no material " + std::to_string(materialIndex));
  return renderer->materials()[materialIndex];
}

void LuaBehaviour::SetMaterialTextureAssetsBundle(int gameID, kiln::Node* node, int materialIndex,
                                                  const std::string& name, const std::string& key) {
  // Checked now, so that a wrong node or index reaches the caller.
  MeshMaterial(node, materialIndex, "SetMaterialTextureAssetsBundle");
  // For gameID 7 and name "wood" this is the data path followed by /Game_7/Prefabs/wood.kiln3d.
  // The task also asks the bundle for an asset called name, so the file and the asset must share
  // it.
  const std::string address =
      "file:///" + AppConst::DataPath() + "/Game_" + std::to_string(gameID) + "/Prefabs/" + name + ".kiln3d";
  StartTask(MaterialTextureTask(address, node, materialIndex, name, key));
}

std::optional<kiln::Vector3> LuaBehaviour::TouchPoint() {
  const kiln::Input& input = kiln::Engine::Current()->input();
  // The mouse position is returned whether or not a button is down, so in editor mode there is
  // always a point.
  if (AppConst::m_bEditorMode) return input.mousePosition();
  if (input.touchCount() == 0) return std::nullopt;
  const kiln::Touch& touch = input.GetTouch(0);
  return kiln::Vector3{touch.x, touch.y, 0};
}

// Without a touch the node stays where it is.
kiln::Vector3 LuaBehaviour::getTouchPositionForGameObject(kiln::Camera* camera, kiln::Node* node) {
  kiln::Camera& cam = Checked(camera, "getTouchPositionForGameObject", "a camera");
  const kiln::Vector3 position = Checked(node, "getTouchPositionForGameObject").transform()->position();
  std::optional<kiln::Vector3> touch = TouchPoint();
  if (!touch) return position;
  // The node's depth as this camera sees it. Passing it back with the touch's x and y moves the
  // node across the view without changing that depth: depth 12 and a touch at (300, 200) give the
  // world point for (300, 200, 12).
  const float depth = cam.WorldToScreenPoint(position).z;
  return cam.ScreenToWorldPoint({touch->x, touch->y, depth});
}

kiln::Vector3 LuaBehaviour::ConvertScreenPositionForGameObject(kiln::Camera* srcCamera, kiln::Camera* desCamera,
                                                                kiln::Node* src, kiln::Node* des) {
  const char* op = "ConvertScreenPositionForGameObject";
  const kiln::Vector3 from = Checked(srcCamera, op, "a camera").WorldToScreenPoint(Checked(src, op).transform()->position());
  kiln::Camera& to = Checked(desCamera, op, "a camera");
  const kiln::Vector3 onto = to.WorldToScreenPoint(Checked(des, op).transform()->position());
  // Takes x from the source and keeps the target's own y and depth. With src at screen (300, 500,
  // 8) and des at (120, 200, 5), the result is the world point desCamera has for (300, 200, 5).
  return to.ScreenToWorldPoint({from.x, onto.y, onto.z});
}

bool LuaBehaviour::getTouchCollide(kiln::Camera* camera, kiln::Node* node) {
  std::optional<kiln::RaycastHit> hit = TouchHit(Checked(camera, "getTouchCollide", "a camera"));
  // The collider must sit on the node itself; one on a child, or another object in front, gives
  // false. A null node also gives false, whereas a null camera throws.
  return node && hit && hit->collider && hit->collider->node() == node;
}

kiln::Node* LuaBehaviour::getTouchCollideObj(kiln::Camera* camera) {
  std::optional<kiln::RaycastHit> hit = TouchHit(Checked(camera, "getTouchCollideObj", "a camera"));
  return hit && hit->collider ? hit->collider->node() : nullptr;
}

kiln::AnimationClip* LuaBehaviour::GetAnimationClip(kiln::Animator* animator, const std::string& name) {
  kiln::RuntimeAnimatorController* controller =
      Checked(animator, "GetAnimationClip", "an animator").runtimeAnimatorController();
  // An animator without a controller gives null; only a missing animator is an error.
  return controller ? controller->FindClip(name) : nullptr;
}

void LuaBehaviour::SetRigidbody(kiln::Rigidbody* body, int constraints) {
  Checked(body, "SetRigidbody", "a rigid body").constraints = constraints;
}

void LuaBehaviour::AddForce(kiln::Rigidbody* body, const kiln::Vector3& force, int mode) {
  kiln::Rigidbody& b = Checked(body, "AddForce", "a rigid body");
  // Tested before the cast, because casting an int to the enum would let other numbers through. 3
  // and 4 are refused although they lie between accepted values.
  if (mode != 0 && mode != 1 && mode != 2 && mode != 5)
    throw ScriptError("AddForce: " + std::to_string(mode) + " is no force mode");
  b.AddForce(force, static_cast<kiln::ForceMode>(mode));
}

void LuaBehaviour::SetPhysicMaterialCombine(kiln::Collider* collider, int type, int combine, float dynamicFriction) {
  kiln::PhysicMaterial* material = Checked(collider, "SetPhysicMaterialCombine", "a collider").material();
  // combine is checked only for types 0 and 1, as other types ignore it. The check precedes the
  // assignments, so a refused call changes nothing.
  if ((type == 0 || type == 1) && (combine < 0 || combine > 3))
    throw ScriptError("SetPhysicMaterialCombine: " + std::to_string(combine) + " is no combine mode");
  if (type == 1) material->bounceCombine = static_cast<kiln::PhysicMaterialCombine>(combine);
  if (type == 0) material->frictionCombine = static_cast<kiln::PhysicMaterialCombine>(combine);
  // A value outside 0 to 1 leaves the friction as it was, so passing -1 changes the combine mode
  // alone.
  if (dynamicFriction >= 0 && dynamicFriction <= 1) material->dynamicFriction = dynamicFriction;
}

void LuaBehaviour::SetShaderForUITexture(kiln::ui::Texture* texture, const std::string& name) {
  Checked(texture, "SetShaderForUITexture", "a texture widget").SetShader(kiln::Shader::Find(name));
}

void LuaBehaviour::SetAnimationReverse(kiln::Animation* animation, const std::string& key, bool reverse, int speed) {
  kiln::AnimationState* state = Checked(animation, "SetAnimationReverse", "an animation")[key];
  if (!state) throw ScriptError("SetAnimationReverse: no animation state " + key);
  // The flag only picks the starting point, and speed is stored as given, so playing backwards
  // needs a negative speed from the caller. With length 2, reverse true and speed -1, playback
  // runs from 2 towards 0.
  state->time = reverse ? state->length : 0;
  state->speed = static_cast<float>(speed);
}

}  // namespace Corvid
