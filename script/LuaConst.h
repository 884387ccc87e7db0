#pragma once

namespace Corvid {

// Settings of the binding layer that the shell uses.
struct LuaConst {
  static constexpr const char* luaDir_bundle = "Assets/AssetBundle/lua/";
  static constexpr const char* luaPathStr = "Assets/AssetBundle/lua/luapath.txt";
  static bool openLuaSocket;
  // The runtime's own log switch: print writes nothing while it is off.
  static bool useLog;
};

}  // namespace Corvid
