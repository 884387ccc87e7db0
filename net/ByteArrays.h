#pragma once
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

class IByteArrays {
 public:
  virtual ~IByteArrays() = default;
  virtual size_t Length() = 0;
  virtual std::vector<uint8_t> Read(size_t length) = 0;
  virtual void Write(std::span<const uint8_t> bytes) = 0;
  virtual std::vector<uint8_t> GetBytes(size_t length) = 0;
  virtual void Insert(size_t index, std::span<const uint8_t> bytes) = 0;
};

// A connection's receive queue. Consumed bytes are skipped by a read offset and compacted away only
// once they outweigh the live ones, so removing n bytes from the front costs O(n) amortized.
class ByteArrays : public IByteArrays {
 public:
  size_t Length() override;
  // Both throw Corvid::ScriptError("length error: don't have so many bytes to read") past the content.
  std::vector<uint8_t> Read(size_t length) override;
  std::vector<uint8_t> GetBytes(size_t length) override;
  void Write(std::span<const uint8_t> bytes) override;
  // An index past the content appends.
  void Insert(size_t index, std::span<const uint8_t> bytes) override;

  // Drops everything held.
  void Clear();

  // Copies the first out.size() bytes into `out` without removing them; false when fewer are held.
  [[nodiscard]] bool Peek(std::span<uint8_t> out);
  // Removes the first out.size() bytes into `out`; false, with nothing removed, when fewer are held.
  [[nodiscard]] bool Take(std::span<uint8_t> out);

 private:
  void CheckLength(size_t length) const;
  void Compact();

  std::recursive_mutex _locker;
  std::vector<uint8_t> _bytes;
  size_t _head = 0;
};
