#pragma once
#include <any>
#include <string>

namespace Corvid {

// A message name with its parameter, as the background worker posts it.
struct NotiData {
  std::string evName;
  std::any evParam;
  NotiData(std::string name, std::any param) : evName(std::move(name)), evParam(std::move(param)) {}
};

}  // namespace Corvid
