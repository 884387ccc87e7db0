#include "script/TextAssetSource.h"

#include <fstream>
#include <sstream>

#include "engine/AppPackage.h"
#include "engine/Engine.h"

namespace Corvid {

namespace {
std::unique_ptr<TextAssetSource>& Slot() {
  static std::unique_ptr<TextAssetSource> source;
  return source;
}

// Each engine has its own package; the default source follows the current one.
class CurrentPackageSource : public TextAssetSource {
 public:
  std::optional<std::string> LoadText(std::string_view assetPath) override {
    kiln::Engine* engine = kiln::Engine::Current();
    if (!engine || !engine->package()) return std::nullopt;
    return PackageTextAssetSource(engine->package()->root).LoadText(assetPath);
  }
};
}  // namespace

TextAssetSource& TextAssetSource::Current() {
  if (!Slot()) Slot() = std::make_unique<CurrentPackageSource>();
  return *Slot();
}

void TextAssetSource::SetCurrent(std::unique_ptr<TextAssetSource> source) { Slot() = std::move(source); }

std::optional<std::string> PackageTextAssetSource::LoadText(std::string_view assetPath) {
  const std::filesystem::path relative = std::filesystem::path(assetPath).lexically_normal();
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
  std::ifstream in(m_root / relative, std::ios::binary);
  if (!in || std::filesystem::is_directory(m_root / relative)) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

}  // namespace Corvid
