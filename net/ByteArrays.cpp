/*
 * Keeps all bytes in one vector, where those before _head are consumed and the rest are live.
 * _head never passes the end, so the subtraction that gives the live count cannot wrap. Public
 * methods hold _locker throughout; it must be recursive because Read and Take call GetBytes and
 * Peek, which lock again. CheckLength and Compact rely on their caller's lock.
 */
#include "net/ByteArrays.h"

#include <algorithm>
#include <cstring>

#include "base/ScriptError.h"

size_t ByteArrays::Length() {
  std::lock_guard lock(_locker);
  return _bytes.size() - _head;
}

void ByteArrays::CheckLength(size_t length) const {
  if (length > _bytes.size() - _head) throw Corvid::ScriptError("length error: don't have so many bytes to read");
}

std::vector<uint8_t> ByteArrays::GetBytes(size_t length) {
  std::lock_guard lock(_locker);
  CheckLength(length);
  return std::vector<uint8_t>(_bytes.begin() + _head, _bytes.begin() + _head + length);
}

std::vector<uint8_t> ByteArrays::Read(size_t length) {
  std::lock_guard lock(_locker);
  std::vector<uint8_t> out = GetBytes(length);
  _head += length;
  Compact();
  return out;
}

bool ByteArrays::Peek(std::span<uint8_t> out) {
  std::lock_guard lock(_locker);
  if (out.size() > _bytes.size() - _head) return false;
  // An empty span or vector may have a null data pointer, which memcpy must not be given.
  if (!out.empty()) std::memcpy(out.data(), _bytes.data() + _head, out.size());
  return true;
}

bool ByteArrays::Take(std::span<uint8_t> out) {
  std::lock_guard lock(_locker);
  if (!Peek(out)) return false;
  _head += out.size();
  Compact();
  return true;
}

void ByteArrays::Write(std::span<const uint8_t> bytes) {
  std::lock_guard lock(_locker);
  Compact();
  _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
}

void ByteArrays::Insert(size_t index, std::span<const uint8_t> bytes) {
  std::lock_guard lock(_locker);
  // The index counts from the first live byte, not from the start of the vector.
  const size_t at = _head + std::min(index, _bytes.size() - _head);
  _bytes.insert(_bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin(), bytes.end());
}

void ByteArrays::Clear() {
  std::lock_guard lock(_locker);
  _bytes.clear();
  _head = 0;
}

// With 4096 bytes consumed, 4096 live ones are moved to the front, but 5000 stay put until more is
// read.
void ByteArrays::Compact() {
  if (_head == _bytes.size()) {
    _bytes.clear();
    _head = 0;
  } else if (_head >= 4096 && _head >= _bytes.size() - _head) {
    _bytes.erase(_bytes.begin(), _bytes.begin() + static_cast<ptrdiff_t>(_head));
    _head = 0;
  }
}
