/*
 * Matches declared property names exactly, and resolves shader names through the current engine's
 * library, if an engine is running.
 */
#include "engine/Shader.h"

#include "engine/Engine.h"
#include "engine/ShaderLibrary.h"

namespace kiln {

bool Shader::Declares(std::string_view property) const {
  for (const auto& p : m_properties)
    if (p.name == property) return true;
  return false;
}

Shader* Shader::Find(std::string_view name) {
  Engine* engine = Engine::Current();
  return engine ? engine->shaders().Find(name) : nullptr;
}

}  // namespace kiln
