#include "tools/corvid/RunCommand.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/GameManager.h"
#include "app/ShellRegistration.h"
#include "base/Debug.h"
#include "engine/AppPackage.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/InputTimeline.h"
#include "engine/LogOutput.h"
#include "engine/SceneManager.h"
#include "engine/TerminalKeys.h"
#include "engine/draw/Font.h"
#include "script/TextAssetSource.h"
#include "tools/corvid/Screenshots.h"
#include "tools/corvid/StatusArea.h"

namespace Corvid::Tools {

namespace {
// Ctrl-C, a hang-up and a termination request quit the app the ordinary way, so every component still
// gets its destruction step and the terminal gets its modes back.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<bool> g_interrupted{false};
void OnInterrupt(int) { g_interrupted = true; }

void SetQuitSignals(void (*handler)(int)) {
  for (int signal : kQuitSignals) std::signal(signal, handler);
}

// The first line of an error: the stderr report is one line, the log holds the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::pair<int, int> ParseScreen(const std::string& text) {
  const size_t x = text.find('x');
  int w = 0, h = 0;
  if (x == std::string::npos ||
      std::from_chars(text.data(), text.data() + x, w).ec != std::errc() ||
      std::from_chars(text.data() + x + 1, text.data() + text.size(), h).ec != std::errc() || w <= 0 || h <= 0)
    throw std::runtime_error("--screen " + text + ": expected WIDTHxHEIGHT, for example 1280x720");
  return {w, h};
}

// NAME=VALUE with NAME as "Type.field": the value every such component gets when it is built. Errors name
// only the setting, never its value: it may be a key.
void ApplySetting(const std::string& setting) {
  const size_t eq = setting.find('=');
  const size_t dot = eq == std::string::npos ? std::string::npos : setting.rfind('.', eq);
  if (eq == std::string::npos || dot == std::string::npos)
    throw std::runtime_error("--set " + setting.substr(0, eq) + ": expected Type.field=value");
  const std::string name = setting.substr(0, eq);
  const std::string type = setting.substr(0, dot);
  const std::string field = setting.substr(dot + 1, eq - dot - 1);
  auto& registry = kiln::ComponentRegistry::Instance();
  const kiln::ComponentType* info = registry.Find(type);
  if (!info) throw std::runtime_error("--set " + name + ": no component type " + type);
  if (!info->fields.count(field)) throw std::runtime_error("--set " + name + ": " + type + " has no field " + field);
  registry.SetFieldOverride(type, field, setting.substr(eq + 1));
}

// A limit that would end the run at once, or never, is a mistake: a whole number of frames above 0, or a
// finite number of seconds above 0.
CustomCheck AboveZero(const char* unit, bool whole) {
  return {std::string(unit) + ">0", [unit, whole](const std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 ||
                (whole && value != std::floor(value)))
              return std::string("expected ") + (whole ? "a whole number" : "a number") + " of " + unit +
                     " above 0, not " + text;
            return {};
          }};
}
// Log lines begin with their frame while this lives. Lines from other threads carry none: the frame counter
// is the frame thread's.
struct FramePrefix {
  explicit FramePrefix(kiln::Engine& engine) {
    kiln::LogOutput::Instance().SetPrefix([&engine, frameThread = std::this_thread::get_id()]() -> std::string {
      if (std::this_thread::get_id() != frameThread) return {};
      return "[frame " + std::to_string(engine.time().frameCount()) + "] ";
    });
  }
  ~FramePrefix() { kiln::LogOutput::Instance().SetPrefix({}); }
  FramePrefix(const FramePrefix&) = delete;
  FramePrefix& operator=(const FramePrefix&) = delete;
};
}  // namespace

CommandOptions RunCommandOptions(RunOptions& o) {
  return {
      {.name = "--content", .target = &o.content, .help = "the app package folder", .required = true},
      {.name = "--data",
       .target = &o.data,
       .help = "the persistent data folder (default: a folder under the temporary directory)"},
      {.name = "--cache",
       .target = &o.cache,
       .help = "the cache folder (default: Cache in the data folder when --data is given)"},
      {.name = "--scene",
       .target = &o.scene,
       .help = "the scene to start with (default: the first of the package's build list)"},
      {.name = "--frames",
       .target = &o.frames,
       .help = "stop after this many frames",
       .checks = {AboveZero("frames", true)}},
      {.name = "--seconds",
       .target = &o.seconds,
       .help = "stop after this many seconds of app time",
       .checks = {AboveZero("seconds", false)},
       .excludes = "--frames"},
      {.name = "--clock",
       .target = &o.clock,
       .help = "real: frames at the target rate; virtual: no sleeping, exact steps",
       .checks = {OneOf{{"real", "virtual"}}}},
      {.name = "--hold-limit",
       .target = &o.holdSeconds,
       .help = "virtual clock: the longest a frame waits for a download, request or connect to end",
       .checks = {AboveZero("seconds", false), InRange{0.0, 1e6}}},
      {.name = "--fps", .target = &o.fps, .help = "the initial target frame rate", .checks = {WholeInRange{1, 1000}}},
      {.name = "--input", .target = &o.input, .help = "an input timeline (JSON lines)"},
      {.name = "--screen", .target = &o.screen, .help = "the screen size, WIDTHxHEIGHT"},
      {.name = "--set", .target = &o.settings, .help = "a component field, Type.field=value (repeatable)"},
      {.name = "--screenshot",
       .target = &o.screenshots,
       .help = "write a picture of the screen at the end of frame FRAME (1 is the first) to FILE: PNG for .png, "
               "JPEG at quality 75 for .jpg or .jpeg (repeatable)",
       .checks = {ScreenshotAtFrameCheck()},
       .typeName = "FRAME:FILE"},
      {.name = "--log-frames",
       .target = &o.logFrames,
       .help = "begin each line logged on the frame thread with its frame number"},
      {.name = "--scripts",
       .target = &o.scripts,
       .help = "development: read the Lua scripts from this folder of .lua files instead of the bundles",
       .checks = {ExistingFolder{}}},
      {.name = "--keep-running",
       .target = &o.keepRunning,
       .help = "debugging: keep running when the start cannot reach the scripts (the run ends with exit code 1 "
               "otherwise)"},
  };
}

