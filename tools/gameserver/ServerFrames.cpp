/*
 * Translates between wire bytes and plain frames. CutClientFrame judges the size field at the
 * front of the buffer, waits until the whole frame is there and passes it to Decode, which undoes
 * the byte mapping and verifies the check code. In the other direction Encode maps the bytes and
 * fills in check code and size, leaving the sequence number for Stamp to write at each send.
 */
#include "tools/gameserver/ServerFrames.h"

#include "net/DataAnalyzer.h"

namespace Corvid::Tools {

namespace {

constexpr size_t kInfo = DataAnalyzer::HeaderInfoSize;
constexpr size_t kHead = DataAnalyzer::HeadSize;
constexpr size_t kMax = DataAnalyzer::MaxFrameSize;

void PutU32(uint8_t* p, uint32_t v) {
  // Low byte first: 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

CutStep Bad(std::string problem) {
  CutStep step;
  step.kind = CutStep::Kind::BadSize;
  step.problem = std::move(problem);
  return step;
}

CutStep Decode(std::vector<uint8_t> frame, size_t consumed, bool first) {
  CutStep step;
  // Counts wire bytes, also for a failed check, so the caller can step over the frame.
  step.consumed = consumed;
  step.firstPacketForm = first;
  if (DataAnalyzer::UnmapInPlace(frame)) {
    step.kind = CutStep::Kind::Frame;
    step.frame = std::move(frame);
  } else {
    step.kind = CutStep::Kind::BadCheck;
    step.problem = "check code failed";
  }
  return step;
}

}  // namespace

CutStep CutClientFrame(std::span<const uint8_t> input) {
  if (input.size() < kInfo) return {};
  const uint8_t* p = input.data();
  // A normal client frame is below 64 KiB, so byte 8 (the size field's top byte) is 0; the platform
  // code's 3 there marks the first-packet form, whose 16-bit size counts the two inserted bytes.
  if (p[8] == DataAnalyzer::PlatformCode) {
    if (input.size() < kInfo + 1) return {};
    const size_t size = size_t{p[5]} | size_t{p[6]} << 8;
    if (p[7] != 0 || p[9] != 0 || size < kHead + 2)
      return Bad("first-packet header with size " + std::to_string(size) + " cannot be right");
    if (input.size() < size) return {};
    std::vector<uint8_t> frame;
    frame.reserve(size - 2);
    frame.insert(frame.end(), p, p + 8);
    // Leaves out bytes 8 and 9: 15 bytes on the wire become a 13-byte frame.
    frame.insert(frame.end(), p + 10, p + size);
    return Decode(std::move(frame), size, true);
  }
  const uint32_t size = uint32_t{p[5]} | uint32_t{p[6]} << 8 | uint32_t{p[7]} << 16 | uint32_t{p[8]} << 24;
  // Tested before waiting for more input; otherwise a wrong, huge size would keep the caller
  // buffering.
  if (size < kHead || size > kMax)
    return Bad("size field " + std::to_string(size) + " cannot be right (a frame holds " + std::to_string(kHead) +
               " to " + std::to_string(kMax) + " bytes)");
  if (input.size() < size) return {};
  return Decode(std::vector<uint8_t>(p, p + size), size, false);
}

std::vector<uint8_t> ServerEncoder::Encode(std::span<const uint8_t> plain) {
  const size_t n = plain.size();
  if (n < kHead || n > kMax) return {};
  std::vector<uint8_t> out(n);
  const auto& map = DataAnalyzer::g_SendByteMap;
  unsigned sum = 0;
  for (size_t i = kInfo; i < n; ++i) {
    sum += plain[i];
    out[i] = map[plain[i]];
  }
  // Makes the plain bytes and the check code add up to 0 modulo 256: a sum of 300 gives 212, and
  // 512 is a multiple of 256.
  out[4] = static_cast<uint8_t>(0u - sum);
  PutU32(out.data() + 5, static_cast<uint32_t>(n));
  return out;
}

std::vector<uint8_t> ServerEncoder::Encode(uint16_t main, uint16_t sub, std::span<const uint8_t> body) {
  return Encode(DataAnalyzer::PlainFrame(main, sub, body));
}

void ServerEncoder::Stamp(std::span<uint8_t> encoded, uint32_t sequence) {
  if (encoded.size() >= 4) PutU32(encoded.data(), sequence);
}

std::vector<uint8_t> ServerEncoder::Garbage(size_t count) {
  std::vector<uint8_t> bytes(count);
  {
    std::lock_guard lock(m_randomLock);
    for (auto& b : bytes) b = static_cast<uint8_t>(m_random() >> 8);
  }
  if (count < kHead || count > kMax) return bytes;
  PutU32(bytes.data() + 5, static_cast<uint32_t>(count));
  // The check code that would verify, then any other value.
  uint8_t sum = 0;
  for (size_t i = kInfo; i < count; ++i) sum = static_cast<uint8_t>(sum + DataAnalyzer::g_RecvByteMap[bytes[i]]);
  // The added 1 to 255 is never 0 modulo 256: with sum 10 the right code is 246, and a bytes[0] of
  // 7 gives 254.
  bytes[4] = static_cast<uint8_t>(0u - sum + 1u + bytes[0] % 255u);
  return bytes;
}

}  // namespace Corvid::Tools
