#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/TextAsset.h"

namespace kiln {

// Built-in resources: files under the app package's Resources/, loaded by path without extension.
class Resources {
 public:
  explicit Resources(std::filesystem::path root) : m_root(std::move(root)) {}
  // The text asset at the path (any extension of the text kinds); null when there is none.
  TextAsset* LoadText(std::string_view path);
  // Forgets loaded assets that nobody holds.
  void UnloadUnused();

 private:
  std::filesystem::path m_root;
  std::map<std::string, std::unique_ptr<TextAsset>, std::less<>> m_loaded;
};

}  // namespace kiln
