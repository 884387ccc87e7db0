#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Decoded frames back to back in one block, oldest first. Cleared, it keeps a moderate amount of memory
// for the next frames, so that a connection's steady traffic allocates nothing; what a flood grew it to
// goes.
class FrameBatch {
 public:
  static constexpr size_t kKeptBytes = 256 * 1024;

  size_t size() const { return m_ends.size(); }
  bool empty() const { return m_ends.empty(); }
  // Bytes of all its frames.
  size_t bytes() const { return m_bytes.size(); }
  std::span<const uint8_t> operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::span(m_bytes).subspan(begin, m_ends[i] - begin);
  }

  // Room for one more frame of `size` bytes, at the end; valid until the next change.
  std::span<uint8_t> Add(size_t size) {
    const size_t begin = m_bytes.size();
    m_bytes.resize(begin + size);
    m_ends.push_back(m_bytes.size());
    return std::span(m_bytes).subspan(begin);
  }
  void DropLast() {
    m_ends.pop_back();
    m_bytes.resize(m_ends.empty() ? 0 : m_ends.back());
  }
  // Moves the frames of `other` behind its own; `other` is left empty.
  void Append(FrameBatch& other) {
    if (empty()) {
      std::swap(m_bytes, other.m_bytes);
      std::swap(m_ends, other.m_ends);
    } else {
      const size_t base = m_bytes.size();
      m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
      for (size_t end : other.m_ends) m_ends.push_back(base + end);
    }
    other.Clear();
  }
  void Clear() {
    if (m_bytes.capacity() > kKeptBytes) {
      m_bytes = {};
      m_ends = {};
    } else {
      m_bytes.clear();
      m_ends.clear();
    }
  }

 private:
  std::vector<uint8_t> m_bytes;
  std::vector<size_t> m_ends;
};
