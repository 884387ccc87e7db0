/*
 * Makes three C++ classes usable from Lua by registering each with its base, properties and
 * methods. Nearly all entries are small lambdas that adapt what a script passed and forward it to
 * the object. Values a script may leave out arrive as optionals and become an empty function,
 * table or string, or false, before the call goes on, so the C++ methods receive ordinary values.
 * Several lambdas under one name are overloads told apart by their arguments. The quoted names are
 * what scripts call, so renaming one breaks the scripts that use it.
 */
#include <memory>
#include <optional>
#include <string>

#include "assets/PanelBindings.h"
#include "assets/GameResManager.h"
#include "assets/LuaBehaviour.h"
#include "assets/PanelManager.h"
#include "engine/Animation.h"
#include "engine/AnimationClip.h"
#include "engine/Animator.h"
#include "engine/AssetType.h"
#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Material.h"
#include "engine/Renderer.h"
#include "engine/Rigidbody.h"
#include "engine/Node.h"
#include "engine/TextAsset.h"
#include "engine/Transform.h"
#include "engine/ui/Root.h"
#include "engine/ui/Texture.h"
#include "script/lua/LuaBind.h"
#include "strata/Asset.h"

namespace Corvid {

namespace {

using AssetHandle = std::shared_ptr<Strata::Asset>;
using OptFunction = std::optional<LuaBind::Function>;
using OptTable = std::optional<LuaBind::Table>;

// Scripts pass nil for "none".
LuaBind::Function Fn(OptFunction f) { return f ? std::move(*f) : LuaBind::Function(); }
// Table counterpart of Fn. The optional is taken by value, so moving out of it touches only this
// function's own object.
LuaBind::Table Tb(OptTable t) { return t ? std::move(*t) : LuaBind::Table(); }

// Registers LuaBehaviour. Helpers that are static in C++ are bound as methods too: their lambdas
// take a B& and leave it unnamed, so a script calls them on the component like the others.
void BindLuaBehaviour(lua_State* L) {
  using B = LuaBehaviour;
  using kiln::Node;
  // AddClick, SetClick, AddPress, AddDrag and AddDragEnd each have two forms. The shorter calls
  // C++ without a table; the longer passes the script's table, or an empty one for nil.
  LuaBind::Class<B>(L, "Corvid.LuaBehaviour")
      .Base<kiln::Behaviour>()
      .Method(
          "OnInit", [](B& b, OptTable t) { b.OnInit(Tb(std::move(t))); },
          [](B& b, AssetHandle asset, const std::string& panelName, OptTable t) {
            // The form for a panel that comes with its loaded asset, which CreatePanelTask also
            // uses from C++. The asset is a shared_ptr, so ownership is shared with whoever else
            // holds it, while the table is moved on.
            b.OnInit(asset, panelName, Tb(std::move(t)));
          })
      .Method("GetPanelName", [](B& b) { return b.GetPanelName(); })
      .Method("AddAssets", [](B& b, AssetHandle asset, std::optional<std::string> path) {
        // A path left out becomes an empty string; the asset is still handed over.
        b.AddAssets(asset, path.value_or(""));
      })
      .Method("OnClosePanel", [](B& b) { b.OnClosePanel(); })
      .Method(
          "AddClick", [](B& b, Node* n, OptFunction f) { b.AddClick(n, Fn(std::move(f))); },
          [](B& b, Node* n, OptFunction f, OptTable t) { b.AddClick(n, Fn(std::move(f)), Tb(std::move(t))); })
      .Method(
          "SetClick", [](B& b, Node* n, OptFunction f) { b.SetClick(n, Fn(std::move(f))); },
          [](B& b, Node* n, OptFunction f, OptTable t) { b.SetClick(n, Fn(std::move(f)), Tb(std::move(t))); })
      .Method("AddScrollBarClick", [](B& b, Node* n, OptFunction f) { b.AddScrollBarClick(n, Fn(std::move(f))); })
      .Method("AddClick_1",
              [](B& b, Node* n, OptFunction f, OptTable t, std::optional<std::string> resetName) {
                // A resetName left out becomes an empty string. RemoveClick_1 and ResetClick fill
                // it in the same way, so calls that omit it agree on one value.
                b.AddClick_1(n, Fn(std::move(f)), Tb(std::move(t)), resetName.value_or(""));
              })
      .Method(
          "AddPress", [](B& b, Node* n, OptFunction f) { b.AddPress(n, Fn(std::move(f))); },
          [](B& b, Node* n, OptFunction f, OptTable t) { b.AddPress(n, Fn(std::move(f)), Tb(std::move(t))); })
      .Method(
          "AddDrag", [](B& b, Node* n, OptFunction f) { b.AddDrag(n, Fn(std::move(f))); },
          [](B& b, Node* n, OptFunction f, OptTable t) { b.AddDrag(n, Fn(std::move(f)), Tb(std::move(t))); })
      .Method(
          "AddDragEnd", [](B& b, Node* n, OptFunction f) { b.AddDragEnd(n, Fn(std::move(f))); },
          [](B& b, Node* n, OptFunction f, OptTable t) { b.AddDragEnd(n, Fn(std::move(f)), Tb(std::move(t))); })
      .Method("RemoveClick", [](B& b, Node* n) { b.RemoveClick(n); })
      .Method("RemoveClick_1",
              [](B& b, Node* n, std::optional<std::string> resetName) { b.RemoveClick_1(n, resetName.value_or("")); })
      .Method("ResetClick",
              [](B& b, Node* n, OptFunction f, OptTable t, std::optional<std::string> resetName) {
                b.ResetClick(n, Fn(std::move(f)), Tb(std::move(t)), resetName.value_or(""));
              })
      .Method("RemovePress", [](B& b, Node* n) { b.RemovePress(n); })
      .Method("RemoveDrag", [](B& b, Node* n) { b.RemoveDrag(n); })
      .Method("ClearClick", [](B& b) { b.ClearClick(); })
      .Method("ClearPress", [](B& b) { b.ClearPress(); })
      .Method("CloneSelf", [](B& b, const std::string& name) { return b.CloneSelf(name); })
      .Method(
          "CloneObject", [](B& b, Node* src, const std::string& name) { return b.CloneObject(src, name); },
          [](B& b, Node* src, const std::string& name, bool resetLocalScale) {
            // The kind of the third argument separates the forms: a boolean keeps the original's
            // parent and may reset the scale to 1, while a node becomes the new parent and the
            // copy is placed at its origin.
            return b.CloneObject(src, name, resetLocalScale);
          },
          [](B& b, Node* src, const std::string& name, Node* parent) { return b.CloneObject(src, name, parent); })
      .Method("DestroyObj", [](B&, Node* n) { B::DestroyObj(n); })
      .Method("IsNaN", [](B&, float value) { return B::IsNaN(value); })
      .Method("SetLocalRotation", [](B&, Node* n, const kiln::Vector3& angles) { B::SetLocalRotation(n, angles); })
      .Method("Lerp", [](B&, const kiln::Vector3& a, const kiln::Vector3& b, float t) { return B::Lerp(a, b, t); })
      .Method("SetMaterialColor",
              [](B&, int gameID, Node* n, int index, const kiln::Color& color, const std::string& key) {
                // The index goes through unchanged, so scripts count materials from 0 and not from
                // 1 as in Lua tables. gameID has no effect on the result.
                B::SetMaterialColor(gameID, n, index, color, key);
              })
      .Method("SetMaterialColorAssetsBundle",
              [](B&, int gameID, Node* n, int index, const kiln::Color& color, const std::string& key) {
                // Forwards to the same function as SetMaterialColor, so the two names behave alike
                // and no bundle is loaded. A change to that function affects both.
                B::SetMaterialColor(gameID, n, index, color, key);
              })
      .Method("GetMaterialFromRenderer",
              [](B&, kiln::Renderer* renderer, int index) { return B::GetMaterialFromRenderer(renderer, index); })
      .Method("SetMaterialTextureAssetsBundle",
              [](B& b, int gameID, Node* n, int index, const std::string& name, const std::string& key) {
                // Needs the object itself, unlike its neighbours, because the loading runs as a
                // task started on this component. A wrong node or index fails within this call,
                // whereas a failed download is only logged later.
                b.SetMaterialTextureAssetsBundle(gameID, n, index, name, key);
              })
      .Method("getTouchPositionForGameObject",
              [](B&, kiln::Camera* camera, Node* n) { return B::getTouchPositionForGameObject(camera, n); })
      .Method("ConvertScreenPositionForGameObject",
              [](B&, kiln::Camera* from, kiln::Camera* to, Node* src, Node* des) {
                // Cameras come first and nodes second, each pair as source then target. Swapping a
                // pair raises no error but changes which side supplies x and which supplies y and
                // depth.
                return B::ConvertScreenPositionForGameObject(from, to, src, des);
              })
      .Method("getTouchCollide", [](B&, kiln::Camera* camera, Node* n) { return B::getTouchCollide(camera, n); })
      .Method("getTouchCollideObj", [](B&, kiln::Camera* camera) { return B::getTouchCollideObj(camera); })
      .Method("GetAnimationClip",
              [](B&, kiln::Animator* animator, const std::string& name) { return B::GetAnimationClip(animator, name); })
      .Method("SetRigidbody", [](B&, kiln::Rigidbody* body, int constraints) { B::SetRigidbody(body, constraints); })
      .Method("AddForce",
              [](B&, kiln::Rigidbody* body, const kiln::Vector3& force, int mode) { B::AddForce(body, force, mode); })
      .Method("SetPhysicMaterialCombine",
              [](B&, kiln::Collider* collider, int type, int combine, float dynamicFriction) {
                // Carries two settings: type 0 sets the friction combine mode and type 1 the
                // bounce combine mode, while dynamicFriction applies whatever the type is, if it
                // lies within 0 to 1.
                B::SetPhysicMaterialCombine(collider, type, combine, dynamicFriction);
              })
      .Method("SetShaderForUITexture",
              [](B&, kiln::ui::Texture* texture, const std::string& name) { B::SetShaderForUITexture(texture, name); })
      .Method("SetAnimationReverse", [](B&, kiln::Animation* animation, const std::string& key, bool reverse,
                                        int speed) { B::SetAnimationReverse(animation, key, reverse, speed); });
}

// Registers PanelManager. CreatePanel and OnChangePanel only start a task, so the panel may not
// exist yet when they return. Scripts should wait for the function they pass, which runs once the
// panel is initialised and is not called when loading fails.
void BindPanelManager(lua_State* L) {
  using P = PanelManager;
  // Instance runs P::Instance() on each read, so scripts that read it afresh follow a replaced
  // manager. Reading downloadWWW hands out a copy, so the manager keeps its own reference, while
  // assigning moves the script's value in. panelProgress is bound straight to the field, which
  // CreatePanelTask sets back to 0 for each panel.
  LuaBind::Class<P>(L, "Corvid.PanelManager")
      .Base<kiln::Behaviour>()
      .StaticReadOnly("Instance", [] { return P::Instance(); })
      .Property(
          "downloadWWW", [](P& p) { return p.downloadWWW.Copy(); },
          [](P& p, LuaBind::Ref value) { p.downloadWWW = std::move(value); })
      .Property("panelProgress", &P::panelProgress)
      .ReadOnly("CurrentPanel", [](P& p) { return p.CurrentPanel(); })
      .ReadOnly("mRoot", [](P& p) { return p.mRoot(); })
      .Method("AddPanelAssets",
              [](P& p, AssetHandle asset, const std::string& path) { return p.AddPanelAssets(asset, path); })
      .Method("SetCombatState", [](P& p, bool cache) { p.SetCombatState(cache); })
      .Method("AddCombatCache", [](P& p, AssetHandle asset, std::optional<std::string> path) {
        // Each call with the same asset counts, and ClearCombatCacheAsset releases it that many
        // times, so call this once for each reference handed over.
        p.AddCombatCache(asset, path.value_or(""));
      })
      .Method("ClearCombatCacheAsset", [](P& p) { p.ClearCombatCacheAsset(); })
      .Method("CloseCurrentPanel", [](P& p) { p.CloseCurrentPanel(); })
      .Method("OnChangePanel",
              [](P& p, const std::string& name, bool showProgress, bool back, OptFunction f, OptTable t) {
                // With back true, the name, function and table are recorded so that OnBackPanel
                // can open this panel again. The current panel is closed in either case.
                p.OnChangePanel(name, showProgress, back, Fn(std::move(f)), Tb(std::move(t)));
              })
      .Method("OnBackPanel", [](P& p) { p.OnBackPanel(); })
      .Method("CreatePanel",
              [](P& p, const std::string& name, bool showProgress, bool firstGUI, OptFunction f, OptTable t,
                 std::optional<bool> closeLastPanel) {
                // closeLastPanel left out means false: the open panel stays and the new one does
                // not become CurrentPanel. firstGUI chooses which of the two UI parents receives
                // the panel.
                p.CreatePanel(name, showProgress, firstGUI, Fn(std::move(f)), Tb(std::move(t)),
                              closeLastPanel.value_or(false));
              })
      .Method("ClosePanel", [](P& p, const std::string& name) { p.ClosePanel(name); })
      .Method("GetPanel", [](P& p, const std::string& name) { return p.GetPanel(name); })
      .Method("GetPanelTransform", [](P& p, const std::string& name) { return p.GetPanelTransform(name); });
}

// Registers GameResManager. Its Lua name has no "Corvid." prefix, unlike the two classes above,
// and scripts must spell it that way.
void BindGameResManager(lua_State* L) {
  using G = GameResManager;
  using kiln::AssetType, kiln::Node;
  // Builds one binding per asset type, so LoadAsyncGO, LoadAsyncTex and LoadAsyncSp differ only in
  // the type they request.
  auto loadAsync = [](AssetType type) {
    // type is captured by value because loadAsync has long returned when a script makes the call.
    return [type](G& g, const std::string& path, OptFunction f) { g.LoadAsync(path, type, Fn(std::move(f))); };
  };
  // LoadAsyncTxt has two forms: with a path alone the script gets a return value, while with a
  // function the call goes through LoadAsync and returns nothing. That is why it is written out
  // instead of using loadAsync.
  LuaBind::Class<G>(L, "GameResManager")
      .Base<kiln::Behaviour>()
      .StaticReadOnly("Instance", [] { return G::Instance(); })
      .Method("SetTexture",
              [](G& g, const std::string& path, kiln::ui::Texture* widget) { g.SetTexture(path, widget); })
      .Method("CreateTexture", [](G& g, int gameID, kiln::ui::Texture* widget) { g.CreateTexture(gameID, widget); })
      .Method("LoadGameObject", [](G& g, const std::string& path) { return g.LoadGameObject(path); })
      .Method("LoadTexture", [](G& g, const std::string& path) { return g.LoadTexture(path); })
      .Method("LoadSpite", [](G& g, const std::string& path) { return g.LoadSpite(path); })
      .Method(
          "LoadAsyncTxt", [](G& g, const std::string& path) { return g.LoadAsyncTxt(path); },
          [](G& g, const std::string& path, OptFunction f) { g.LoadAsync(path, AssetType::Text, Fn(std::move(f))); })
      .Method("LoadAsyncGO", loadAsync(AssetType::NodeTemplate))
      .Method("LoadAsyncTex", loadAsync(AssetType::Texture))
      .Method("LoadAsyncSp", loadAsync(AssetType::Sprite))
      .Method("CreateGameObject",
              [](G& g, const std::string& name, Node* parent, OptFunction f, bool behaviour, OptTable t) {
                // Returns nothing, so a script that needs the outcome must pass f.
                // SyncCreateGameObject takes no function and gives its result as the return value.
                g.CreateGameObject(name, parent, Fn(std::move(f)), behaviour, Tb(std::move(t)));
              })
      .Method("SyncCreateGameObject",
              [](G& g, const std::string& name, Node* parent, bool behaviour, OptTable t) {
                return g.SyncCreateGameObject(name, parent, behaviour, Tb(std::move(t)));
              })
      .Method("SetGameParents", [](G& g, Node* gameui, Node* effect) { g.SetGameParents(gameui, effect); })
      .Method("AddGameResURL", [](G& g, const std::string& address) { g.AddGameResURL(address); })
      .Method("UnLoadAllGameRes", [](G& g) { g.UnLoadAllGameRes(); })
      .Static("GetFileName", [](const std::string& path) { return G::GetFileName(path); });
}

}  // namespace

// The classes are registered into L alone, so a second Lua state needs its own call.
void BindPanelClasses(lua_State* L) {
  BindLuaBehaviour(L);
  BindPanelManager(L);
  BindGameResManager(L);
}

}  // namespace Corvid
