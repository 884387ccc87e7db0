#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

namespace Corvid {

// Registry references of script functions by dotted path. By-name calls run every frame, so a hit is an
// inline hash and one probe: no allocation, no division.
class FunctionCache {
 public:
  int Find(std::string_view path) const {
    if (m_slots.empty()) return LUA_NOREF;
    const Key key = KeyOf(path);
    for (size_t i = key.hash & m_mask;; i = (i + 1) & m_mask) {
      const Slot& slot = m_slots[i];
      if (slot.ref == LUA_NOREF) return LUA_NOREF;
      if (slot.key == key && MiddleEqual(slot.path, path)) return slot.ref;
    }
  }

  void Add(std::string_view path, int ref) {
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    Insert(Slot{KeyOf(path), ref, std::string(path)});
    ++m_count;
  }

  // Forgets every function, releasing its reference.
  void Clear(lua_State* L) {
    for (const Slot& slot : m_slots)
      if (slot.ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, slot.ref);
    m_slots.clear();
    m_mask = 0;
    m_count = 0;
  }

 private:
  // The size with the first, the last and (above 16 bytes) a middle eight bytes: paths are short and differ
  // mostly at their ends, so these hash well and, up to 24 bytes, compare the whole path without reaching
  // for the stored string.
  struct Key {
    size_t size;
    uint64_t head, tail, middle, hash;
    bool operator==(const Key&) const = default;
  };
  // The key and the reference first: a probe reads only those for any path up to 24 bytes.
  struct Slot {
    Key key{};
    int ref = LUA_NOREF;
    std::string path;
  };

  static uint64_t Word(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
  }

  static Key KeyOf(std::string_view s) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    Key key{s.size(), 0, 0, 0, 0};
    if (s.size() >= 8) {
      key.head = Word(s.data());
      key.tail = Word(s.data() + s.size() - 8);
    } else {
      std::memcpy(&key.head, s.data(), s.size());
    }
    if (s.size() > 16) key.middle = Word(s.data() + std::min<size_t>(8, s.size() - 16));
    uint64_t h = ((s.size() * k) ^ key.head) * k;
    h = (h ^ key.tail) * k;
    key.hash = h ^ (h >> 29);
    return key;
  }

  // Equal keys: the bytes from 16 to the last eight are left to compare, eight at a time; the last word may
  // overlap the ones already compared.
  static bool MiddleEqual(const std::string& a, std::string_view b) {
    for (size_t i = 16; i + 8 < b.size(); i += 8) {
      const size_t at = std::min(i, b.size() - 16);
      if (Word(a.data() + at) != Word(b.data() + at)) return false;
    }
    return true;
  }

  void Insert(Slot slot) {
    size_t i = slot.key.hash & m_mask;
    while (m_slots[i].ref != LUA_NOREF) i = (i + 1) & m_mask;
    m_slots[i] = std::move(slot);
  }

  void Grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 32 : old.size() * 2, Slot{});
    m_mask = m_slots.size() - 1;
    for (Slot& slot : old)
      if (slot.ref != LUA_NOREF) Insert(std::move(slot));
  }

  std::vector<Slot> m_slots;
  size_t m_mask = 0;
  size_t m_count = 0;
};

}  // namespace Corvid
