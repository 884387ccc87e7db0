#pragma once
#include <string>

// The order attributes of the platform's payment call. The scripts send them as JSON text; the shell passes
// that text through and never builds one.
struct GameOrderInfo {
  std::string OrderId;
  std::string ProductId;
  std::string ProductName;
  std::string ProductDesc;
  std::string TotalAmount;
  std::string TotalCount;
  std::string UnitPrice;
  std::string CallbackUrl;
  std::string PayType;
  std::string PayWay;
  std::string ExtraStr;
};
