#pragma once
#include <string>

namespace Corvid {

// The fields of an OAuth access-token answer.
struct Access_token {
  std::string access_token;
  std::string expires_in;
  std::string refresh_token;
  std::string openid;
  std::string scope;
  std::string unionid;
};

// The fields of the social platform's user-information answer.
struct WXuserInfo {
  std::string openid;
  std::string nickname;
  std::string sex;
  std::string province;
  std::string city;
  std::string country;
  std::string headimgurl;
  std::string privilege;
  std::string unionid;
};

}  // namespace Corvid
