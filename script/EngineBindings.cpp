#include "script/HostBindings.h"

#include <string>

#include "base/ScriptError.h"
#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/TextAsset.h"
#include "engine/Transform.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

namespace {
kiln::Engine& EngineOf() {
  kiln::Engine* engine = kiln::Engine::Current();
  if (!engine) throw ScriptError("no engine is running");
  return *engine;
}

void BindNodes(lua_State* L) {
  using kiln::Component, kiln::Node, kiln::Object, kiln::Transform;
  LuaBind::Class<Object>(L, "kiln.Object")
      .Property("name", [](Object& o) { return o.name(); }, [](Object& o, const std::string& n) { o.SetName(n); })
      .Method("GetInstanceID", [](Object& o) { return static_cast<double>(o.instanceId()); })
      .Static("Destroy", [](Object* o) { kiln::Destroy(o); }, [](Object* o, double delay) { kiln::Destroy(o, delay); });

  LuaBind::Class<Node>(L, "kiln.Node")
      .Base<Object>()
      .Static("New", [](const std::string& name) { return Node::Create(name); })
      .Static("Find", [](const std::string& path) { return EngineOf().Find(path); })
      .Static("FindWithTag", [](const std::string& tag) { return EngineOf().FindWithTag(tag); })
      .Static("DontDestroyOnLoad", [](Node* node) { EngineOf().scenes().DontDestroyOnLoad(node); })
      .Property("tag", [](Node& n) { return n.tag(); }, [](Node& n, const std::string& t) { n.SetTag(t); })
      .Property("layer", [](Node& n) { return n.layer(); }, [](Node& n, int layer) { n.SetLayer(layer); })
      .ReadOnly("activeSelf", [](Node& n) { return n.activeSelf(); })
      .ReadOnly("activeInHierarchy", [](Node& n) { return n.activeInHierarchy(); })
      .ReadOnly("transform", [](Node& n) { return n.transform(); })
      .ReadOnly("scene", [](Node& n) { return n.scene() ? n.scene()->name() : std::string(); })
      .Method("SetActive", [](Node& n, bool active) { n.SetActive(active); })
      .Method("GetComponent", [](Node& n, const std::string& type) -> Component* {
        for (auto& c : n.components()) {
          const auto* info = kiln::ComponentRegistry::Instance().Find(*c);
          if (info && info->name == type && !c->destroyPending()) return c.get();
        }
        return nullptr;
      });

  LuaBind::Class<Component>(L, "kiln.Component")
      .Base<Object>()
      .ReadOnly("node", [](Component& c) { return c.node(); })
      .ReadOnly("transform", [](Component& c) { return c.transform(); });

  LuaBind::Class<kiln::Behaviour>(L, "kiln.Behaviour")
      .Base<Component>()
      .Property("enabled", [](kiln::Behaviour& b) { return b.enabled(); },
                [](kiln::Behaviour& b, bool on) { b.SetEnabled(on); })
      .ReadOnly("isActiveAndEnabled", [](kiln::Behaviour& b) { return b.isActiveAndEnabled(); });

  LuaBind::Class<Transform>(L, "kiln.Transform")
      .Base<Component>()
      .Property("parent", [](Transform& t) { return t.parent(); }, [](Transform& t, Transform* p) { t.SetParent(p); })
      .ReadOnly("childCount", [](Transform& t) { return t.childCount(); })
      .Method("GetChild", [](Transform& t, int index) { return t.GetChild(index); })
      .Method("Find", [](Transform& t, const std::string& path) { return t.Find(path); })
      .Method("SetParent", [](Transform& t, Transform* p) { t.SetParent(p); },
              [](Transform& t, Transform* p, bool worldPositionStays) { t.SetParent(p, worldPositionStays); });
}

void BindPlatform(lua_State* L) {
  struct Time {};
  LuaBind::Class<Time>(L, "kiln.Time")
      .StaticReadOnly("time", [] { return EngineOf().time().time(); })
      .StaticReadOnly("deltaTime", [] { return EngineOf().time().deltaTime(); })
      .StaticReadOnly("unscaledTime", [] { return EngineOf().time().unscaledTime(); })
      .StaticReadOnly("unscaledDeltaTime", [] { return EngineOf().time().unscaledDeltaTime(); })
      .StaticReadOnly("realtimeSinceStartup", [] { return EngineOf().time().realtimeSinceStartup(); })
      .StaticReadOnly("frameCount", [] { return static_cast<double>(EngineOf().time().frameCount()); })
      .StaticReadOnly("fixedDeltaTime", [] { return EngineOf().time().fixedDeltaTime(); })
      .StaticProperty("timeScale", [] { return EngineOf().time().timeScale(); },
                      [](double s) { EngineOf().time().SetTimeScale(s); })
      .StaticProperty("targetFrameRate", [] { return EngineOf().time().targetFrameRate(); },
                      [](int fps) { EngineOf().time().SetTargetFrameRate(fps); });

  struct Input {};
  LuaBind::Class<Input>(L, "kiln.Input")
      .Static("GetKey", [](const std::string& key) { return EngineOf().input().GetKey(key); })
      .Static("GetKeyDown", [](const std::string& key) { return EngineOf().input().GetKeyDown(key); })
      .Static("GetKeyUp", [](const std::string& key) { return EngineOf().input().GetKeyUp(key); })
      .Static("GetMouseButton", [](int button) { return EngineOf().input().GetMouseButton(button); })
      .Static("GetMouseButtonDown", [](int button) { return EngineOf().input().GetMouseButtonDown(button); })
      .Static("GetMouseButtonUp", [](int button) { return EngineOf().input().GetMouseButtonUp(button); })
      .StaticReadOnly("touchCount", [] { return EngineOf().input().touchCount(); });

  struct Screen {};
  LuaBind::Class<Screen>(L, "kiln.Screen")
      .StaticReadOnly("width", [] { return EngineOf().screen().width(); })
      .StaticReadOnly("height", [] { return EngineOf().screen().height(); })
      .StaticProperty("sleepTimeout", [] { return EngineOf().screen().sleepTimeout(); },
                      [](int timeout) { EngineOf().screen().SetSleepTimeout(timeout); });

  struct Application {};
  LuaBind::Class<Application>(L, "kiln.Application")
      .StaticReadOnly("dataPath", [] { return EngineOf().application().dataPath(); })
      .StaticReadOnly("persistentDataPath", [] { return EngineOf().application().persistentDataPath(); })
      .StaticReadOnly("temporaryCachePath", [] { return EngineOf().application().temporaryCachePath(); })
      .StaticReadOnly("streamingAssetsPath", [] { return EngineOf().application().streamingAssetsPath(); })
      .StaticReadOnly("platform", [] { return EngineOf().application().platform(); })
      .StaticReadOnly("version", [] { return EngineOf().application().version(); })
      .Static("Quit", [] { EngineOf().Quit(); });

  struct SceneManager {};
  LuaBind::Class<SceneManager>(L, "kiln.SceneManager")
      .Static("LoadScene", [](const std::string& name) { EngineOf().scenes().LoadSceneAsync(name); })
      .StaticReadOnly("activeSceneName", [] {
        kiln::Scene* scene = EngineOf().scenes().GetActiveScene();
        return scene ? scene->name() : std::string();
      });
}
}  // namespace

// What asset loads hand out: text as Lua strings (bytes unchanged), other kinds as their stored bytes.
void BindAssets(lua_State* L) {
  LuaBind::Class<kiln::TextAsset>(L, "kiln.TextAsset")
      .Base<kiln::Object>()
      .ReadOnly("text", [](kiln::TextAsset& a) { return a.bytes(); })
      .ReadOnly("bytes", [](kiln::TextAsset& a) { return a.bytes(); });
  LuaBind::Class<kiln::EncodedAsset>(L, "kiln.EncodedAsset")
      .Base<kiln::Object>()
      .ReadOnly("type", [](kiln::EncodedAsset& a) { return std::string(a.typeName()); })
      .ReadOnly("sourcePath", [](kiln::EncodedAsset& a) { return a.sourcePath(); })
      .ReadOnly("bytes", [](kiln::EncodedAsset& a) { return a.bytes(); });
}

void BindEngineClasses(lua_State* L) {
  BindNodes(L);
  BindAssets(L);
  BindPlatform(L);
}

}  // namespace Corvid
