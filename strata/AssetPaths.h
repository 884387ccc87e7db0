#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace Strata {

// One path of an AssetPaths list: a view that also turns into a std::string where one is wanted
// (`for (const std::string& path : bundle.assets)` still reads naturally).
struct AssetPath : std::string_view {
  using std::string_view::string_view;
  constexpr AssetPath(std::string_view view) : std::string_view(view) {}
  operator std::string() const { return std::string(data(), size()); }
};

// The asset paths of one bundle, kept back to back in one block instead of one allocation each: a
// large manifest lists a hundred thousand of them, and their allocations were most of its load time.
class AssetPaths {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = AssetPath;
    using difference_type = std::ptrdiff_t;
    using reference = AssetPath;
    using pointer = void;
    iterator() = default;
    iterator(const AssetPaths* list, size_t i) : m_list(list), m_i(i) {}
    AssetPath operator*() const { return (*m_list)[m_i]; }
    iterator& operator++() {
      ++m_i;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++m_i;
      return was;
    }
    bool operator==(const iterator&) const = default;

   private:
    const AssetPaths* m_list = nullptr;
    size_t m_i = 0;
  };

  AssetPaths() = default;
  AssetPaths(std::initializer_list<std::string_view> paths) {
    for (std::string_view path : paths) push_back(path);
  }
  explicit AssetPaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) push_back(path);
  }

  void push_back(std::string_view path) {
    m_text.append(path);
    m_ends.push_back(static_cast<uint32_t>(m_text.size()));
  }
  // Replaces the list with the paths of `text` cut at `ends`, sized exactly.
  void Assign(std::string_view text, const std::vector<uint32_t>& ends) {
    m_text.assign(text);
    m_ends.assign(ends.begin(), ends.end());
  }
  void clear() {
    m_text.clear();
    m_ends.clear();
  }

  size_t size() const { return m_ends.size(); }
  bool empty() const { return m_ends.empty(); }
  AssetPath operator[](size_t i) const {
    const uint32_t start = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_text).substr(start, m_ends[i] - start);
  }
  AssetPath front() const { return (*this)[0]; }
  AssetPath back() const { return (*this)[size() - 1]; }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }
  std::vector<std::string> ToVector() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::string_view path : *this) out.emplace_back(path);
    return out;
  }

  bool operator==(const AssetPaths&) const = default;

 private:
  std::string m_text;
  std::vector<uint32_t> m_ends;
};

}  // namespace Strata
