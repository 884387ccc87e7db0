#include "tools/corvid/DemoCommand.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/AppConst.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/TerminalKeys.h"
#include "engine/ui/Label.h"
#include "services/Debug.h"
#include "tools/corvid/RunCommand.h"
#include "tools/gameserver/GameServer.h"
#include "tools/pack/Pack.h"
#include "tools/updateserver/UpdateServer.h"

namespace fs = std::filesystem;

namespace Corvid::Tools {

namespace {

// The demo's configuration (Assets/Config/config.xml) and start-up scene name this port for its update server.
constexpr uint16_t kUpdatePort = 28733;
constexpr const char* kBox = "Canvas/SystemBox";
constexpr const char* kConfirm = "Canvas/SystemBox/Confirm";

// The packaged content is made from the demo's sources when a checkout lacks it.
bool EnsureContent(const fs::path& content, std::string& error) {
  if (fs::exists(content / "StreamingAssets/Bundles/hall")) return true;
  const fs::path source = content.parent_path() / "demo-source";
  const fs::path out = content / ".pack";
  error = Pack::PackContent({.assets = source / "assets", .groups = source / "groups.json", .out = out,
                             .scripts = source / "scripts"});
  if (!error.empty()) return false;
  std::error_code ec;
  fs::copy(out / "app", content, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::copy(out / "server", content / "server", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  fs::remove_all(out);
  if (ec) error = "cannot put the packed content in place: " + ec.message();
  return !ec;
}

// Without a keyboard nobody can answer the loading scene's question: the demo says yes itself.
void AnswerYes(kiln::Engine& engine) {
  kiln::Node* confirm = engine.Find(kConfirm);
  if (!confirm) return;
  kiln::Node* box = engine.Find(kBox);
  const auto* text = box ? box->FindChild("Content") : nullptr;
  const auto* label = text ? text->GetComponent<kiln::ui::Label>() : nullptr;
  Debug::Log("demo: answering yes to \"" + (label ? label->text : std::string()) + "\"");
  confirm->SendMessage("OnClick");
}

}  // namespace

void AddDemoOptions(CLI::App& command, RunOptions& options) {
  options.content = CORVID_DEMO_CONTENT;
  options.seconds = 20;
  command.add_option("--clock", options.clock, "real or virtual")->check(CLI::IsMember({"real", "virtual"}));
  command.add_option("--data", options.data, "the persistent data folder");
  command.add_flag("--log-frames", options.logFrames, "begin each line logged on the frame thread with its frame number");
}

int Demo(RunOptions options) {
  std::string error;
  if (!EnsureContent(options.content, error)) {
    std::fprintf(stderr, "corvid demo: %s\n", error.c_str());
    return 1;
  }
  const std::string rulesFile = (fs::path(options.content) / "server/game-rules.json").string();
  auto rules = LoadGameRules(rulesFile, error);
  GameServer hall(rules ? *rules : GameRules{});
  hall.SetLog({});  // the shell's log tells the story
  if (!rules || !hall.Start("127.0.0.1", 0, error)) {
    std::fprintf(stderr, "corvid demo: %s\n", error.c_str());
    return 1;
  }
  UpdateServer updates;
  if (!updates.Start(fs::path(options.content) / "server", {.port = kUpdatePort}, error)) {
    std::fprintf(stderr, "corvid demo: update server: %s\n", error.c_str());
    return 1;
  }
  // Where the demo's hall script connects, and the key the hall server checks; a real app takes both from its
  // own configuration and scenes.
  AppConst::GSocketAddress = "127.0.0.1";
  AppConst::GSocketPort = hall.port();
  options.settings.push_back("NetGServer.ValidateKey=" + rules->validateKey);
  // Virtual frames take no real time: at a terminal too, nobody could answer before the run is over.
  if (options.clock == "virtual" || !kiln::TerminalKeys::IsInteractive(STDIN_FILENO)) options.eachFrame = AnswerYes;
  return Run(options);
}

}  // namespace Corvid::Tools
