#pragma once
#include <string>

// The role attributes of the platform's role calls. The scripts send them as JSON text; the shell passes
// that text through and never builds one.
struct GameRoleInfo {
  std::string UserID;
  std::string UserName;
  std::string UserLevel;
  std::string UserDiamond;
  std::string UserVipLevel;
  std::string UserCreateTime;
  std::string ServerID;
  std::string ServerName;
  std::string UserGuildID;
  std::string UserGuild;
  std::string ExtraStr;
};
