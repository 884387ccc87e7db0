/*
 * Chooses where script text comes from and can serve it from a development folder. One
 * process-wide slot holds the source: Current fills it on first use, SetCurrent replaces it and
 * engine shutdown empties it. FolderTextAssetSource either lists the folder's scripts or maps an
 * asset path to a file and reads it.
 */
#include "script/TextAssetSource.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/ProcessState.h"
#include "base/SafeNames.h"
#include "script/LuaConst.h"
#include "script/ScriptPathList.h"

namespace Corvid {

namespace {

std::unique_ptr<TextAssetSource>& Slot() {
  static std::unique_ptr<TextAssetSource> source;
  return source;
}
// Each engine reads its scripts from the source it was given, or from its bundles.
[[maybe_unused]] const bool g_reset = ProcessState::OnEngineShutdown([] { Slot().reset(); });

TextAssetSource::Factory& DefaultFactory() {
  static TextAssetSource::Factory factory = nullptr;
  return factory;
}

class NoTextAssets : public TextAssetSource {
 public:
  std::optional<std::string> LoadText(std::string_view) override { return std::nullopt; }
};

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

std::string_view WithoutPrefix(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

}  // namespace

TextAssetSource& TextAssetSource::Current() {
  // SetDefault does not touch a source that already exists; its factory takes effect when the slot
  // is next empty.
  if (!Slot()) Slot() = DefaultFactory() ? DefaultFactory()() : std::make_unique<NoTextAssets>();
  return *Slot();
}

void TextAssetSource::SetCurrent(std::unique_ptr<TextAssetSource> source) { Slot() = std::move(source); }

void TextAssetSource::SetDefault(Factory factory) { DefaultFactory() = factory; }

std::optional<std::string> FolderTextAssetSource::LoadText(std::string_view assetPath) {
  if (assetPath == LuaConst::luaPathStr) {
    std::vector<std::string> scripts;
    std::error_code ec;
    // On an error the walk stops, and the paths found so far are still listed.
    for (std::filesystem::recursive_directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".lua")
        scripts.push_back(it->path().lexically_relative(m_folder).generic_string());
    return ScriptPathList(std::move(scripts));
  }
  std::string_view relative = WithoutPrefix(assetPath, LuaConst::luaDir_bundle);
  // A changed size means the prefix was there. What follows it, such as
  // "lua_64/Logic/Hall.lua.txt", loses the folder and the 4 characters of ".txt" and becomes
  // "Logic/Hall.lua"; a path without the prefix is used as it is.
  if (relative.size() != assetPath.size()) {
    relative = WithoutPrefix(WithoutPrefix(relative, "lua_64/"), "lua_32/");
    if (relative.ends_with(".txt")) relative.remove_suffix(4);
  }
  // Tested after the rewriting, because this is the path that gets joined to the folder.
  if (!relative.ends_with(".lua") || !IsSafeRelativeName(relative)) return std::nullopt;
  return ReadFile(m_folder / relative);
}

}  // namespace Corvid
