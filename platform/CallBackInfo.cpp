#include "platform/CallBackInfo.h"

#include "platform/SDKJson.h"

std::optional<CallBackInfo> CallBackInfo::FromJson(std::string_view json) {
  SDKJson reader("CallBackInfo");
  const auto object = reader.Parse(json);
  if (!object) return std::nullopt;
  CallBackInfo info;
  for (auto [key, value] : *object) {
    if (key == "code")
      reader.Read(value, key, info.code);
    else if (key == "msg")
      reader.Read(value, key, info.msg);
    else if (key == "param")
      reader.Read(value, key, info.param);
    else if (key == "paramArr")
      reader.Read(value, key, info.paramArr);
    else if (key == "msgbody")
      reader.ReadJson(value, info.msgbody);
  }
  return info;
}
