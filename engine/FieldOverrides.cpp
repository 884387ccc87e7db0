/*
 * Keeps field values by component type name and writes them into a component through its type's
 * setters; a value that does not fit is logged and the others still apply.
 */
#include "engine/ComponentRegistry.h"
#include "engine/LogOutput.h"

namespace kiln {

void ComponentRegistry::SetFieldOverride(const std::string& type, const std::string& field, FieldValue value) {
  // Repeats for one field are kept and applied in call order.
  m_overrides[type].emplace_back(field, std::move(value));
}

void ComponentRegistry::ApplyOverrides(Component& component) const {
  if (m_overrides.empty()) return;
  const ComponentType* type = Find(component);
  if (!type) return;
  auto it = m_overrides.find(type->name);
  if (it == m_overrides.end()) return;
  for (const auto& [field, value] : it->second) {
    auto setter = type->fields.find(field);
    if (setter == type->fields.end() || !setter->second(component, value))
      LogOutput::Instance().Log(LogLevel::Warning, "setting " + type->name + "." + field + ": the value does not fit");
  }
}

}  // namespace kiln
