/*
 * Binds the Asset and BundledAsset classes for Lua and translates between script values and engine
 * types. Type names from scripts pass through TypeOf on their way in, and a script's creator
 * function is wrapped so that it receives the type as a name again. Completion callbacks, a list
 * in C++, appear to scripts as one function.
 */
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/ProcessState.h"
#include "base/ScriptError.h"
#include "engine/AssetType.h"
#include "script/lua/LuaBind.h"
#include "strata/Asset.h"
#include "strata/BundledAsset.h"
#include "strata/StrataBindings.h"

namespace Strata {

namespace {

// Scripts name types as the engine does ("TextAsset", "Sprite"); nil or "" is whatever the file is.
kiln::AssetType TypeOf(const std::optional<std::string>& name) {
  if (!name || name->empty()) return kiln::AssetType::Any;
  // A misspelt name raises a script error instead of quietly loading as Any.
  if (auto type = kiln::AssetTypeFromName(*name)) return *type;
  throw Corvid::ScriptError("unknown asset type '" + *name + "'");
}

using ScriptCreator = std::function<std::shared_ptr<Asset>(const std::string& path, const std::string& type)>;
// Holds the function as the script gave it. Asset::Creator only has the wrapper, which takes an
// engine type, so the getter of "Creator" could not return the script's form from there.
ScriptCreator& ScriptAssetCreator() {
  static ScriptCreator creator;
  return creator;
}
// A script function: it must not outlive the script state of its engine.
[[maybe_unused]] const bool g_reset = Corvid::ProcessState::OnEngineShutdown([] { ScriptAssetCreator() = {}; });

using ScriptCallback = std::function<void(const std::shared_ptr<Asset>&)>;

// Shared by the three script overloads; the shorter ones pass an absent type and an empty
// callback. TypeOf runs before the load is requested, so an unknown type starts nothing.
std::shared_ptr<Asset> LoadAsync(const std::string& path, const std::optional<std::string>& type,
                                 ScriptCallback completed) {
  return Asset::LoadAsync(path, TypeOf(type), std::move(completed));
}

}  // namespace

void BindAssetClasses(lua_State* L) {
  LuaBind::Class<Asset>(L, "Strata.Asset")
      .Base<Loadable>()
      .Constructor<>()
      .Static("LoadAsync", [](const std::string& path) { return LoadAsync(path, {}, {}); },
              [](const std::string& path, const std::optional<std::string>& type) { return LoadAsync(path, type, {}); },
              [](const std::string& path, const std::optional<std::string>& type, ScriptCallback completed) {
                return LoadAsync(path, type, std::move(completed));
              })
      .Static("Load", [](const std::string& path) { return Asset::Load(path, kiln::AssetType::Any); },
              [](const std::string& path, const std::optional<std::string>& type) { return Asset::Load(path, TypeOf(type)); })
      .StaticReadOnly("Cache", [] { return Asset::Cache(); })
      .StaticProperty(
          "Creator", [] { return ScriptAssetCreator(); },
          [](ScriptCreator creator) {
            ScriptAssetCreator() = creator;
            // Nil arrives as an empty function. It must become an empty factory: a wrapper around
            // it would count as set and throw when called.
            Asset::Creator = !creator ? Asset::Factory()
                                      : [creator](const std::string& path, kiln::AssetType type) {
                                          return creator(path, std::string(kiln::AssetTypeName(type)));
                                        };
          })
      .ReadOnly("asset", [](Asset& a) { return a.asset.get(); })
      // Assigning replaces every callback; nil clears them.
      .Property(
          "completed",
          [](Asset& a) -> ScriptCallback {
            // Nil rather than a function that does nothing, so a script can test whether a
            // callback is set.
            if (a.completed.empty()) return nullptr;
            // Captures a copy of the list, so the function stays usable after the asset's own list
            // changes. With two callbacks queued the script gets one function that runs both in
            // order; a script that wants to add its own can call the old function from the new
            // one, and the list then holds one entry.
            return [callbacks = a.completed](const std::shared_ptr<Asset>& asset) {
              for (const auto& callback : callbacks) callback(asset);
            };
          },
          [](Asset& a, ScriptCallback callback) {
            a.completed.clear();
            if (callback) a.completed.push_back(std::move(callback));
          })
      // An enumerator that a script coroutine can wait on: not finished while MoveNext is true.
      .Method("MoveNext", [](Asset& a) { return !a.isDone(); })
      .Method("Reset", [](Asset&) {})
      .ReadOnly("Current", [](Asset&) { return nullptr; })
      .ReadOnly("Task", [](Asset& a) { return std::static_pointer_cast<Asset>(a.shared_from_this()); });

  LuaBind::Class<BundledAsset>(L, "Strata.BundledAsset")
      .Base<Asset>()
      .Constructor<>()
      .Method("LoadImmediate", &BundledAsset::LoadImmediate);
}

}  // namespace Strata