int Run(const RunOptions& o) {
  // Outlives the engine: what the teardown logs still goes through its sink.
  std::unique_ptr<StatusArea> status;
  // Outlives the engine: the pictures it asked for are drawn at the engine's ends of frames.
  Screenshots screenshots(o.screenshots, o.screenshotWhen, o.screenshotFile);
  std::unique_ptr<kiln::Engine> engine;
  std::unique_ptr<FramePrefix> prefix;  // goes before the engine
  std::unique_ptr<kiln::InputTimeline> timeline;
  std::unique_ptr<kiln::TerminalKeys> keys;
  std::optional<std::string> startFailure;
  try {
    RegisterShell();
    // Labels need the font: a machine without one fails now, not at the first picture.
    if (!screenshots.empty()) kiln::Font::Default();
    for (const auto& setting : o.settings) ApplySetting(setting);
    status = StatusArea::ForStdout();
    if (!o.scripts.empty()) TextAssetSource::SetCurrent(std::make_unique<FolderTextAssetSource>(o.scripts));
    kiln::EngineOptions options;
    options.clock = o.clock == "virtual" ? kiln::ClockKind::Virtual : kiln::ClockKind::Real;
    options.targetFrameRate = o.fps;
    options.clockHoldLimit = std::chrono::milliseconds(std::llround(o.holdSeconds * 1000));
    options.content = o.content;
    options.persistentData = o.data;
    options.cache = o.cache;
    if (!o.screen.empty()) std::tie(options.screenWidth, options.screenHeight) = ParseScreen(o.screen);
    if (!o.input.empty()) timeline = std::make_unique<kiln::InputTimeline>(kiln::InputTimeline::Load(o.input));
    engine = std::make_unique<kiln::Engine>(options);
    if (o.logFrames) prefix = std::make_unique<FramePrefix>(*engine);
    engine->SetExceptionHandler([](const std::exception& e) { Debug::LogException(e); });
    if (kiln::TerminalKeys::IsInteractive(STDIN_FILENO)) keys = std::make_unique<kiln::TerminalKeys>(STDIN_FILENO);
    SetQuitSignals(OnInterrupt);
    GameManager::onStartFailed = [&startFailure](const std::string& reason) {
      if (!startFailure) startFailure = reason;
    };
    engine->SetFrameHook([&timeline, &keys, &status, &startFailure, &screenshots, &o](kiln::Engine& e) {
      if (g_interrupted || (startFailure && !o.keepRunning)) e.Quit();
      if (keys) keys->Poll(e.input());
      if (timeline) timeline->Apply(e);
      screenshots.Frame(e);
      if (o.eachFrame) o.eachFrame(e);
      if (o.withoutKeyboard && (!keys || keys->ended())) o.withoutKeyboard(e);
      // Number keys press buttons only with a keyboard attached: a replay run stays what it is without a terminal.
      if (status) status->Frame(e, keys != nullptr);
    });
    engine->scenes().LoadScene(o.scene.empty() ? engine->package()->scenes.front() : o.scene);
  } catch (const std::exception& e) {
    GameManager::onStartFailed = nullptr;
    SetQuitSignals(SIG_DFL);
    std::fprintf(stderr, "corvid: %s\n", e.what());
    return 1;
  }
  std::optional<int64_t> frames;
  if (o.frames) frames = *o.frames;
  engine->Run(frames, o.seconds);
  if (status) status->Finish();
  prefix.reset();
  engine.reset();
  keys.reset();
  GameManager::onStartFailed = nullptr;
  SetQuitSignals(SIG_DFL);
  if (startFailure && !o.keepRunning) {
    std::fprintf(stderr, "corvid: the scripts did not start: %s\n", FirstLine(*startFailure).c_str());
    return 1;
  }
  const std::vector<std::string> unwritten = screenshots.Failures();
  for (const std::string& failure : unwritten) std::fprintf(stderr, "corvid: %s\n", failure.c_str());
  return unwritten.empty() ? 0 : 1;
}

}  // namespace Corvid::Tools
