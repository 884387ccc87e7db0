/*
 * Passes a node's life cycle and pointer events to Lua along two routes: a global function found
 * through the node's name, and a function in the bound table. Widget handlers are shared between
 * the buttons map and the hook on the widget. Removing one empties the shared handler, so the hook
 * stays in place but finds no function to call. Clicks, presses and scroll bars share that one map
 * and mostly the same keys, while drags live in their hooks alone. Asset references are counted
 * per asset and released together when the panel closes.
 */
#include "assets/LuaBehaviour.h"

#include <utility>

#include "base/Debug.h"
#include "base/ScriptError.h"
#include "engine/Node.h"
#include "engine/ui/ScrollBar.h"
#include "script/LuaManager.h"
#include "script/LuaState.h"
#include "strata/Asset.h"
#include "util/Util.h"

namespace Corvid {

namespace {

// Runs a widget hook's handler: nothing once it was released.
template <class... A>
void RunHandler(const ScriptHandler& handler, const kiln::Object* context, const A&... args) {
  // ScriptHandler::Release leaves the function empty, and this test is what makes a leftover hook
  // silent.
  if (!handler.function) return;
  if (handler.table)
    LuaState::LogFailure(handler.function.Call(handler.table, args...), context);
  else
    LuaState::LogFailure(handler.function.Call(args...), context);
}

// Answers whether the table is missing: "True" means no table is bound.
const char* Unbound(const LuaBind::Table& table) { return table ? "False" : "True"; }

}  // namespace

template <class... A>
void LuaBehaviour::CallByName(std::string_view function, const A&... args) {
  Corvid::LuaManager* lua = Corvid::LuaManager::Registered();
  if (!lua) return;
  try {
    // The node's name picks the global table, not PanelName: on a node named "Shop", "Start" calls
    // "Shop.Start". Renaming the node therefore changes which functions are reached.
    lua->CallFunction(node()->name() + "." + std::string(function), args...);
  } catch (const ScriptError& e) {
    Debug::LogException(e, node());
  }
}

template <class... A>
void LuaBehaviour::CallByKey(const char* key, const A&... args) {
  if (!m_luaTable) return;
  // Fetched for this call only, and released right after it.
  std::optional<LuaBind::Function> f = m_luaTable.Get<LuaBind::Function>(key);
  if (f) LuaState::LogFailure(f->Call(m_luaTable, args...), node());
}

// Runs the bound table's own function first, then the one of the same name in its "super" table.
// That one gets the super table as its first argument, not the bound table.
void LuaBehaviour::CallWithSuper(const char* key) {
  if (!m_luaTable) return;
  CallByKey(key);
  // The table may have been unbound by its own handler.
  if (!m_luaTable) return;
  std::optional<LuaBind::Table> super = m_luaTable.Get<LuaBind::Table>("super");
  if (!super) return;
  if (std::optional<LuaBind::Function> f = super->Get<LuaBind::Function>(key)) LuaState::LogFailure(f->Call(*super), node());
}

// Covers a component that goes away without OnDestroy; after OnDestroy the map is already empty
// and this does nothing.
LuaBehaviour::~LuaBehaviour() { ClearClick(); }

void LuaBehaviour::OnInit(LuaBind::Table table) { m_luaTable = std::move(table); }

void LuaBehaviour::OnInit(const AssetHandle& asset, const std::string& panelName, LuaBind::Table table) {
  PanelName = panelName;
  // Counts instead of just storing: an asset handed over twice has count 2 and is released twice
  // in OnClosePanel.
  if (asset) ++bundle[asset];
  Debug::LogWarning("OnInit---->>>" + node()->name() + " panelName:>" + panelName);
  m_luaTable = std::move(table);
}

void LuaBehaviour::AddAssets(const AssetHandle& asset, const std::string& /*path*/) {
  if (asset) ++bundle[asset];
}

void LuaBehaviour::OnClosePanel() {
  // Taken first: a release may run code that looks at this panel.
  auto held = std::exchange(bundle, {});
  for (auto& [asset, count] : held)
    for (int i = 0; i < count; ++i) asset->Release();
  // Comes last, once the references are back; the handlers are cleared later, in OnDestroy.
  kiln::Destroy(node());
}

// "Buy" under "Shop" gives "Shop_Buy", and a node without a parent gives "_Buy". Widgets with
// equal names under equally named parents share a key, and so share one record.
std::string LuaBehaviour::HandlerKey(const kiln::Node& node) {
  const kiln::Node* parent = node.parent();
  return (parent ? parent->name() : std::string()) + "_" + node.name();
}

// "Buy" with resetName "Row3" gives "Row3_Buy", which keeps equally named widgets in a list apart;
// with an empty resetName it is just "Buy".
std::string LuaBehaviour::HandlerKey_1(const kiln::Node& node, const std::string& resetName) {
  return resetName.empty() ? node.name() : resetName + "_" + node.name();
}

std::shared_ptr<ScriptHandler> LuaBehaviour::Record(const char* operation, const std::string& key,
                                                    LuaBind::Function f, LuaBind::Table table, bool replace) {
  auto it = buttons.find(key);
  if (it != buttons.end()) {
    // Thrown before anything changes, and before the caller sets its hook, so the earlier handler
    // goes on working.
    if (!replace) throw ScriptError(std::string(operation) + ": a handler is already recorded under the key " + key);
    // Dropping the map entry would not be enough, because the old hook still shares the handler
    // and would go on calling it.
    it->second->Release();
    buttons.erase(it);
  }
  auto handler = std::make_shared<ScriptHandler>(ScriptHandler{std::move(f), std::move(table)});
  buttons.emplace(key, handler);
  return handler;
}

void LuaBehaviour::Forget(std::string_view key) {
  auto it = buttons.find(key);
  if (it == buttons.end()) return;
  // Kept in a local so that the handler survives the erase and is released only when the map no
  // longer lists it.
  std::shared_ptr<ScriptHandler> handler = std::move(it->second);
  buttons.erase(it);
  handler->Release();
}

namespace {

void HookClick(kiln::Node& node, std::shared_ptr<ScriptHandler> handler) {
  // Assigned, not added: a new click hook takes the place of the node's previous one.
  kiln::ui::EventListener::Get(node).onClick = [handler = std::move(handler)](kiln::Node& clicked) {
    RunHandler(*handler, &clicked, &clicked);
  };
}

void HookPress(kiln::Node& node, std::shared_ptr<ScriptHandler> handler) {
  kiln::ui::EventListener::Get(node).onPress = [handler = std::move(handler)](kiln::Node& pressed, bool down) {
    RunHandler(*handler, &pressed, &pressed, down);
  };
}

}  // namespace

// The empty table makes the function receive the clicked node as its first argument, with no table
// before it.
void LuaBehaviour::AddClick(kiln::Node* node, LuaBind::Function f) { AddClick(node, std::move(f), LuaBind::Table()); }

void LuaBehaviour::AddClick(kiln::Node* node, LuaBind::Function f, LuaBind::Table table) {
  if (!node || !f) return;
  HookClick(*node, Record("AddClick", HandlerKey(*node), std::move(f), std::move(table), false));
}

void LuaBehaviour::SetClick(kiln::Node* node, LuaBind::Function f) { SetClick(node, std::move(f), LuaBind::Table()); }

void LuaBehaviour::SetClick(kiln::Node* node, LuaBind::Function f, LuaBind::Table table) {
  if (!node || !f) return;
  // Replaces whatever is recorded under the key, even a press handler. AddClick instead raises an
  // error there, so AddClick followed by AddPress on one node fails.
  HookClick(*node, Record("SetClick", HandlerKey(*node), std::move(f), std::move(table), true));
}

void LuaBehaviour::AddScrollBarClick(kiln::Node* node, LuaBind::Function f) {
  if (!node || !f) return;
  auto* bar = node->GetComponent<kiln::ui::ScrollBar>();
  if (!bar) return;
  std::shared_ptr<ScriptHandler> handler = Record("AddScrollBarClick", HandlerKey(*node), std::move(f), {}, true);
  // Change hooks add up on the bar, so an earlier one stays beside this one; it is silent because
  // Record has released its handler. The node is held by handle and tested on each change.
  bar->AddOnChange([handler, bar = kiln::Handle<kiln::Node>(node)] {
    if (bar) RunHandler(*handler, bar.get(), bar.get());
  });
}

void LuaBehaviour::AddClick_1(kiln::Node* node, LuaBind::Function f, LuaBind::Table table,
                              const std::string& resetName) {
  if (!node || !f) return;
  HookClick(*node, Record("AddClick_1", HandlerKey_1(*node, resetName), std::move(f), std::move(table), false));
}

void LuaBehaviour::AddPress(kiln::Node* node, LuaBind::Function f) { AddPress(node, std::move(f), LuaBind::Table()); }

void LuaBehaviour::AddPress(kiln::Node* node, LuaBind::Function f, LuaBind::Table table) {
  if (!node || !f) return;
  HookPress(*node, Record("AddPress", HandlerKey(*node), std::move(f), std::move(table), false));
}

void LuaBehaviour::AddDrag(kiln::Node* node, LuaBind::Function f) {
  if (!node || !f) return;
  // With no record under a key, RemoveClick and ClearClick do not reach this handler; it lasts as
  // long as the hook does.
  auto handler = std::make_shared<ScriptHandler>(ScriptHandler{std::move(f), {}});
  kiln::ui::EventListener::Get(*node).onDrag = [handler](kiln::Node& dragged, kiln::Vector2 delta) {
    RunHandler(*handler, &dragged, &dragged, delta.x, delta.y);
  };
}

// The table form hands over one component of the step only: x with a table, y without one.
void LuaBehaviour::AddDrag(kiln::Node* node, LuaBind::Function f, LuaBind::Table table) {
  if (!node || !f) return;
  auto handler = std::make_shared<ScriptHandler>(ScriptHandler{std::move(f), std::move(table)});
  kiln::ui::EventListener::Get(*node).onDrag = [handler](kiln::Node& dragged, kiln::Vector2 delta) {
    // For a step of (5, -2) the function gets 5 when called on a table and -2 when called without
    // one.
    if (handler->table)
      RunHandler(*handler, &dragged, &dragged, delta.x);
    else
      RunHandler(*handler, &dragged, &dragged, delta.y);
  };
}

void LuaBehaviour::AddDragEnd(kiln::Node* node, LuaBind::Function f) {
  AddDragEnd(node, std::move(f), LuaBind::Table());
}

void LuaBehaviour::AddDragEnd(kiln::Node* node, LuaBind::Function f, LuaBind::Table table) {
  if (!node || !f) return;
  auto handler = std::make_shared<ScriptHandler>(ScriptHandler{std::move(f), std::move(table)});
  kiln::ui::EventListener::Get(*node).onDragEnd = [handler](kiln::Node& dragged) {
    RunHandler(*handler, &dragged, &dragged);
  };
}

void LuaBehaviour::RemoveClick(kiln::Node* node) {
  // The key is built from the names as they are now. If the node or its parent was renamed or
  // moved since the handler was added, nothing is found and the handler stays.
  if (node) Forget(HandlerKey(*node));
}

void LuaBehaviour::RemoveClick_1(kiln::Node* node, const std::string& resetName) {
  if (node) Forget(HandlerKey_1(*node, resetName));
}

void LuaBehaviour::ResetClick(kiln::Node* node, LuaBind::Function f, LuaBind::Table table,
                              const std::string& resetName) {
  // Must come first, since AddClick_1 raises an error for a recorded key. With an empty function
  // the removal still happens and nothing is added.
  RemoveClick_1(node, resetName);
  AddClick_1(node, std::move(f), std::move(table), resetName);
}

void LuaBehaviour::RemovePress(kiln::Node* node) { RemoveClick(node); }

// Drags are never recorded: what goes is a click or press handler under the same key.
void LuaBehaviour::RemoveDrag(kiln::Node* node) { RemoveClick(node); }

void LuaBehaviour::ClearClick() {
  // The map is emptied before the releases, so code run by a release finds no half-cleared
  // records.
  auto recorded = std::exchange(buttons, {});
  for (auto& [key, handler] : recorded) handler->Release();
}

void LuaBehaviour::LogNotification(std::string_view what) const {
  Debug::Log("++++++++++++++++++ LuaBehaviour " + std::string(what) + " +++++++++++++++ " + node()->name() + " " +
             Unbound(m_luaTable));
}

void LuaBehaviour::OnClick() {
  // An empty PanelName turns off the call by node name and its log line; the bound table is called
  // in either case.
  if (!PanelName.empty()) {
    LogNotification("OnClick");
    CallByName("OnClick");
  }
  CallByKey("OnClick");
}

void LuaBehaviour::OnClickEvent(kiln::Node* clicked) {
  if (!PanelName.empty()) {
    LogNotification("OnClickEvent");
    CallByName("OnClick", clicked);
  }
  // The table's function gets this component's own node, while the named function above gets the
  // node that was clicked.
  CallByKey("OnClick", node());
}

void LuaBehaviour::OnPress(bool pressed) {
  if (!PanelName.empty()) {
    LogNotification("OnPress");
    CallByName("OnPress", pressed);
  }
  // Only the named function learns whether this was a press or a release; the table's function is
  // called without the flag.
  CallByKey("OnPress");
}

void LuaBehaviour::OnPressEvent(kiln::Node* pressed) {
  if (!PanelName.empty()) {
    LogNotification("OnPressEvent");
    CallByName("OnPress", pressed);
  }
  CallByKey("OnPress", node());
}

void LuaBehaviour::Awake() {
  LogNotification("Awake");
  // Unlike Start, this does not depend on PanelName. The call by key does nothing while no table
  // is bound.
  CallByName("Awake", node());
  CallByKey("Awake", node());
}

void LuaBehaviour::Start() {
  if (!PanelName.empty()) {
    LogNotification("Start");
    CallByName("Start");
  }
  // Passes the component itself after the table, where Awake passes the node.
  CallByKey("Start", this);
}

void LuaBehaviour::Update() { CallWithSuper("Update"); }

void LuaBehaviour::FixedUpdate() { CallWithSuper("FixedUpdate"); }

void LuaBehaviour::OnDestroy() {
  CallByName("OnDestroy", node());
  // Both script calls run before ClearClick, so the scripts' closing code still finds its handlers
  // recorded.
  CallByKey("OnDestroy", this);
  ClearClick();
  Util::ClearMemory();
  Debug::Log("~" + node()->name() + " was destroy!");
}

}  // namespace Corvid
