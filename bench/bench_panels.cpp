// Opening and closing a panel of 200 widgets from a bundle that is already loaded, as a hall's scripts do it:
// `OnChangePanel` from Lua, frames until the panel is current, `CloseCurrentPanel`, one frame for the node to
// go. The engine runs on the virtual clock, so frames cost their work and no sleep. The baseline does the
// engine's part of the same work over the same frames: copies the same template under the same parent and
// destroys it. Memory: the process's resident set, the script heap and the versioning package's counts after
// the first cycle and after all of them.
//
//   bench_panels [--cycles N]      (default 1000)
#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/AppFacade.h"
#include "app/ShellRegistration.h"
#include "assets/LuaBehaviour.h"
#include "assets/PanelManager.h"
#include "base/ManagerName.h"
#include "bench/BenchReport.h"
#include "bench/ProcessMemory.h"
#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "engine/NodeCopy.h"
#include "script/LuaManager.h"
#include "script/TextAssetSource.h"
#include "strata/Asset.h"
#include "strata/InitializeVersions.h"
#include "strata/Versions.h"
#include "tools/pack/Pack.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidgets = 200;
constexpr const char* kPanel = "Assets/AssetBundle/UI/Big.prefab";

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so the file is flushed and closed before the function returns.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Rows of a label and a button each, as list panels are.
std::string PanelTemplate() {
  // The loop makes kWidgets / 2 = 100 rows of two widgets each; with the row nodes and the root
  // that is 1 + 100 + 200 = 301 nodes.
  std::string out = R"({"name": "Big", "children": [)";
  for (int i = 0; i < kWidgets / 2; ++i) {
    // The comma goes before every row but the first, which keeps the JSON array free of a trailing
    // one.
    if (i) out += ",";
    out += R"({"name": "Row)" + std::to_string(i) + R"(", "children": [)" +
           R"({"name": "Text", "components": [{"type": "kiln.ui.Label", "fields": {"text": "row )" +
           std::to_string(i) + R"("}}]},)" +
           R"({"name": "Go", "components": [{"type": "kiln.ui.Button"}]}]})";
  }
  return out + "]}";
}

// Serves the two texts the script start needs without any file: the list naming Main.lua, and
// Main.lua itself under lua_64 with .txt appended. Any other path yields nullopt.
class ScriptsInMemory : public Corvid::TextAssetSource {
 public:
  std::optional<std::string> LoadText(std::string_view path) override {
    if (path == "Assets/AssetBundle/lua/luapath.txt") return R"(["Main.lua"])";
    if (path == "Assets/AssetBundle/lua/lua_64/Main.lua.txt") return "function Main() end";
    return std::nullopt;
  }
};

struct Memory {
  long rssKb;
  double luaKb;
  size_t cachedAssets;
};

// Builds the content, the engine and the managers in the order they depend on each other. The raw
// pointers are borrowed: nothing here deletes them, and they must not be used once the engine is
// reset.
struct Shell {
  fs::path dir = fs::temp_directory_path() / ("corvid-bench-panels-" + std::to_string(getpid()));
  std::unique_ptr<kiln::Engine> engine;
  Corvid::LuaManager* lua = nullptr;
  Corvid::PanelManager* panels = nullptr;
  kiln::Node* guiOne = nullptr;

