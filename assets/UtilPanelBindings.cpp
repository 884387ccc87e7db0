/*
 * Adds AddGameObject to the script class Util in two forms: one resolves a path below the hall's
 * UI root, the other takes an engine object.
 */
#include <string>

#include "assets/PanelBindings.h"
#include "assets/PanelManager.h"
#include "base/Debug.h"
#include "engine/Node.h"
#include "engine/ui/Root.h"
#include "script/lua/LuaBind.h"
#include "util/Util.h"

namespace Corvid {

namespace {

// Null when there is no panel manager, no UI root or no node at the path; the binding below
// answers all three with an error line and -1.
kiln::Node* BelowUiRoot(const std::string& path) {
  PanelManager* panels = PanelManager::Instance();
  kiln::ui::Root* root = panels ? panels->mRoot() : nullptr;
  return root ? root->node()->FindChild(path) : nullptr;
}

}  // namespace

void BindUtilPanelClasses(lua_State* L) {
  // The members join the class table Util's own binder made.
  LuaBind::Class<Util>(L, "Corvid.Util")
      .Static("AddGameObject",
              [](const std::string& path) {
                kiln::Node* node = BelowUiRoot(path);
                if (!node) {
                  Debug::LogError("path not exist " + path);
                  return -1;
                }
                return Util::AddGameObject(node);
              },
              [](kiln::Object* obj) { return Util::AddGameObject(Util::NodeOf(obj)); });
}

}  // namespace Corvid
