#pragma once
#include <string>
#include <string_view>

#include "engine/Object.h"

namespace kiln {

// A text asset: raw bytes, handed on unchanged.
class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::string bytes) : Object(std::move(name)), m_bytes(std::move(bytes)) {}
  const std::string& bytes() const { return m_bytes; }
  std::string_view text() const { return m_bytes; }

 private:
  std::string m_bytes;
};

}  // namespace kiln
