/*
 * Turns a scene file's material text into renderer slots, choosing for each entry between a loaded
 * asset and a new material made from a shader. The list is built locally and moved out only at the
 * end, so a failed entry leaves the caller's value as it was.
 */
#include "engine/MaterialList.h"

#include <cctype>

#include "engine/SceneFields.h"

namespace kiln {

namespace {
// Ignores case, so "Wall.MAT" counts as an asset path.
bool EndsWithMat(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".mat";
}
}  // namespace

bool ConvertField(const FieldValue& value, MaterialList& out) {
  const auto* text = std::get_if<std::string>(&value);
  if (!text) return false;
  MaterialList list;
  std::string_view rest = *text;
  // The loop would end without seeing the empty entry after a final ';', so "a;" has to be refused
  // here.
  if (!rest.empty() && rest.back() == ';') return false;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (EndsWithMat(entry)) {
      auto* material = dynamic_cast<Material*>(FindInLoadedBundles(entry, AssetType::Material));
      if (!material) return false;
      list.slots.emplace_back(material);
    } else {
      Shader* shader = Shader::Find(entry);
      if (!shader) return false;
      // Slots hold their materials weakly, so this list has to own the new one.
      list.made.push_back(std::make_shared<Material>(shader, std::string(entry)));
      list.slots.emplace_back(list.made.back().get());
    }
  }
  out = std::move(list);
  return true;
}

}  // namespace kiln
