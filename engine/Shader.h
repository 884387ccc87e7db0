#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace kiln {

// A shader as materials name it: its name and the properties it declares. Nothing is compiled headless.
class Shader : public Object {
 public:
  enum class PropertyKind { Color, Texture };
  struct Property {
    std::string name;
    PropertyKind kind;
  };

  Shader(std::string name, std::vector<Property> properties) : Object(std::move(name)), m_properties(std::move(properties)) {}

  const std::vector<Property>& properties() const { return m_properties; }
  bool Declares(std::string_view property) const;

  // The running engine's shader of that name; null when there is none or no engine runs.
  static Shader* Find(std::string_view name);

 private:
  std::vector<Property> m_properties;
};

}  // namespace kiln