  Shell() {
    // The process id keeps parallel runs apart; a folder left by an earlier process with the same
    // id is cleared here.
    fs::remove_all(dir);
    Write(dir / "project" / kPanel, PanelTemplate());
    // One packaged bundle takes everything below Assets/AssetBundle/UI, which is where kPanel
    // lies.
    Write(dir / "groups.json", R"({"version": "1.0.0", "manifests": [{"name": "hall", "version": 1, "packaged": true,
      "bundles": [{"name": "panels", "assets": ["Assets/AssetBundle/UI/**"]}]}]})");
    const std::string packed =
        Corvid::Pack::PackContent({.assets = dir / "project", .groups = dir / "groups.json", .out = dir / "out"});
    if (!packed.empty()) Fail("pack: " + packed);
    fs::copy(dir / "out/app", dir / "app", fs::copy_options::recursive);
    Write(dir / "app/app.json",
          R"({"name": "p", "version": "1.0.0", "versionCode": 1, "platform": "Android", "scenes": ["Main"]})");
    Write(dir / "app/Scenes/Main.kiln", R"({"name": "Main", "nodes": [{"name": "MainRoot"}]})");

    kiln::LogOutput::Instance().SetConsoleEnabled(false);
    // Assets are addressed by their bare file name: "Assets/AssetBundle/UI/Big.prefab" becomes
    // "Big", the name that both Asset::Load and OnChangePanel use below. It is set before the
    // manifests are initialised.
    Strata::Versions::customLoadPath = [](const std::string& path) { return fs::path(path).stem().string(); };
    Corvid::TextAssetSource::SetCurrent(std::make_unique<ScriptsInMemory>());
    Corvid::RegisterShell();
    kiln::EngineOptions options{.clock = kiln::ClockKind::Virtual};
    options.content = dir / "app";
    options.persistentData = dir / "data";
    options.cache = dir / "cache";
    engine = std::make_unique<kiln::Engine>(options);
    auto initialize = Strata::Versions::InitializeAsync();
    // Initialisation advances with the engine's frames, so they are run here by hand; the cap of
    // 1000 turns a hang into an error.
    for (int i = 0; i < 1000 && !initialize->isDone(); ++i) engine->RunFrame();
    if (!initialize->isDone() || !initialize->error.empty()) Fail("the manifests did not initialise");

    guiOne = kiln::Node::Create("GuiOne");
    guiOne->SetTag("GuiOne");
    kiln::Node::Create("GuiTwo")->SetTag("GuiTwo");
    kiln::Node* host = kiln::Node::Create("GameManager");
    lua = host->AddComponent<Corvid::LuaManager>();
    if (!lua->InitStart()) Fail("the scripts did not start: " + lua->startError());
    Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, lua);
    panels = host->AddComponent<Corvid::PanelManager>();
    // Defines the globals a cycle relies on: Big with empty callbacks, so that script work adds
    // next to nothing to the timing, and panelTable, which PanelCycle passes on.
    if (luaL_dostring(lua->state()->L(), "Big = {Awake = function() end, OnDestroy = function() end} panelTable = {}"))
      Fail("the panel's script did not run");
  }
  ~Shell() {
    // The engine goes first, since its content, data and cache folders all lie inside the
    // directory removed next.
    engine.reset();
    fs::remove_all(dir);
  }

  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "bench_panels: %s\n", why.c_str());
    std::exit(1);
  }

  // Returns the frames it took.
  int PanelCycle() {
    lua_State* L = lua->state()->L();
    // This only requests the panel; the loop below runs frames until CurrentPanel is set.
    if (luaL_dostring(L, "Corvid.PanelManager.Instance:OnChangePanel('Big', false, false, nil, panelTable)"))
      Fail(lua_tostring(L, -1));
    int frames = 0;
    while (!panels->CurrentPanel()) {
      engine->RunFrame();
      if (++frames > 100) Fail("the panel did not open");
    }
    panels->CloseCurrentPanel();
    engine->RunFrame();
    // Counts the closing frame too: a panel that is current after 2 frames gives 3.
    return frames + 1;
  }

  // Runs exactly as many frames as the panel cycle it is compared with: for frames = 3, two with
  // the copy alive and one after Destroy.
  void CopyCycle(const kiln::EncodedAsset& nodeTemplate, int frames) {
    kiln::Node* copy = kiln::Instantiate(nodeTemplate, guiOne);
    for (int i = 1; i < frames; ++i) engine->RunFrame();
    kiln::Destroy(copy);
    engine->RunFrame();
  }

  Memory Measure() const {
    lua_State* L = lua->state()->L();
    // A full collection first, so that the heap figure shows what is still reachable and not
    // garbage awaiting collection.
    lua_gc(L, LUA_GCCOLLECT, 0);
    // LUA_GCCOUNT gives whole kilobytes and LUA_GCCOUNTB the remaining bytes: 2048 and 512 make
    // 2048.5.
    return {ProcessStatusKb("VmRSS"), lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0,
            Strata::Asset::Cache().size()};
  }
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int cycles = 1000;
  // Stopping at i + 1 < argc guarantees that a value follows the option. At least 2 cycles are
  // needed because the averages divide by cycles - 1; text that is no number reads as 0 and so
  // becomes 2.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--cycles") == 0) cycles = std::max(2, std::atoi(argv[i + 1]));

  Shell shell;
  // The bundle stays loaded across cycles: a handle held here keeps the template's bundle in use.
  auto keep = Strata::Asset::Load("Big", kiln::AssetType::NodeTemplate);
  if (!keep || !keep->Get<kiln::EncodedAsset>()) Shell::Fail("the panel's template did not load");

  // The first cycle stays outside the timing. It supplies the frame count for CopyCycle and the
  // memory baseline.
  const int frames = shell.PanelCycle();
  const Memory first = shell.Measure();
  // Taken with the panel closed, so this count is what the last figure should show again.
  const int referencesAfterFirst = keep->refer.count;
  // Allocators and caches settle over the first cycles: a tenth of the run in, growth must have stopped.
  const int settled = std::max(1, cycles / 10);
  std::optional<Memory> warm;
  auto start = std::chrono::steady_clock::now();
  // Time spent in the measurement halfway, including its full collection, is subtracted from the
  // panel time.
  std::chrono::steady_clock::duration measuring{};
  for (int i = 1; i < cycles; ++i) {
    shell.PanelCycle();
    // With 1000 cycles this is after cycle 100 of the loop; with 5, where 5 / 10 is 0, after the
    // first.
    if (i == settled) {
      const auto before = std::chrono::steady_clock::now();
      warm = shell.Measure();
      measuring = std::chrono::steady_clock::now() - before;
    }
  }
  // The loop ran cycles - 1 times, 999 by default, as the first cycle came before the clock
  // started.
  const double panelSeconds = Seconds(std::chrono::steady_clock::now() - start - measuring) / (cycles - 1);
  const Memory last = shell.Measure();
  if (!warm) warm = last;

  start = std::chrono::steady_clock::now();
  // The template comes from the handle held above, so no load is part of the copy time.
  for (int i = 1; i < cycles; ++i) shell.CopyCycle(*keep->Get<kiln::EncodedAsset>(), frames);
  const double copySeconds = Seconds(std::chrono::steady_clock::now() - start) / (cycles - 1);

  std::printf("%d cycles of %d frames, a panel of %d widgets\n", cycles, frames, kWidgets);
  PrintFigure("panel open+close (us)", panelSeconds * 1e6, "us");
  PrintFigure("copy+destroy of the same template, same frames (us)", copySeconds * 1e6, "us");
  PrintFigure("panel cycle / copy cycle", panelSeconds / copySeconds, "x", "report");
  PrintFigure("resident set growth after the first cycle (KB)", double(last.rssKb - first.rssKb), "KB",
              "nothing may grow");
  PrintFigure("resident set after the last cycle / after the first", double(last.rssKb) / first.rssKb, "x",
              "1.0x within noise");
  // Measured from the warm reading, so that growth while allocators settle does not count as a
  // leak.
  PrintFigure("resident set growth after cycle " + std::to_string(settled) + " (KB)", double(last.rssKb - warm->rssKb),
              "KB", "0 within a page or two");
  PrintFigure("script heap growth after the first cycle (KB)", last.luaKb - first.luaKb, "KB", "nothing may grow");
  PrintFigure("script heap growth after cycle " + std::to_string(settled) + " (KB)", last.luaKb - warm->luaKb, "KB",
              "0");
  // Both counts are converted before subtracting, because an unsigned difference would wrap if the
  // cache had shrunk.
  PrintFigure("cached assets growth", double(last.cachedAssets) - double(first.cachedAssets), "", "0");
  PrintFigure("template references held after the last close", double(keep->refer.count), "",
              std::to_string(referencesAfterFirst));
  return 0;
}
