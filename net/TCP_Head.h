/*
 * Declares the frame header pieces and, for those with a StructFields specialization, the ordered
 * member list that describes their bytes. TCP_Head nests TCP_Info and TCP_Command, and TCP_Buffer
 * nests TCP_Head, so a change to an inner list shifts everything behind it. PacketInfo and
 * ServerAddress have no such list here and are plain values.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/DataParseFields.h"

// The frame header structures. Their wire layout comes from the field lists below (declaration order,
// no padding), not from the C++ object layout.
struct TCP_Info {
  uint32_t dwSequence = 0;
  uint8_t cbCheckCode = 0;
  uint32_t dwPacketSize = 0;
};

struct TCP_Command {
  uint16_t wMainCmdID = 0;
  uint16_t wSubCmdID = 0;
};

struct TCP_Head {
  TCP_Info TCPInfo;
  TCP_Command CommandInfo;
};

struct TCP_Validate {
  std::vector<uint8_t> szValidateKey = std::vector<uint8_t>(128, 0);
};

struct TCP_Buffer {
  TCP_Head Head;
  std::vector<uint8_t> cbBuffer = std::vector<uint8_t>(40960, 0);
};

struct tagDataDescribe {
  uint16_t wDataSize = 0;
  uint16_t wDataDescribe = 0;
};

struct PacketInfo {
  uint16_t wDataType = 0;
  std::string wDataDescribe;
};

struct ServerAddress {
  std::string ServerIPAddress;
  int32_t ServerPort = 0;
};

// Packed, this is 4 + 1 + 4 = 9 bytes, while sizeof(TCP_Info) is usually 12 because of alignment,
// so the object's raw memory does not match the wire.
template <>
struct StructFields<TCP_Info> {
  static constexpr const char* Name = "TCP_Info";
  using Fields = FieldList<Field<&TCP_Info::dwSequence>, Field<&TCP_Info::cbCheckCode>, Field<&TCP_Info::dwPacketSize>>;
};
template <>
struct StructFields<TCP_Command> {
  static constexpr const char* Name = "TCP_Command";
  using Fields = FieldList<Field<&TCP_Command::wMainCmdID>, Field<&TCP_Command::wSubCmdID>>;
};
// 9 bytes of TCP_Info followed by 4 of TCP_Command make a 13-byte header.
template <>
struct StructFields<TCP_Head> {
  static constexpr const char* Name = "TCP_Head";
  using Fields = FieldList<Field<&TCP_Head::TCPInfo>, Field<&TCP_Head::CommandInfo>>;
};
// The 128 here matches the default vector length in the struct; change both together.
template <>
struct StructFields<TCP_Validate> {
  static constexpr const char* Name = "TCP_Validate";
  using Fields = FieldList<Field<&TCP_Validate::szValidateKey, 128>>;
};
template <>
struct StructFields<TCP_Buffer> {
  static constexpr const char* Name = "TCP_Buffer";
  using Fields = FieldList<Field<&TCP_Buffer::Head>, Field<&TCP_Buffer::cbBuffer, 40960>>;
};
template <>
struct StructFields<tagDataDescribe> {
  static constexpr const char* Name = "tagDataDescribe";
  using Fields = FieldList<Field<&tagDataDescribe::wDataSize>, Field<&tagDataDescribe::wDataDescribe>>;
};
