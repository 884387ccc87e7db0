/*
 * Maps asset types to and from their names, derives a type from a path's extension and decides
 * which requests a type satisfies. Everything rests on two constant tables scanned from the front,
 * so there is no state and no call order to keep.
 */
#include "engine/AssetType.h"

#include <array>
#include <utility>

namespace kiln {

namespace {

constexpr std::array<std::pair<AssetType, std::string_view>, 10> kNames{{
    {AssetType::Any, "Object"},
    {AssetType::Text, "TextAsset"},
    {AssetType::Texture, "Texture2D"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::NodeTemplate, "NodeTemplate"},
    {AssetType::Scene, "SceneAsset"},
    {AssetType::Material, "Material"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::VideoClip, "VideoClip"},
    {AssetType::Other, "Asset"},
}};

// Images map to Texture and no extension gives Sprite; a sprite comes only from asking for one.
constexpr std::array<std::pair<std::string_view, AssetType>, 14> kExtensions{{
    {".txt", AssetType::Text},
    {".json", AssetType::Text},
    {".xml", AssetType::Text},
    {".lua", AssetType::Text},
    {".bytes", AssetType::Text},
    {".png", AssetType::Texture},
    {".jpg", AssetType::Texture},
    {".jpeg", AssetType::Texture},
    {".prefab", AssetType::NodeTemplate},
    {".kiln", AssetType::Scene},
    {".mat", AssetType::Material},
    {".wav", AssetType::AudioClip},
    {".ogg", AssetType::AudioClip},
    {".mp4", AssetType::VideoClip},
}};

// Folds only ASCII letters, so the result does not depend on the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string_view AssetTypeName(AssetType type) {
  for (const auto& [t, name] : kNames)
    if (t == type) return name;
  return "Asset";
}

// Unlike extensions, names must match exactly, case included.
std::optional<AssetType> AssetTypeFromName(std::string_view name) {
  for (const auto& [t, n] : kNames)
    if (n == name) return t;
  return std::nullopt;
}

AssetType AssetTypeForPath(std::string_view path) {
  // The folders go first so that a dot in one is not taken for an extension: "v1.2/readme" gives
  // Other.
  const size_t slash = path.find_last_of('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The last dot counts, so "a.txt.png" is a Texture.
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return AssetType::Other;
  const std::string_view extension = file.substr(dot);
  for (const auto& [ext, type] : kExtensions)
    if (EqualsIgnoreCase(extension, ext)) return type;
  return AssetType::Other;
}

// The sprite rule runs one way: a Texture entry satisfies a Sprite request, but a native Sprite
// would not satisfy a Texture request.
bool AssetTypeAccepts(AssetType requested, AssetType native) {
  return requested == AssetType::Any || requested == native ||
         (requested == AssetType::Sprite && native == AssetType::Texture);
}

}  // namespace kiln
