#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Shader.h"

namespace kiln {

// The shaders one engine knows by name: a built-in set with the usual names, and those registered later.
class ShaderLibrary {
 public:
  ShaderLibrary();
  ShaderLibrary(const ShaderLibrary&) = delete;
  ShaderLibrary& operator=(const ShaderLibrary&) = delete;
  ~ShaderLibrary();

  Shader* Find(std::string_view name) const;
  // Adds a shader; a name known already keeps its shader (materials hold it) and returns that one.
  Shader* Register(const std::string& name, std::vector<Shader::Property> properties = {});

 private:
  std::map<std::string, std::unique_ptr<Shader>, std::less<>> m_shaders;
};

}  // namespace kiln
