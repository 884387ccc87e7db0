#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "net/ByteArrays.h"
#include "net/FrameBatch.h"

// Receives one decoded, verified frame (header included) for the connection's event queue.
using FrameSink = std::function<void(std::vector<uint8_t>&& frame)>;
// The shared dispatch shape: main, sub, true when the frame has no body, the body bytes.
using FrameHandler = std::function<void(uint16_t wMainCmdID, uint16_t wSubCmdID, bool noBody, std::span<const uint8_t> body)>;

// Cuts a connection's received byte stream into frames.
class FrameReader {
 public:
  // Run after each chunk is appended to `queue`. Delivers every complete frame that verifies and drops
  // (with the decode-failure log line) every one that does not. False, with an error logged and the
  // queue left as it is, when a size field is below 9 or above 65535: the
  // connection's receive failure handling takes over.
  [[nodiscard]] static bool DataAnalysis(ByteArrays& queue, FrameBatch& into);
  // The same, handing each frame to `sink` once the queue has been cut.
  [[nodiscard]] static bool DataAnalysis(ByteArrays& queue, const FrameSink& sink);

  // Reads the command from decoded bytes 9-12 and hands the bytes behind offset 13 to `handler`.
  // False for a frame too short to hold a command.
  static bool DispatchFrame(std::span<const uint8_t> decoded, const FrameHandler& handler);
};
