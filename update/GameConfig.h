#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace Corvid {

// The two configuration documents read before the application frame starts.
class GameConfig {
 public:
  // The "url" of every "SelfUrl" child of the local configuration's root, in document order. Throws
  // std::runtime_error when the text is not well-formed XML.
  static std::vector<std::string> SelfUrls(std::string_view localXml);
  // Applies the game configuration's root children in document order to the settings they name. Throws
  // std::runtime_error on the first child that cannot be applied; what came before it stays applied.
  static void Apply(std::string_view gameXml);
};

}  // namespace Corvid
