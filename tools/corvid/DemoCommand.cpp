#include "tools/corvid/DemoCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/AppConst.h"
#include "base/Debug.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/ui/Label.h"
#include "tools/corvid/DemoWorkspace.h"
#include "tools/corvid/RunCommand.h"
#include "tools/corvid/Screenshots.h"
#include "tools/gameserver/GameServer.h"
#include "tools/updateserver/UpdateServer.h"

namespace fs = std::filesystem;

namespace Corvid::Tools {

namespace {

constexpr const char* kBox = "Canvas/SystemBox";
constexpr const char* kConfirm = "Canvas/SystemBox/Confirm";
// What the demo's visitor waits for before pressing Tables (input.jsonl).
constexpr const char* kHallPanel = "UI_Scene/UI_Hall/GuiOne/HallPanel";

// Without a keyboard (or once its input ended) nobody can answer the loading scene's question: the demo says yes itself.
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

CommandOptions DemoCommandOptions(RunOptions& options) {
  options.content = CORVID_DEMO_CONTENT;
  options.screenshotWhen = kHallPanel;
  options.seconds = 20;
  return {
      {.name = "--clock",
       .target = &options.clock,
       .help = "real or virtual",
       .checks = {OneOf{{"real", "virtual"}}}},
      {.name = "--data", .target = &options.data, .help = "the persistent data folder"},
      {.name = "--log-frames",
       .target = &options.logFrames,
       .help = "begin each line logged on the frame thread with its frame number"},
      {.name = "--screenshot",
       .target = &options.screenshotFile,
       .help = "write a picture of the hall panel, in the first frame it shows, to FILE: PNG for .png, JPEG at "
               "quality 75 for .jpg or .jpeg",
       .checks = {ScreenshotFileCheck()},
       .typeName = "FILE"},
  };
}

int Demo(RunOptions options) {
  std::string error;
  const std::string rulesFile = (fs::path(options.content) / "server/game-rules.json").string();
  auto rules = LoadGameRules(rulesFile, error);
  GameServer hall(rules ? *rules : GameRules{});
  hall.SetLog({});  // the shell's log tells the story
  if (!rules || !hall.Start("127.0.0.1", 0, error)) {
    std::fprintf(stderr, "corvid demo: %s\n", error.c_str());
    return 1;
  }
  // The update server listens on a port the system picks; the package is made for that address.
  DemoWorkspace workspace;
  UpdateServer updates;
  if (!workspace.Create(error) || !updates.Start(workspace.server(), {}, error)) {
    std::fprintf(stderr, "corvid demo: update server: %s\n", error.c_str());
    return 1;
  }
  const std::string address = "http://127.0.0.1:" + std::to_string(updates.port());
  if (!workspace.Fill(options.content, address, error)) {
    std::fprintf(stderr, "corvid demo: %s\n", error.c_str());
    return 1;
  }
  // The demo's visitor presses the hall's buttons at their screen points.
  options.input = (fs::path(options.content) / "input.jsonl").string();
  options.content = workspace.app().string();
  options.settings.push_back("Strata.Example.Startup.downloadURL=" + address + "/");
  // Where the demo's hall script connects, and the key the hall server checks; a real app takes both from its
  // own configuration and scenes.
  AppConst::GSocketAddress = "127.0.0.1";
  AppConst::GSocketPort = hall.port();
  options.settings.push_back("NetGServer.ValidateKey=" + rules->validateKey);
  // Virtual frames take no real time: at a terminal too, nobody could answer before the run is over.
  if (options.clock == "virtual")
    options.eachFrame = AnswerYes;
  else
    options.withoutKeyboard = AnswerYes;
  return Run(options);
}

}  // namespace Corvid::Tools
