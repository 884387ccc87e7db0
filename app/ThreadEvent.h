#pragma once
#include <any>
#include <string>
#include <vector>

namespace Corvid {

// A job for the background worker: its kind and its parameters.
struct ThreadEvent {
  std::string Key;
  std::vector<std::any> evParams;
};

}  // namespace Corvid
