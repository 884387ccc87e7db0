#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/corvid/CommandLine.h"

namespace kiln {
class Engine;
}

namespace Corvid::Tools {

struct RunOptions {
  std::string content;
  std::string data;
  std::string cache;
  std::string scene;
  std::optional<long long> frames;
  std::optional<double> seconds;
  std::string clock = "real";
  double holdSeconds = 30;  // the virtual clock's wait for outstanding work
  bool logFrames = false;
  int fps = 60;
  std::string input;
  std::string screen;
  std::vector<std::string> settings;
  std::vector<std::string> screenshots;  // FRAME:FILE
  // A screenshot into screenshotFile in the first frame in which the node path screenshotWhen is found.
  std::string screenshotWhen, screenshotFile;
  std::string scripts;  // development: read the scripts from this folder instead of the bundles
  bool keepRunning = false;  // debugging: a start that cannot reach the scripts does not end the run
  std::function<void(kiln::Engine&)> eachFrame;  // what a caller drives at the start of every frame
  // Called in each frame in which no keyboard can answer: standard input is not a terminal, or its input ended.
  std::function<void(kiln::Engine&)> withoutKeyboard;
};

// The options of `corvid run`, read into `options`.
CommandOptions RunCommandOptions(RunOptions& options);
// Runs the app package; returns the process exit code. A broken package, a start that cannot reach the
// scripts, or a screenshot not written ends with one line on stderr each and exit code 1.
int Run(const RunOptions& options);

}  // namespace Corvid::Tools
