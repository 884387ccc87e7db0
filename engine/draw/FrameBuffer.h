#pragma once
#include <functional>

#include "engine/Image.h"

namespace kiln {

class Engine;

// The JPEG quality pictures of the screen are saved with, by the scripts and by the command line alike.
inline constexpr int kScreenshotJpegQuality = 75;

// The picture of the screen (RGB, engine.screen()'s size): every shown widget under a root with a camera,
// drawn in the hit test's order and places over black, clipped by the clipping panels above it. Throws
// std::runtime_error when a label needs the font and the machine has none.
Image DrawScreen(Engine& engine);

// Calls done with the picture of the screen at the end of the current frame (after its end-of-frame tasks).
// Only a frame that asks draws: the others run no drawing code.
void CaptureAtEndOfFrame(Engine& engine, std::function<void(const Image&)> done);

}  // namespace kiln
