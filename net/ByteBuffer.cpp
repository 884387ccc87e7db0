/*
 * Builds and reads message bodies as one run of little-endian bytes. Writers encode a value and
 * hand it to Append, which also moves m_nLength by a separately given amount. Readers pass through
 * Require and Take, which check the bounds and advance m_pos, and then usually add to
 * m_nCurReadLength. A buffer accepts either writes or reads depending on m_readMode, and after
 * Close it accepts neither. The two counters are bookkeeping beside the real size and position,
 * and scripts can set them, so neither may be used as a bounds check.
 */
#include "net/ByteBuffer.h"

#include <bit>
#include <cstring>
#include <limits>

#include "base/Debug.h"
#include "base/ScriptError.h"
#include "base/Utf16.h"
#include "util/Util.h"

namespace Corvid {

namespace {

constexpr const char* kPastEnd = "read past the end of the buffer";

template <class T>
void StoreLE(char* out, T v) {
  using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                                    std::conditional_t<sizeof(T) == 4, int32_t, int64_t>, T>>;
  // Floats travel as their bit pattern and integers as the unsigned type of the same width, so the
  // shifts below work on plain bits: uint16_t 0x1234 is stored as 34 12 on any host.
  U u = std::bit_cast<U>(v);
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

template <class T>
T LoadLE(const char* in) {
  using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                                    std::conditional_t<sizeof(T) == 4, int32_t, int64_t>, T>>;
  U u = 0;
  // The cast to uint8_t comes first because char may be signed: a byte 0xFF would otherwise widen
  // to all ones and overwrite the higher bytes of the result.
  for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(static_cast<U>(static_cast<uint8_t>(in[i])) << (8 * i));
  return std::bit_cast<T>(u);
}

// The counters are 32-bit and wrap rather than overflow.
int32_t AddWrapping(int32_t counter, int64_t n) {
  // Unsigned addition is what makes the wrap well defined: 2147483647 plus 1 gives -2147483648. Of
  // n just the low 32 bits count.
  return static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}

}  // namespace

ByteBuffer::ByteBuffer() = default;

ByteBuffer ByteBuffer::View(std::string_view data) {
  ByteBuffer b;
  b.m_view = data;
  b.m_viewing = true;
  b.m_readMode = true;
  b.m_nLength = static_cast<int32_t>(data.size());
  return b;
}

// m_viewing is left at its default, false, so Bytes() of the copy reads m_data even when the
// source was a view. The read position and both counters carry over, so a copy continues where the
// source stood.
ByteBuffer::ByteBuffer(const ByteBuffer& other)
    : m_data(other.Bytes()),
      m_pos(other.m_pos),
      m_readMode(other.m_readMode),
      m_closed(other.m_closed),
      m_nLength(other.m_nLength),
      m_nCurReadLength(other.m_nCurReadLength) {}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
  if (this != &other) {
    m_data.assign(other.Bytes());
    m_view = {};
    // Without this reset, a buffer that was a view would go on reading its old borrowed bytes
    // instead of the ones just assigned.
    m_viewing = false;
    m_pos = other.m_pos;
    m_readMode = other.m_readMode;
    m_closed = other.m_closed;
    m_nLength = other.m_nLength;
    m_nCurReadLength = other.m_nCurReadLength;
  }
  return *this;
}

ByteBuffer::ByteBuffer(std::optional<std::string_view> data) {
  // Missing data is not the same as empty data: an empty text still gives a read-mode buffer,
  // where writes and scalar reads throw.
  if (!data) return;
  m_data.assign(data->data(), data->size());
  m_readMode = true;
  m_nLength = static_cast<int32_t>(data->size());
}

// `count` is what goes on the wire, `counted` what m_nLength grows by; WriteString and WriteBuffer
// pass different values for the two. Both checks come before the append, so a refused write
// changes nothing.
void ByteBuffer::Append(const void* bytes, size_t count, int64_t counted) {
  if (m_closed) throw ScriptError("the buffer is closed");
  if (m_readMode) throw ScriptError("cannot write to a received buffer");
  m_data.append(static_cast<const char*>(bytes), count);
  m_nLength = AddWrapping(m_nLength, counted);
}

template <class T>
static std::string Encoded(T v) {
  std::string out(sizeof(T), '\0');
  StoreLE(out.data(), v);
  return out;
}

void ByteBuffer::WriteByte(uint8_t v) { Append(&v, 1, 1); }
void ByteBuffer::WriteBool(bool v) {
  const uint8_t b = v ? 1 : 0;
  Append(&b, 1, 1);
}
void ByteBuffer::WriteUInt16(uint16_t v) { Append(Encoded(v).data(), 2, 2); }
void ByteBuffer::WriteInt16(int16_t v) { Append(Encoded(v).data(), 2, 2); }
void ByteBuffer::WriteUInt32(uint32_t v) { Append(Encoded(v).data(), 4, 4); }
void ByteBuffer::WriteInt32(int32_t v) { Append(Encoded(v).data(), 4, 4); }
void ByteBuffer::WriteInt64(int64_t v) { Append(Encoded(v).data(), 8, 8); }
void ByteBuffer::WriteSingle(float v) { Append(Encoded(v).data(), 4, 4); }
void ByteBuffer::WriteDouble(double v) { Append(Encoded(v).data(), 8, 8); }

void ByteBuffer::WriteString(std::string_view v) {
  // The prefix cannot express more; a wrong prefix would desynchronise the whole body.
  if (v.size() > std::numeric_limits<uint16_t>::max()) throw ScriptError("WriteString: text longer than 65535 bytes");
  const std::string utf8 = Utf16::SanitizeUtf8(v);
  // Tested again because the prefix counts the sanitised bytes, whose number need not equal that
  // of the input.
  if (utf8.size() > std::numeric_limits<uint16_t>::max()) throw ScriptError("WriteString: text longer than 65535 bytes");
  // "abc" becomes 03 00 61 62 63: five bytes are appended while m_nLength grows by 3.
  std::string out = Encoded(static_cast<uint16_t>(utf8.size())) + utf8;
  Append(out.data(), out.size(), static_cast<int64_t>(utf8.size()));
}

void ByteBuffer::WriteString(std::string_view v, int32_t length) {
  if (length < 0) throw ScriptError("WriteString: length must not be negative");
  // `length` counts UTF-16 units, so 16 gives a field of 32 bytes. The doubling is done in 64 bits
  // to keep the multiplication itself from overflowing.
  const std::string out = Util::UTF8ToUTF16(v, static_cast<int>(2 * static_cast<int64_t>(length)));
  Append(out.data(), out.size(), 2 * static_cast<int64_t>(length));
}

void ByteBuffer::WriteBytes(std::string_view v) { Append(v.data(), v.size(), static_cast<int64_t>(v.size())); }
void ByteBuffer::WriteBuffer(std::string_view v) { Append(v.data(), v.size(), 2 * static_cast<int64_t>(v.size())); }

void ByteBuffer::Require(size_t count) const {
  if (m_closed) throw ScriptError("the buffer is closed");
  // m_pos never passes the size, so the subtraction cannot wrap, whereas m_pos + count could for a
  // huge count. A write-mode buffer gets the same error as one that has run out.
  if (!m_readMode || count > Bytes().size() - m_pos) throw ScriptError(kPastEnd);
}

std::string_view ByteBuffer::Take(size_t count) {
  Require(count);
  const std::string_view out = Bytes().substr(m_pos, count);
  m_pos += count;
  return out;
}

void ByteBuffer::AddRead(int64_t n) { m_nCurReadLength = AddWrapping(m_nCurReadLength, n); }

template <class T>
T ByteBuffer::ReadScalar() {
  const T v = LoadLE<T>(Take(sizeof(T)).data());
  // Counted after Take, so that a read that throws leaves m_nCurReadLength as it was.
  AddRead(sizeof(T));
  return v;
}

bool ByteBuffer::ReadBool() { return ReadScalar<uint8_t>() != 0; }
uint8_t ByteBuffer::ReadByte() { return ReadScalar<uint8_t>(); }
uint16_t ByteBuffer::ReadUInt16() { return ReadScalar<uint16_t>(); }
int16_t ByteBuffer::ReadInt16() { return ReadScalar<int16_t>(); }
uint32_t ByteBuffer::ReadUInt32() { return ReadScalar<uint32_t>(); }
int32_t ByteBuffer::ReadInt32() { return ReadScalar<int32_t>(); }
std::string ByteBuffer::ReadInt64() { return std::to_string(ReadScalar<int64_t>()); }
int64_t ByteBuffer::ReadLong() {
  const int64_t l = ReadScalar<int64_t>();
  Debug::Log(" l is " + std::to_string(l));
  return l;
}
float ByteBuffer::ReadSingle() { return ReadScalar<float>(); }
double ByteBuffer::ReadDouble() { return ReadScalar<double>(); }

// `length` is in bytes here, unlike in WriteString(v, length): a field written with 16 is read
// back with 32.
std::string ByteBuffer::ReadString(int32_t length) {
  // The same conditions as in Require, tested without throwing. The sign has to be checked before
  // the cast, which would turn -1 into a huge size.
  if (m_closed || !m_readMode || length < 0 || static_cast<size_t>(length) > Bytes().size() - m_pos)
    return Util::UTF16ByteArrayToString(std::nullopt);  // logs "data is null!"
  const std::string_view bytes = Take(static_cast<size_t>(length));
  AddRead(length);
  return Util::UTF16ByteArrayToString(bytes);
}

std::string ByteBuffer::ReadString() {
  Require(2);
  // The count is peeked at without moving m_pos. Being signed, it is refused from 32768 upwards;
  // bytes 05 00 give 5, need 7 bytes in all and add 7 to the read counter.
  const int16_t n = LoadLE<int16_t>(Bytes().data() + m_pos);
  if (n < 0) throw ScriptError("ReadString: negative length");
  Require(2 + static_cast<size_t>(n));  // all or nothing: the count stays unread on failure
  m_pos += 2;
  const std::string_view bytes = Take(static_cast<size_t>(n));
  AddRead(n + 2);
  return Utf16::SanitizeUtf8(bytes);
}

// WriteBytes puts no count in front of its bytes, so a body meant for this overload needs a
// WriteInt32 with the count first.
std::string ByteBuffer::ReadBytes() {
  Require(4);
  const int32_t n = LoadLE<int32_t>(Bytes().data() + m_pos);
  if (n < 0) throw ScriptError("ReadBytes: negative length");
  Require(4 + static_cast<size_t>(n));
  m_pos += 4;
  std::string out(Take(static_cast<size_t>(n)));
  AddRead(static_cast<int64_t>(n) + 4);
  return out;
}

std::string ByteBuffer::ReadBytes(int32_t length) {
  if (length < 0) throw ScriptError("ReadBytes: length must not be negative");
  std::string out(Take(static_cast<size_t>(length)));
  AddRead(length);
  return out;
}

std::string ByteBuffer::ReadBuffer() {
  // m_nLength starts as the size of the whole body. After 4 of 10 bytes have been read, this
  // throws unless setLength has lowered it to 6 or less.
  if (m_nLength < 0) throw ScriptError(kPastEnd);
  return std::string(Take(static_cast<size_t>(m_nLength)));
}

// Gives the whole body in either mode, including bytes already read.
std::string ByteBuffer::ToBytes() const {
  if (m_closed) throw ScriptError("the buffer is closed");
  return std::string(Bytes());
}

void ByteBuffer::Close() {
  m_closed = true;
  m_data.clear();
  m_data.shrink_to_fit();
  m_view = {};
  // Keeps m_pos within the now empty bytes. The counters stay readable after closing.
  m_pos = 0;
}

}  // namespace Corvid
