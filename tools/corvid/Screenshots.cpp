/*
 * Checks screenshot options and takes the pictures they ask for. The constructor turns the options
 * into a list of shots, Frame requests each one when its frame or node path comes up, and the
 * end-of-frame callback writes the file and records the outcome in the shot. Failures reads those
 * records after the run.
 */
#include "tools/corvid/Screenshots.h"

#include <charconv>
#include <fstream>

#include "base/Debug.h"
#include "base/Text.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/draw/FrameBuffer.h"

namespace Corvid::Tools {

namespace {

enum class Format { None, Png, Jpeg };

Format FormatOf(const std::string& file) {
  const size_t dot = file.rfind('.');
  // A dot inside a folder name is no extension: "shots.d/first" has a slash after its last dot and
  // gives None.
  if (dot == std::string::npos || file.find('/', dot) != std::string::npos) return Format::None;
  const std::string extension = AsciiLower(std::string_view(file).substr(dot + 1));
  if (extension == "png") return Format::Png;
  if (extension == "jpg" || extension == "jpeg") return Format::Jpeg;
  return Format::None;
}

std::string FileError(const std::string& file) {
  if (FormatOf(file) != Format::None) return {};
  if (file.empty()) return "a screenshot needs a file ending in .png, .jpg or .jpeg";
  return "a screenshot file ends in .png, .jpg or .jpeg, not " + file;
}

// The frame of FRAME:FILE; none when it is not a whole number from 1.
std::optional<int64_t> FrameOf(const std::string& text) {
  // The first colon separates, so the file part may hold more of them: "12:a:b.png" is frame 12
  // and file "a:b.png".
  const size_t colon = text.find(':');
  int64_t frame = 0;
  if (colon == std::string::npos) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + colon, frame);
  // The number has to reach right up to the colon; "12x:a.png" parses 12 but stops at the x and is
  // refused.
  if (ec != std::errc() || end != text.data() + colon || frame < 1) return std::nullopt;
  return frame;
}

// What went wrong, or empty.
std::string Write(const kiln::Image& image, const std::string& file) {
  // Whatever is not PNG is encoded as JPEG, which relies on the option checks having refused other
  // extensions.
  const std::string bytes = FormatOf(file) == Format::Png ? kiln::EncodePng(image) : kiln::EncodeJpeg(image, kiln::kScreenshotJpegQuality);
  if (bytes.empty()) return "the picture could not be encoded";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Closing flushes the rest, so this one test covers a failed open, write or flush.
  if (!out) return "cannot write " + file;
  return {};
}

}  // namespace

CustomCheck ScreenshotAtFrameCheck() {
  return {"", [](const std::string& text) -> std::string {
            if (!FrameOf(text)) return "expected FRAME:FILE with a frame number from 1, not " + text;
            return FileError(text.substr(text.find(':') + 1));
          }};
}

CustomCheck ScreenshotFileCheck() { return {"", FileError}; }

// Values must have passed ScreenshotAtFrameCheck: a shot without a frame number is treated as one
// waiting for a node path.
Screenshots::Screenshots(const std::vector<std::string>& atFrames, std::string when, std::string whenFile) {
  for (const std::string& spec : atFrames)
    m_shots.push_back({"--screenshot " + spec, FrameOf(spec), {}, spec.substr(spec.find(':') + 1)});
  if (!whenFile.empty()) m_shots.push_back({"--screenshot " + whenFile, std::nullopt, std::move(when), std::move(whenFile)});
}

void Screenshots::Frame(kiln::Engine& engine) {
  for (size_t i = 0; i < m_shots.size(); ++i) {
    Shot& shot = m_shots[i];
    if (shot.asked) continue;
    // The frame number is compared for equality, so a shot whose frame has gone by is not caught
    // up later.
    if (shot.frame ? engine.time().frameCount() != *shot.frame : !engine.Find(shot.when)) continue;
    // Set at the request, not at the writing, so a node that stays in the scene is pictured just
    // once.
    shot.asked = true;
    // By index: the list does not change once the run has begun.
    kiln::CaptureAtEndOfFrame(engine, [this, i, frame = engine.time().frameCount()](const kiln::Image& image) {
      Shot& s = m_shots[i];
      s.failure = Write(image, s.file);
      s.written = s.failure.empty();
      if (s.written)
        Debug::Log("screenshot of frame " + std::to_string(frame) + " written to " + s.file);
      else
        Debug::LogError("screenshot of frame " + std::to_string(frame) + ": " + s.failure);
    });
  }
}

std::vector<std::string> Screenshots::Failures() const {
  std::vector<std::string> failures;
  // A shot that was asked for but has neither `written` nor a failure text is one whose callback
  // never ran.
  for (const Shot& shot : m_shots) {
    if (!shot.asked)
      failures.push_back(shot.option + ": the run ended before " +
                         (shot.frame ? "frame " + std::to_string(*shot.frame) : shot.when + " showed"));
    else if (!shot.written)
      failures.push_back(shot.option + ": " + (shot.failure.empty() ? "the picture could not be drawn" : shot.failure));
  }
  return failures;
}

}  // namespace Corvid::Tools
