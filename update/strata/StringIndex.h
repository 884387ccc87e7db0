#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace Strata {

// A flat, open-addressed map from borrowed keys to 32-bit values. The keys are views: their bytes
// must outlive the index (the manifest keeps them in its bundles or its own arena), which is what
// spares one allocation per asset path. Each slot holds its key, hash and value, so a probe touches
// one place and growing needs no hashing.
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
  size_t size() const { return m_size; }

  static uint64_t Hash(std::string_view key);

 private:
  // hash is the key's hash with its lowest bit set, so that 0 marks a free slot; its high half picks
  // the slot, the whole of it is compared before the key's bytes are.
  struct Slot {
    const char* data = nullptr;
    uint64_t hash = 0;
    uint32_t size = 0;
    uint32_t value = 0;
  };
  static uint64_t Stored(uint64_t hash) { return hash | 1; }
  size_t Locate(std::string_view key, uint64_t hash) const;
  void Grow(size_t slots);

  std::vector<Slot> m_slots;
  size_t m_size = 0;
  size_t m_mask = 0;
};

}  // namespace Strata
