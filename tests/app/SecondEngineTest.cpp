/*
 * Starts the shell twice in one process, each time on a new engine, and requires the second start
 * to leave the same log lines, nodes and managers as the first. StartOnce performs a start and
 * reduces it to plain strings, which stay valid after its engine is gone. RecordNode flattens the
 * node trees for it, and WithoutTime removes the part of a log line that differs between runs.
 * Both starts use the same app and data folders, so the second one meets whatever the first has
 * written there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/AppFacade.h"
#include "base/ManagerName.h"
#include "app/ShellRegistration.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

// What one start did, as far as the next engine of the process could be told apart from it.
struct StartRecord {
  std::vector<std::string> lines;  // without the time stamp
  std::vector<std::string> nodes;  // every node of the loaded scenes, as path/name=components
  std::vector<std::string> managers;

  bool operator==(const StartRecord&) const = default;
};

std::string WithoutTime(const std::string& line) {
  // "[2024-01-02 03:04:05][Log]text": the first bracket is the time.
  if (line.size() > 21 && line[0] == '[' && line[20] == ']') return line.substr(21);
  return line;
}

// Adds the node before its children, so the order of siblings counts in the comparison too. A root
// "Init" of the scene "Opening" gives an entry starting "Opening/Init=", and its children get
// "Opening/Init" as their parent.
void RecordNode(kiln::Node& node, const std::string& parent, std::vector<std::string>& into) {
  std::string entry = parent + "/" + node.name() + "=";
  for (const auto& c : node.components())
    if (const auto* type = kiln::ComponentRegistry::Instance().Find(*c)) entry += type->name + ",";
  into.push_back(entry);
  for (const auto& child : node.children()) RecordNode(*child, parent + "/" + node.name(), into);
}

// The shell's start as the command line runs it: the opening scene's GameInit, the host node, the start-up
// command with every manager, and the scripts started by the game manager.
StartRecord StartOnce(const std::filesystem::path& app, const std::filesystem::path& data) {
  // Declared outside the block below so that it outlives the engine: what is logged while the
  // engine shuts down is part of the record.
  LogCapture log;
  StartRecord record;
  {
    Corvid::RegisterShell();
    MapSource& scripts = InstallMapSource();
    scripts.Set("Main.lua", R"(function Main() Corvid.Util.Log("fx: main") end)");
    scripts.Set("Logic/HallManager.lua",
                R"(HallManager = {} function HallManager.OnInitOK() Corvid.Util.Log("fx: init ok") end)");
    for (const char* module : {"Logic/NetZServer.lua", "Logic/NetGServer.lua", "Logic/NetFServer.lua"})
      scripts.Set(module, "");
    auto options = VirtualClock(30, app);
    options.persistentData = data;
    kiln::Engine engine(options);
    engine.scenes().LoadScene("Opening");
    engine.RunFrame();
    Corvid::AppFacade::Instance().StartUp();
    // A fixed number of frames, eleven with the one above, so both records are taken at the same
    // point of the start.
    for (int i = 0; i < 10; ++i) engine.RunFrame();

    for (auto& scene : engine.loadedScenes())
      for (const auto& root : scene->roots()) RecordNode(*root, scene->name(), record.nodes);
    auto& facade = Corvid::AppFacade::Instance();
    // A name is recorded only if the facade has an object for it, so a missing manager shortens
    // the list.
    for (const char* name : {Corvid::ManagerName::Lua, Corvid::ManagerName::Panel, Corvid::ManagerName::Timer,
                             Corvid::ManagerName::Resource, Corvid::ManagerName::Thread,
                             Corvid::ManagerName::ObjectPool, Corvid::ManagerName::Game})
      if (facade.GetManager<kiln::Object>(name)) record.managers.push_back(name);
  }
  for (const auto& m : log.messages()) record.lines.push_back(WithoutTime(m.text));
  return record;
}

TEST(SecondEngine, StartsExactlyAsTheFirstDid) {
  TempDir dir;
  WriteFile(dir / "app/app.json", R"({"name": "p", "version": "1.0.2", "versionCode": 3, "platform": "Android",
    "scenes": ["Opening"]})");
  WriteFile(dir / "app/Scenes/Opening.kiln",
            R"({"name": "Opening", "nodes": [{"name": "Init", "components": [{"type": "Corvid.GameInit"}]}]})");
  const StartRecord first = StartOnce(dir / "app", dir / "data");
  // Without this check and the next, two starts that failed in the same way would compare as
  // equal.
  ASSERT_EQ(first.managers.size(), 7u);
  ASSERT_NE(std::find(first.lines.begin(), first.lines.end(), "[Log]fx: init ok"), first.lines.end())
      << testing::PrintToString(first.lines);

  const StartRecord second = StartOnce(dir / "app", dir / "data");
  EXPECT_EQ(second.lines, first.lines);
  EXPECT_EQ(second.nodes, first.nodes);
  EXPECT_EQ(second.managers, first.managers);
}

}  // namespace
}  // namespace corvid::test
