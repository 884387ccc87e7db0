#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvid {

// A message body: a write-mode buffer that scripts fill for sending, or a read-mode buffer over a received
// body. Integers and floats are little-endian; byte arrays are raw bytes in a std::string.
// Reads never go out of bounds: a read that does not fit raises ScriptError and leaves the buffer as it
// was (ReadString(length) instead logs "data is null!" and gives the empty text).
class ByteBuffer {
 public:
  ByteBuffer();                                             // write mode
  explicit ByteBuffer(std::optional<std::string_view> data);  // read mode; write mode when missing
  // Read mode over bytes that the caller keeps, unchanged, for as long as the buffer lives.
  static ByteBuffer View(std::string_view data);
  // A copy always owns its bytes, also the copy of a view.
  ByteBuffer(const ByteBuffer& other);
  ByteBuffer& operator=(const ByteBuffer& other);

  bool readMode() const { return m_readMode; }
  bool closed() const { return m_closed; }

  void WriteByte(uint8_t v);
  void WriteBool(bool v);
  void WriteUInt16(uint16_t v);
  void WriteShort(uint16_t v) { WriteUInt16(v); }
  void WriteInt16(int16_t v);
  void WriteUInt32(uint32_t v);
  void WriteInt32(int32_t v);
  void WriteInt(int32_t v) { WriteInt32(v); }
  void WriteInt64(int64_t v);
  void WriteLong(int64_t v) { WriteInt64(v); }
  void WriteSingle(float v);
  void WriteFloat(float v) { WriteSingle(v); }
  void WriteDouble(double v);
  // u16 byte count, then the UTF-8 bytes; the count goes to m_nLength without its prefix.
  void WriteString(std::string_view v);
  // Exactly 2 * length bytes of UTF-16LE, cut or zero-padded.
  void WriteString(std::string_view v, int32_t length);
  void WriteBytes(std::string_view v);
  // Adds twice the byte count to m_nLength, as the scripts' length bookkeeping expects.
  void WriteBuffer(std::string_view v);

  bool ReadBool();
  uint8_t ReadByte();
  uint16_t ReadUInt16();
  int16_t ReadInt16();
  int16_t ReadShort() { return ReadInt16(); }
  uint32_t ReadUInt32();
  int32_t ReadInt32();
  int32_t ReadInt() { return ReadInt32(); }
  // Decimal text, so scores keep every digit in scripts.
  std::string ReadInt64();
  int64_t ReadLong();
  float ReadSingle();
  float ReadFloat() { return ReadSingle(); }
  double ReadDouble();
  std::string ReadString(int32_t length);  // UTF-16LE, NULs and white space trimmed
  std::string ReadString();                // signed 16-bit count, then UTF-8
  std::string ReadBytes();                 // signed 32-bit count, then the bytes
  std::string ReadBytes(int32_t length);
  std::string ReadBuffer();  // m_nLength bytes; the read counter is left alone

  std::string ToBytes() const;
  void Flush() {}
  void Close();

  int32_t getLength() const { return m_nLength; }
  void setLength(int32_t v) { m_nLength = v; }
  int32_t getCurReadLength() const { return m_nCurReadLength; }
  void setCurReadLength(int32_t v) { m_nCurReadLength = v; }
  size_t position() const { return m_pos; }

 private:
  void Append(const void* bytes, size_t count, int64_t counted);
  template <class T>
  T ReadScalar();
  // The next `count` bytes, advancing; throws when they are not there.
  std::string_view Take(size_t count);
  void Require(size_t count) const;
  void AddRead(int64_t n);
  // The bytes that reads see.
  std::string_view Bytes() const { return m_viewing ? m_view : std::string_view(m_data); }

  std::string m_data;
  std::string_view m_view;  // what a view reads instead of m_data
  bool m_viewing = false;
  size_t m_pos = 0;
  bool m_readMode = false;
  bool m_closed = false;
  int32_t m_nLength = 0;
  int32_t m_nCurReadLength = 0;
};

}  // namespace Corvid
