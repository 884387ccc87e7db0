#pragma once
#include <cstdint>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace Corvid::Tools {

// One step of cutting a client's byte stream into frames.
struct CutStep {
  enum class Kind {
    NeedMore,  // no complete frame yet
    Frame,     // `frame` holds the decoded frame (normal layout, 13 bytes or more)
    BadCheck,  // a whole frame whose check code failed; its bytes are consumed
    BadSize,   // the size field cannot be right: the stream cannot be cut any further
  };
  Kind kind = Kind::NeedMore;
  size_t consumed = 0;  // bytes of the input this step used up
  bool firstPacketForm = false;
  std::vector<uint8_t> frame;
  std::string problem;  // BadSize and BadCheck: what was wrong
};

// Looks at the front of `input` for one client frame, in normal or in first-packet form.
CutStep CutClientFrame(std::span<const uint8_t> input);

// Encodes frames as the server sends them. Each connection numbers its own frames: the process-wide
// client counter stays untouched, so client tests running a server in their process see only their own.
class ServerEncoder {
 public:
  // `plain` is a plain frame (its bytes 0-8 are rebuilt, the sequence left 0); empty when it is too short
  // or too long.
  static std::vector<uint8_t> Encode(std::span<const uint8_t> plain);
  static std::vector<uint8_t> Encode(uint16_t main, uint16_t sub, std::span<const uint8_t> body = {});
  // Sets an encoded frame's sequence number; the check code does not cover it, so one encoded frame can
  // be sent many times.
  static void Stamp(std::span<uint8_t> encoded, uint32_t sequence);
  // `count` bytes that cannot be read as a frame stream: from 13 bytes on, one frame whose size field is
  // right and whose check code is wrong; below that, just random bytes.
  std::vector<uint8_t> Garbage(size_t count);

 private:
  std::mutex m_randomLock;  // garbage is made on any network thread
  std::minstd_rand m_random{std::random_device{}()};
};

}  // namespace Corvid::Tools
