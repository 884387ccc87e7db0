/*
 * Describes the engine to Lua as a set of kiln.* classes: nodes and their components, loaded
 * assets, and global services such as time and input. BindEngineClasses is the entry point and
 * runs one function per group on the given state. The entries are mostly small lambdas that
 * forward to the object the script passes or, for statics, to RunningEngine(). That engine is
 * looked up when a script uses the entry, so no engine pointer is captured at binding time.
 * BindNodes goes first, which has kiln.Object registered before the asset classes name it as their
 * base.
 */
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
#include "script/RunningEngine.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

namespace {
void BindNodes(lua_State* L) {
  using kiln::Component, kiln::Node, kiln::Object, kiln::Transform;
  // The instance id leaves as a double, the number type of Lua 5.1. Destroy has two forms, chosen
  // by argument count: the second argument is a delay that goes to the engine as given.
  LuaBind::Class<Object>(L, "kiln.Object")
      .Property("name", [](Object& o) { return o.name(); }, [](Object& o, const std::string& n) { o.SetName(n); })
      .Method("GetInstanceID", [](Object& o) { return static_cast<double>(o.instanceId()); })
      .Static("Destroy", [](Object* o) { kiln::Destroy(o); }, [](Object* o, double delay) { kiln::Destroy(o, delay); });

  // The scene property gives the scene's name rather than an object, and an empty string for a
  // node that is in no scene, so a script can compare it without testing for nil first.
  LuaBind::Class<Node>(L, "kiln.Node")
      .Base<Object>()
      .Static("New", [](const std::string& name) { return Node::Create(name); })
      .Static("Find", [](const std::string& path) { return RunningEngine().Find(path); })
      .Static("FindWithTag", [](const std::string& tag) { return RunningEngine().FindWithTag(tag); })
      .Static("DontDestroyOnLoad", [](Node* node) { RunningEngine().scenes().DontDestroyOnLoad(node); })
      .Property("tag", [](Node& n) { return n.tag(); }, [](Node& n, const std::string& t) { n.SetTag(t); })
      .Property("layer", [](Node& n) { return n.layer(); }, [](Node& n, int layer) { n.SetLayer(layer); })
      .ReadOnly("activeSelf", [](Node& n) { return n.activeSelf(); })
      .ReadOnly("activeInHierarchy", [](Node& n) { return n.activeInHierarchy(); })
      .ReadOnly("transform", [](Node& n) { return n.transform(); })
      .ReadOnly("scene", [](Node& n) { return n.scene() ? n.scene()->name() : std::string(); })
      .Method("SetActive", [](Node& n, bool active) { n.SetActive(active); })
      .Method("GetComponent", [](Node& n, const std::string& type) -> Component* {
        // Components are tried in the node's own order and the first match wins. The name has to
        // equal the one the registry holds for the component, and a component the registry does
        // not know is passed over.
        for (auto& c : n.components()) {
          const auto* info = kiln::ComponentRegistry::Instance().Find(*c);
          // A component already marked for destruction counts as gone, although it is still in the
          // list: with one dying and one live component of the same name, the script gets the live
          // one.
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

  // Writing parent and calling SetParent with one argument do the same thing and leave
  // worldPositionStays to the engine's default; the two-argument form lets the script choose.
  // GetChild passes its index on unchanged, with no shift from Lua's habit of counting from 1.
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
  // This and the other empty structs below are tags: LuaBind::Class wants a type, but these script
  // classes have static members alone, so no object of the tag type is ever created.
  struct Time {};
  // The values are read from the engine at each access, so a script that keeps one in a local
  // keeps the value of that moment. The frame count is cast to double for Lua; timeScale and
  // targetFrameRate are the two that scripts may write.
  LuaBind::Class<Time>(L, "kiln.Time")
      .StaticReadOnly("time", [] { return RunningEngine().time().time(); })
      .StaticReadOnly("deltaTime", [] { return RunningEngine().time().deltaTime(); })
      .StaticReadOnly("unscaledTime", [] { return RunningEngine().time().unscaledTime(); })
      .StaticReadOnly("unscaledDeltaTime", [] { return RunningEngine().time().unscaledDeltaTime(); })
      .StaticReadOnly("realtimeSinceStartup", [] { return RunningEngine().time().realtimeSinceStartup(); })
      .StaticReadOnly("frameCount", [] { return static_cast<double>(RunningEngine().time().frameCount()); })
      .StaticReadOnly("fixedDeltaTime", [] { return RunningEngine().time().fixedDeltaTime(); })
      .StaticProperty("timeScale", [] { return RunningEngine().time().timeScale(); },
                      [](double s) { RunningEngine().time().SetTimeScale(s); })
      .StaticProperty("targetFrameRate", [] { return RunningEngine().time().targetFrameRate(); },
                      [](int fps) { RunningEngine().time().SetTargetFrameRate(fps); });

  struct Input {};
  // Keys go by name and mouse buttons by number, both handed to the engine as the script wrote
  // them; no range or spelling is checked at this level.
  LuaBind::Class<Input>(L, "kiln.Input")
      .Static("GetKey", [](const std::string& key) { return RunningEngine().input().GetKey(key); })
      .Static("GetKeyDown", [](const std::string& key) { return RunningEngine().input().GetKeyDown(key); })
      .Static("GetKeyUp", [](const std::string& key) { return RunningEngine().input().GetKeyUp(key); })
      .Static("GetMouseButton", [](int button) { return RunningEngine().input().GetMouseButton(button); })
      .Static("GetMouseButtonDown", [](int button) { return RunningEngine().input().GetMouseButtonDown(button); })
      .Static("GetMouseButtonUp", [](int button) { return RunningEngine().input().GetMouseButtonUp(button); })
      .StaticReadOnly("touchCount", [] { return RunningEngine().input().touchCount(); });

  struct Screen {};
  // The orientation crosses as the integer value of the engine's enum, so scripts depend on those
  // numbers: reordering the enum would change what they compare against.
  LuaBind::Class<Screen>(L, "kiln.Screen")
      .StaticReadOnly("width", [] { return RunningEngine().screen().width(); })
      .StaticReadOnly("height", [] { return RunningEngine().screen().height(); })
      .StaticReadOnly("fullScreen", [] { return RunningEngine().screen().fullScreen(); })
      .StaticReadOnly("orientation", [] { return static_cast<int>(RunningEngine().screen().orientation()); })
      .StaticProperty("sleepTimeout", [] { return RunningEngine().screen().sleepTimeout(); },
                      [](int timeout) { RunningEngine().screen().SetSleepTimeout(timeout); });

  struct Application {};
  LuaBind::Class<Application>(L, "kiln.Application")
      .StaticReadOnly("dataPath", [] { return RunningEngine().application().dataPath(); })
      .StaticReadOnly("persistentDataPath", [] { return RunningEngine().application().persistentDataPath(); })
      .StaticReadOnly("temporaryCachePath", [] { return RunningEngine().application().temporaryCachePath(); })
      .StaticReadOnly("streamingAssetsPath", [] { return RunningEngine().application().streamingAssetsPath(); })
      .StaticReadOnly("platform", [] { return RunningEngine().application().platform(); })
      .StaticReadOnly("version", [] { return RunningEngine().application().version(); })
      .Static("Quit", [] { RunningEngine().Quit(); });

  struct SceneManager {};
  // LoadScene starts the asynchronous load and returns nothing, so the script gets no handle to
  // wait on and must not count on the new scene being active on its next line.
  LuaBind::Class<SceneManager>(L, "kiln.SceneManager")
      .Static("LoadScene", [](const std::string& name) { RunningEngine().scenes().LoadSceneAsync(name); })
      .StaticReadOnly("activeSceneName", [] {
        // There may be no active scene; scripts then read an empty name instead of having the null
        // pointer followed.
        kiln::Scene* scene = RunningEngine().scenes().GetActiveScene();
        return scene ? scene->name() : std::string();
      });
}
// Returns the decoded audio description by value, so the callers below can read a field without a
// null test. Each property read asks ClipAudio again.
kiln::AudioData Audio(const kiln::EncodedAsset& asset) {
  const kiln::AudioData* audio = kiln::ClipAudio(&asset);
  return audio ? *audio : kiln::AudioData{};
}

}  // namespace

// What asset loads hand out: text as Lua strings (bytes unchanged), other kinds as their stored bytes.
void BindAssets(lua_State* L) {
  // Both names return the same bytes; text does no decoding or conversion of its own.
  LuaBind::Class<kiln::TextAsset>(L, "kiln.TextAsset")
      .Base<kiln::Object>()
      .ReadOnly("text", [](kiln::TextAsset& a) { return a.bytes(); })
      .ReadOnly("bytes", [](kiln::TextAsset& a) { return a.bytes(); });
  // One class serves the asset kinds that are kept encoded, and type tells a script which kind it
  // holds. LoadAudioData reports whether ClipAudio yields data, which separates a clip from an
  // asset whose audio properties merely read as defaults.
  LuaBind::Class<kiln::EncodedAsset>(L, "kiln.EncodedAsset")
      .Base<kiln::Object>()
      .ReadOnly("type", [](kiln::EncodedAsset& a) { return std::string(a.typeName()); })
      .ReadOnly("sourcePath", [](kiln::EncodedAsset& a) { return a.sourcePath(); })
      .ReadOnly("bytes", [](kiln::EncodedAsset& a) { return a.bytes(); })
      // Audio clips: their decoded shape; 0 for an asset that is no audio.
      .ReadOnly("length", [](kiln::EncodedAsset& a) { return Audio(a).length(); })
      .ReadOnly("channels", [](kiln::EncodedAsset& a) { return Audio(a).channels; })
      .ReadOnly("frequency", [](kiln::EncodedAsset& a) { return Audio(a).frequency; })
      .ReadOnly("samples", [](kiln::EncodedAsset& a) { return Audio(a).samples; })
      .Method("LoadAudioData", [](kiln::EncodedAsset& a) { return kiln::ClipAudio(&a) != nullptr; });
}

void BindEngineClasses(lua_State* L) {
  BindNodes(L);
  BindAssets(L);
  BindPlatform(L);
}

}  // namespace Corvid
