#include "net/FrameReader.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/Debug.h"
#include "net/DataAnalyzer.h"

bool FrameReader::DataAnalysis(ByteArrays& queue, FrameBatch& into) {
  std::array<uint8_t, DataAnalyzer::HeaderInfoSize> info{};
  while (queue.Length() > 8) {
    if (!queue.Peek(info)) break;
    const uint32_t size = uint32_t{info[5]} | uint32_t{info[6]} << 8 | uint32_t{info[7]} << 16 | uint32_t{info[8]} << 24;
    // No sender can fill the size field beyond 16 bits: a larger one is as broken as one below 9, and
    // waiting for its bytes would hold up to 2 GiB.
    if (size < DataAnalyzer::HeaderInfoSize || size > DataAnalyzer::MaxFrameSize) {
      Debug::LogError("frame size field " + std::to_string(size) + " is invalid: the received stream cannot be cut");
      return false;
    }
    if (queue.Length() < size) {
      Debug::Log("continue receive message!");
      break;
    }
    // Decoded where it lands, so that the bytes are copied once.
    const std::span<uint8_t> frame = into.Add(size);
    if (!queue.Take(frame)) {
      into.DropLast();
      break;
    }
    if (!DataAnalyzer::UnmapInPlace(frame)) {
      into.DropLast();
      Debug::LogError("======================解密失败!=======================");
    }
  }
  return true;
}

bool FrameReader::DataAnalysis(ByteArrays& queue, const FrameSink& sink) {
  FrameBatch frames;
  const bool cut = DataAnalysis(queue, frames);
  for (size_t i = 0; i < frames.size(); ++i) sink(std::vector<uint8_t>(frames[i].begin(), frames[i].end()));
  return cut;
}

bool FrameReader::DispatchFrame(std::span<const uint8_t> decoded, const FrameHandler& handler) {
  if (decoded.size() < DataAnalyzer::HeadSize) return false;
  const uint16_t mainCmd = static_cast<uint16_t>(decoded[9] | decoded[10] << 8);
  const uint16_t subCmd = static_cast<uint16_t>(decoded[11] | decoded[12] << 8);
  const bool noBody = decoded.size() <= DataAnalyzer::HeadSize;
  handler(mainCmd, subCmd, noBody, decoded.subspan(DataAnalyzer::HeadSize));
  return true;
}
