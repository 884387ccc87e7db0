#include "engine/Resources.h"

#include <fstream>
#include <iterator>

#include "engine/LogOutput.h"

namespace kiln {

namespace {

constexpr const char* kTextExtensions[] = {".txt", ".json", ".xml", ".bytes", ".lua"};

// Resource paths are relative and stay under the root: no "..", no absolute path, no backslash.
bool InsideRoot(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos || path.find(':') != std::string_view::npos)
    return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

TextAsset* Resources::LoadText(std::string_view path) {
  if (auto it = m_loaded.find(path); it != m_loaded.end()) return it->second.get();
  if (m_root.empty()) return nullptr;  // a bare engine has no package, so no resources (not the working directory)
  if (!InsideRoot(path)) {
    LogOutput::Instance().Log(LogLevel::Warning, "Resources: path '" + std::string(path) + "' leaves the resources folder");
    return nullptr;
  }
  for (const char* extension : kTextExtensions) {
    auto file = m_root / (std::string(path) + extension);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) continue;
    // Asset names are the last path element without extension, as engines report them.
    const auto slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    auto& slot = m_loaded[std::string(path)];
    slot = std::make_unique<TextAsset>(std::move(name), std::move(bytes));
    return slot.get();
  }
  return nullptr;
}

void Resources::UnloadUnused() {
  // Holders keep weak handles, which share the asset's life record: an unshared record means nobody holds it.
  std::erase_if(m_loaded, [](const auto& entry) { return entry.second->life().use_count() == 1; });
}

}  // namespace kiln
