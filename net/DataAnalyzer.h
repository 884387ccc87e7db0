#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The frame codec shared by every connection of the process.
class DataAnalyzer {
 public:
  static constexpr uint8_t DK_MAPPED = 1;
  static constexpr uint8_t DK_ENCRYPT = 2;
  static constexpr uint8_t DK_COMPRESS = 4;

  static constexpr size_t HeaderInfoSize = 9;   // TCP_Info, sent in clear
  static constexpr size_t HeadSize = 13;        // TCP_Head
  static constexpr size_t MaxFrameSize = 65535;  // the size field is filled from 16 bits
  static constexpr uint16_t PlatformCode = 3;

  static std::atomic<uint32_t> sendSequence;

  static const std::array<uint8_t, 256> g_SendByteMap;
  static const std::array<uint8_t, 256> g_RecvByteMap;

  // Encodes one plain frame into `pOuputData` (bytes 0-8 of the input are rebuilt). False, with an
  // error logged and `pOuputData` left empty, when the frame cannot carry a header or its size field
  // (plus 2 in first-packet form) would not fit 16 bits.
  [[nodiscard]] static bool mappedBuffer(std::span<const uint8_t> pInputData, std::vector<uint8_t>& pOuputData,
                                         bool isFirst);
  // True when the check code verifies.
  [[nodiscard]] static bool unMappedBuffer(std::span<const uint8_t> pData, std::vector<uint8_t>& pOuputData);

  // The same, in place on the caller's buffer: no allocation, one table look-up per byte.
  [[nodiscard]] static bool MapInPlace(std::span<uint8_t> frame, bool isFirst);
  [[nodiscard]] static bool UnmapInPlace(std::span<uint8_t> frame);

  // A plain frame in first-packet form: encoded with the size field + 2, then the platform code's two
  // low bytes inserted behind encoded byte 7. Empty (error logged) when it cannot be encoded.
  static std::vector<uint8_t> FirstPacket(std::span<const uint8_t> plainFrame);

  // The plain validation frame (main 0 / sub 2, the key as 128 bytes of UTF-16LE), 141 bytes.
  static std::vector<uint8_t> ValidateFrame(std::string_view validateKey);

  // A plain frame: zero TCP_Info, the command, then the body.
  static std::vector<uint8_t> PlainFrame(uint16_t mainCmd, uint16_t subCmd, std::span<const uint8_t> body = {});
};
