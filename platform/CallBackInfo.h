#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The envelope of the platform SDK's initialisation answer.
struct CallBackInfo {
  int32_t code = 0;
  std::string msg;  // for initialisation: the JSON text of an AppInfo
  std::string param;
  std::vector<std::string> paramArr;
  std::string msgbody = "null";  // any JSON value, as its JSON text

  // nullopt for the JSON null; throws Corvid::ScriptError when the text is not JSON or a member is mistyped.
  static std::optional<CallBackInfo> FromJson(std::string_view json);
};
