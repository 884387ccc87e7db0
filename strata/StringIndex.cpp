/*
 * Maps strings to 32-bit values through two arrays: entries in insertion order, and a power-of-two
 * table of slots that point into them. Insert and Find hash the key and let Locate walk the slots,
 * starting from the hash's high half, to the key or the first free slot. The table is kept at most
 * half full, which Locate relies on to end its walk.
 */
#include "strata/StringIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Strata {

namespace {

constexpr uint64_t kSeed0 = 0xa0761d6478bd642full;
constexpr uint64_t kSeed1 = 0xe7037ed1a0b428dbull;

// The two halves of a 128-bit product folded together: cheap and mixes every input bit.
inline uint64_t Mix(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t Read8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

uint64_t StringIndex::Hash(std::string_view key) {
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = kSeed0 ^ n;
  while (n >= 16) {
    h = Mix(Read8(p) ^ kSeed1, Read8(p + 8) ^ h);
    p += 16;
    n -= 16;
  }
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = Read8(p);
    // For 8 to 15 bytes the two reads overlap and cover the whole tail: with n = 11 they take
    // bytes 0 to 7 and 3 to 10.
    b = Read8(p + n - 8);
  } else if (n > 0) {
    for (size_t i = 0; i < n; ++i) a |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  }
  return Mix(a ^ kSeed1 ^ h, b ^ kSeed0);
}

void StringIndex::Reserve(size_t count) {
  m_entries.reserve(count);
  // At most half full: probes stay short.
  const size_t slots = std::bit_ceil(count * 2 < 16 ? size_t{16} : count * 2);
  if (slots > m_slots.size()) Grow(slots);
}

void StringIndex::Clear() {
  m_entries.clear();
  std::fill(m_slots.begin(), m_slots.end(), Slot{});
}

size_t StringIndex::Locate(std::string_view key, uint64_t hash) const {
  const uint32_t tag = static_cast<uint32_t>(hash);
  size_t i = static_cast<size_t>(hash >> 32) & m_mask;
  while (true) {
    const Slot& slot = m_slots[i];
    if (slot.entry == 0) return i;
    if (slot.tag == tag && m_entries[slot.entry - 1].key() == key) return i;
    i = (i + 1) & m_mask;
  }
}

void StringIndex::Grow(size_t slots) {
  m_slots.assign(slots, Slot{});
  m_mask = slots - 1;
  for (size_t e = 0; e < m_entries.size(); ++e) {
    // The entries' keys already differ, so only a free slot is sought and no keys are compared.
    const uint64_t hash = Hash(m_entries[e].key());
    size_t i = static_cast<size_t>(hash >> 32) & m_mask;
    while (m_slots[i].entry != 0) i = (i + 1) & m_mask;
    m_slots[i] = {static_cast<uint32_t>(e + 1), static_cast<uint32_t>(hash)};
  }
}

// The returned pointer leads into m_entries, so a later Insert or Reserve can leave it dangling.
std::pair<uint32_t*, bool> StringIndex::Insert(std::string_view key, uint64_t hash, uint32_t value) {
  // Grows before locating, since Grow reassigns the slots. A ninth key in 16 slots gives 18 > 16
  // and a table of bit_ceil(36) = 64.
  if ((m_entries.size() + 1) * 2 > m_slots.size()) Grow(std::bit_ceil(std::max<size_t>(16, (m_entries.size() + 1) * 4)));
  const size_t i = Locate(key, hash);
  if (m_slots[i].entry != 0) return {&m_entries[m_slots[i].entry - 1].value, false};
  m_entries.push_back({key.data(), static_cast<uint32_t>(key.size()), value});
  m_slots[i] = {static_cast<uint32_t>(m_entries.size()), static_cast<uint32_t>(hash)};
  return {&m_entries.back().value, true};
}

const uint32_t* StringIndex::Find(std::string_view key) const {
  // An index that was never filled may have no slots at all, and Locate would read one.
  if (m_entries.empty()) return nullptr;
  const size_t i = Locate(key, Hash(key));
  return m_slots[i].entry != 0 ? &m_entries[m_slots[i].entry - 1].value : nullptr;
}

}  // namespace Strata
