#include "script/LuaLoader.h"

#include "script/LuaConst.h"
#include "script/TextAssetSource.h"

namespace Corvid {

namespace {
LuaLoader* g_instance = nullptr;
// Only the tree built for this process's pointer width is read.
constexpr const char* kTree = sizeof(void*) == 8 ? "lua_64/" : "lua_32/";
}  // namespace

LuaLoader::LuaLoader() { g_instance = this; }

LuaLoader::~LuaLoader() {
  if (g_instance == this) g_instance = nullptr;
}

LuaLoader* LuaLoader::Instance() { return g_instance; }

std::string LuaLoader::AssetPathOf(std::string_view name) const {
  std::string file(name);
  if (!file.ends_with(".lua")) file += ".lua";
  // The first entry that contains the name wins: list order decides between similar paths.
  for (const auto& entry : bundleSearchPaths)
    if (entry.find(file) != std::string::npos) return std::string(LuaConst::luaDir_bundle) + kTree + entry + ".txt";
  return file;
}

std::optional<std::string> LuaLoader::ReadFile(std::string_view name) const {
  return TextAssetSource::Current().LoadText(AssetPathOf(name));
}

}  // namespace Corvid
