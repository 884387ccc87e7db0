#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/corvid/CommandLine.h"

namespace kiln {
class Engine;
}

namespace Corvid::Tools {

// The check of a --screenshot value: FRAME:FILE with FRAME a frame number from 1 (as --log-frames counts)
// and FILE ending in .png, .jpg or .jpeg.
CustomCheck ScreenshotAtFrameCheck();
// The check of a file to write a screenshot to: .png, .jpg or .jpeg.
CustomCheck ScreenshotFileCheck();

// The screenshots a run takes, each a picture of the screen at the end of its frame written to its file
// (PNG, or JPEG at quality 75, by the file's extension).
class Screenshots {
 public:
  // `atFrames` holds checked FRAME:FILE values; `whenFile` is taken in the first frame in which the node
  // path `when` is found.
  Screenshots(const std::vector<std::string>& atFrames, std::string when, std::string whenFile);

  bool empty() const { return m_shots.empty(); }
  // At the start of each frame: asks for the pictures due in it.
  void Frame(kiln::Engine& engine);
  // Once the run has ended: one line for each picture not written (its frame never came, or the file could
  // not be written); empty when all were.
  std::vector<std::string> Failures() const;

 private:
  struct Shot {
    std::string option;  // as the command line gave it, for the messages
    std::optional<int64_t> frame;
    std::string when;
    std::string file;
    bool asked = false;
    bool written = false;
    std::string failure;  // why it was not written
  };
  std::vector<Shot> m_shots;
};

}  // namespace Corvid::Tools
