#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Base.h"
#include "engine/Math.h"
#include "engine/ui/EventListener.h"
#include "script/lua/Function.h"
#include "script/lua/Table.h"

namespace Strata {
class Asset;
}

namespace kiln {
class Animation;
class AnimationClip;
class Animator;
class Camera;
class Collider;
class Material;
class Node;
class Renderer;
class Rigidbody;
namespace ui {
class Texture;
}
}  // namespace kiln

namespace Corvid {

// A script function recorded under a handler key, with the table it is called on. The widget hooks share
// it with the record, so releasing it silences every hook that would call it.
struct ScriptHandler {
  LuaBind::Function function;
  LuaBind::Table table;  // empty: the function is called without a table
  void Release() {
    function.Release();
    table = LuaBind::Table();
  }
};

// Ties a scene node (usually a panel's root) to the scripts: forwards its life cycle and pointer
// notifications by name (the global table named like the node) and by key (the bound table), records the
// handlers scripts put on the panel's widgets, and holds the panel's asset references until it is closed.
class LuaBehaviour : public Base, public kiln::ui::PointerHandler {
 public:
  using AssetHandle = std::shared_ptr<Strata::Asset>;

  std::string PanelName;
  // Asset -> references this panel holds on it.
  std::map<AssetHandle, int> bundle;
  // Handler key -> the click, press and scroll-bar handler recorded under it; owned here.
  std::map<std::string, std::shared_ptr<ScriptHandler>, std::less<>> buttons;
  // Not owned: the scripts keep their table.
  LuaBind::Table m_luaTable;

  ~LuaBehaviour() override;

  // Binding.
  void OnInit(LuaBind::Table table);
  void OnInit(const AssetHandle& asset, const std::string& panelName, LuaBind::Table table);
  const std::string& GetPanelName() const { return PanelName; }
  void AddAssets(const AssetHandle& asset, const std::string& path);
  // Gives back every asset reference the panel holds, then destroys its node.
  void OnClosePanel();

  // Handlers on the panel's widgets. A missing node (or function, where one is added) does nothing;
  // AddClick, AddClick_1 and AddPress raise a ScriptError for a key already recorded.
  void AddClick(kiln::Node* node, LuaBind::Function f);
  void AddClick(kiln::Node* node, LuaBind::Function f, LuaBind::Table table);
  void SetClick(kiln::Node* node, LuaBind::Function f);
  void SetClick(kiln::Node* node, LuaBind::Function f, LuaBind::Table table);
  void AddScrollBarClick(kiln::Node* node, LuaBind::Function f);
  void AddClick_1(kiln::Node* node, LuaBind::Function f, LuaBind::Table table, const std::string& resetName);
  void AddPress(kiln::Node* node, LuaBind::Function f);
  void AddPress(kiln::Node* node, LuaBind::Function f, LuaBind::Table table);
  // Not recorded: the hook alone holds the function.
  void AddDrag(kiln::Node* node, LuaBind::Function f);
  void AddDrag(kiln::Node* node, LuaBind::Function f, LuaBind::Table table);
  void AddDragEnd(kiln::Node* node, LuaBind::Function f);
  void AddDragEnd(kiln::Node* node, LuaBind::Function f, LuaBind::Table table);

  // Removal forgets and releases the recorded handler; the widget's hook stays and then calls nothing.
  void RemoveClick(kiln::Node* node);
  void RemoveClick_1(kiln::Node* node, const std::string& resetName);
  void ResetClick(kiln::Node* node, LuaBind::Function f, LuaBind::Table table, const std::string& resetName);
  void RemovePress(kiln::Node* node);
  void RemoveDrag(kiln::Node* node);
  void ClearClick();
  void ClearPress() { ClearClick(); }

  // The toolkit's notifications on this component's own node.
  void OnClick();
  void OnPress(bool pressed);
  void OnClickEvent(kiln::Node* node);
  void OnPressEvent(kiln::Node* node);

  // Scene operations for scripts.
  kiln::Node* CloneSelf(const std::string& name);
  kiln::Node* CloneObject(kiln::Node* src, const std::string& name, bool resetLocalScale = false);
  kiln::Node* CloneObject(kiln::Node* src, const std::string& name, kiln::Node* parent);
  static void SetLocalRotation(kiln::Node* node, const kiln::Vector3& angles);
  static void DestroyObj(kiln::Node* node);
  static kiln::Vector3 Lerp(const kiln::Vector3& a, const kiln::Vector3& b, float t);
  static bool IsNaN(float value) { return value != value; }
  static void SetMaterialColor(int gameID, kiln::Node* node, int materialIndex, const kiln::Color& color,
                               const std::string& key);
  static kiln::Material* GetMaterialFromRenderer(kiln::Renderer* renderer, int materialIndex);
  // Puts the texture `name` of the game's bundle on the material, in a frame task; returns at once.
  void SetMaterialTextureAssetsBundle(int gameID, kiln::Node* node, int materialIndex, const std::string& name,
                                      const std::string& key);
  // The touch point: the mouse in editor mode, else the first touch; none when nothing touches.
  static std::optional<kiln::Vector3> TouchPoint();
  static kiln::Vector3 getTouchPositionForGameObject(kiln::Camera* camera, kiln::Node* node);
  static kiln::Vector3 ConvertScreenPositionForGameObject(kiln::Camera* srcCamera, kiln::Camera* desCamera,
                                                          kiln::Node* src, kiln::Node* des);
  static bool getTouchCollide(kiln::Camera* camera, kiln::Node* node);
  static kiln::Node* getTouchCollideObj(kiln::Camera* camera);
  static kiln::AnimationClip* GetAnimationClip(kiln::Animator* animator, const std::string& name);
  static void SetRigidbody(kiln::Rigidbody* body, int constraints);
  static void AddForce(kiln::Rigidbody* body, const kiln::Vector3& force, int mode);
  static void SetPhysicMaterialCombine(kiln::Collider* collider, int type, int combine, float dynamicFriction);
  static void SetShaderForUITexture(kiln::ui::Texture* texture, const std::string& name);
  static void SetAnimationReverse(kiln::Animation* animation, const std::string& key, bool reverse, int speed);

  // The parent's name, "_", the node's name.
  static std::string HandlerKey(const kiln::Node& node);
  // The node's name, or resetName + "_" + the node's name.
  static std::string HandlerKey_1(const kiln::Node& node, const std::string& resetName);

  // Life cycle.
  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  void OnPointerClick() override { OnClick(); }
  void OnPointerPress(bool pressed) override { OnPress(pressed); }

 private:
  std::shared_ptr<ScriptHandler> Record(const char* operation, const std::string& key, LuaBind::Function f,
                                        LuaBind::Table table, bool replace);
  void Forget(std::string_view key);
  void LogNotification(std::string_view what) const;
  // Calls "<node name>.<function>" when a script manager is running; an error is logged, not raised.
  template <class... A>
  void CallByName(std::string_view function, const A&... args);
  // Calls the bound table's function under key with the table first; nothing when it holds none.
  template <class... A>
  void CallByKey(const char* key, const A&... args);
  void CallWithSuper(const char* key);
};

}  // namespace Corvid
