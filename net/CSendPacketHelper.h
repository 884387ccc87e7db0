#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/TCP_Head.h"

// Packs and unpacks described sub-packets: u16 size, u16 description code, then the data.
class CSendPacketHelper {
 public:
  // Appends one item to `des` (bytes in a std::string); the size field keeps the low 16 bits.
  static bool AddPacket(std::string& des, std::string_view source, uint16_t wDataType);
  // Every item of `res`, its data read as UTF-16LE text (NULs and white space trimmed). An item
  // running past the end keeps the bytes that are there and ends the walk.
  static std::vector<PacketInfo> GetPacket(std::string_view res, uint16_t wDataType);
};
