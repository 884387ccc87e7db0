/*
 * Writes and walks a run of items, each a 4-byte little-endian prefix followed by its data.
 * AddPacket appends to whatever the string already holds, so repeated calls build the list that
 * GetPacket cuts up again.
 */
#include "net/CSendPacketHelper.h"

#include <algorithm>

#include "base/Debug.h"
#include "util/Util.h"

namespace {
uint16_t U16At(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
}  // namespace

bool CSendPacketHelper::AddPacket(std::string& des, std::string_view source, uint16_t wDataType) {
  const auto size = static_cast<uint16_t>(source.size());
  // 300 bytes of type 7 get the prefix 2C 01 07 00.
  const char prefix[4] = {static_cast<char>(size & 0xFF), static_cast<char>(size >> 8),
                          static_cast<char>(wDataType & 0xFF), static_cast<char>(wDataType >> 8)};
  des.append(prefix, 4);
  des.append(source);
  return true;
}

std::vector<PacketInfo> CSendPacketHelper::GetPacket(std::string_view res, uint16_t /*wDataType*/) {
  std::vector<PacketInfo> items;
  size_t offset = 0;
  // One to three trailing bytes cannot hold a prefix and are ignored.
  while (offset + 4 <= res.size()) {
    const uint16_t size = U16At(res, offset);
    const uint16_t code = U16At(res, offset + 2);
    Debug::Log("========>length:" + std::to_string(offset + 4) + "   wDataDescribe:" + std::to_string(code) +
               "   wDataSize:" + std::to_string(size));
    // substr shortens the data at the end of the input: with size 20 and 6 bytes left it gives 6,
    // and the next offset ends the loop.
    const std::string_view data = res.substr(offset + 4, size);
    PacketInfo info{code, Corvid::Util::UTF16ByteArrayToString(data)};
    Debug::Log("携带信息 wDataType:" + std::to_string(code) + "  wDataDescribe:" + info.wDataDescribe);
    items.push_back(std::move(info));
    offset += size + 4u;
  }
  Debug::Log("携带信息个数:" + std::to_string(items.size()));
  return items;
}
