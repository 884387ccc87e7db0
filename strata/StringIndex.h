#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace Strata {

// A flat, open-addressed map from borrowed keys to 32-bit values. The keys are views: their bytes
// must outlive the index (the manifest keeps them in its bundles or its own arena), which is what
// spares one allocation per asset path.
class StringIndex {
 public:
  void Reserve(size_t count);
  void Clear();
  // Adds key with value unless it is there; either way the key's value slot, and whether it is new.
  std::pair<uint32_t*, bool> Insert(std::string_view key, uint32_t value) { return Insert(key, Hash(key), value); }
  // The same with the key's Hash computed ahead, so that Prefetch can bring its slot in meanwhile.
  std::pair<uint32_t*, bool> Insert(std::string_view key, uint64_t hash, uint32_t value);
  void Prefetch(uint64_t hash) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[static_cast<size_t>(hash >> 32) & m_mask]);
  }
  // Maps key to value, replacing an earlier value; true when the key is new.
  bool Set(std::string_view key, uint32_t value) {
    auto [slot, inserted] = Insert(key, value);
    *slot = value;
    return inserted;
  }
  const uint32_t* Find(std::string_view key) const;
  uint32_t* Find(std::string_view key) {
    return const_cast<uint32_t*>(static_cast<const StringIndex*>(this)->Find(key));
  }
  size_t size() const { return m_entries.size(); }

  static uint64_t Hash(std::string_view key);

 private:
  // entry is the entry's position + 1, 0 marks a free slot; tag holds the hash's low half.
  struct Slot {
    uint32_t entry = 0;
    uint32_t tag = 0;
  };
  // A key as a pointer and a 32-bit length: 16 bytes an entry, a hundred thousand of them per manifest.
  struct Entry {
    const char* data;
    uint32_t size;
    uint32_t value;
    std::string_view key() const { return {data, size}; }
  };
  size_t Locate(std::string_view key, uint64_t hash) const;
  void Grow(size_t slots);

  std::vector<Slot> m_slots;
  std::vector<Entry> m_entries;
  size_t m_mask = 0;
};

}  // namespace Strata
