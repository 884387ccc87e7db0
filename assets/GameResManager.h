#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Base.h"
#include "engine/AssetType.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "script/lua/Function.h"
#include "script/lua/Table.h"

namespace Strata {
class Asset;
}

namespace kiln {
class Node;
class TextAsset;
namespace ui {
class Texture;
}
}  // namespace kiln

namespace Corvid {

// Loads assets for the game's screens and gives each loaded asset's reference to the panel open at the
// time (through the panel manager), so that closing the panel gives the references back; creates nodes from
// node templates.
class GameResManager : public Base {
 public:
  using AssetHandle = std::shared_ptr<Strata::Asset>;

  kiln::Handle<kiln::Node> GameUiParent, GameEffectParent;
  // Bundle addresses this facade has used.
  std::vector<std::string> loadedResList;

  // The first one placed in the loaded scenes, kept until it is destroyed.
  static GameResManager* Instance();

  // A loaded asset's handle, or none ("资源没找到" logged when nothing was loaded).
  AssetHandle LoadAsset(const std::string& path, kiln::AssetType type);
  kiln::Object* LoadGameObject(const std::string& path) { return Loaded(path, kiln::AssetType::NodeTemplate); }
  kiln::Object* LoadTexture(const std::string& path) { return Loaded(path, kiln::AssetType::Texture); }
  kiln::Object* LoadSpite(const std::string& path) { return Loaded(path, kiln::AssetType::Sprite); }
  kiln::TextAsset* LoadAsyncTxt(const std::string& path);
  // The texture "Assets/AssetBundle/" + path + ".png" as the widget's main texture, when it loads.
  void SetTexture(const std::string& path, kiln::ui::Texture* widget);

  // Asynchronous: f hears the loaded object; it is not called when nothing loads.
  void LoadAsync(const std::string& path, kiln::AssetType type, LuaBind::Function f);

  void CreateGameObject(const std::string& name, kiln::Node* parent, LuaBind::Function f, bool behaviour,
                        LuaBind::Table table);
  kiln::Node* SyncCreateGameObject(const std::string& name, kiln::Node* parent, bool behaviour, LuaBind::Table table);

  // The game's room picture from its bundle as the widget's main texture, in a frame task.
  void CreateTexture(int gameID, kiln::ui::Texture* widget);
  void SetGameParents(kiln::Node* gameui, kiln::Node* effect);
  void AddGameResURL(const std::string& address) { loadedResList.push_back(address); }
  // Deletes every bundle of loadedResList from the bundle cache, in order, and starts an empty list.
  void UnLoadAllGameRes();

  // The part after the last "/", cut at its first ".".
  static std::string GetFileName(std::string_view path);

 private:
  kiln::Object* Loaded(const std::string& path, kiln::AssetType type);
  kiln::Task CreateTextureTask(int gameID, kiln::Handle<kiln::ui::Texture> widget);
  kiln::Task CreateGameObjectTask(std::string name, kiln::Handle<kiln::Node> parent, LuaBind::Function f,
                                  bool behaviour, LuaBind::Table table);
};

}  // namespace Corvid
