#pragma once
#include <optional>
#include <string_view>

namespace kiln {

// What an asset is, as a bundle knows it from the entry's extension. Any is "whatever the file is".
enum class AssetType { Any, Text, Texture, Sprite, NodeTemplate, Scene, Material, AudioClip, VideoClip, Other };

// "TextAsset", "Texture2D", "Sprite", "NodeTemplate", "SceneAsset", "Material", "AudioClip", "VideoClip";
// "Object" for Any and "Asset" for a file of no known kind.
std::string_view AssetTypeName(AssetType type);
// The inverse of AssetTypeName; none for a name that is not one of them.
std::optional<AssetType> AssetTypeFromName(std::string_view name);
// The type an entry loads as by default, from its extension (case-insensitive); Other when unknown.
AssetType AssetTypeForPath(std::string_view path);
// Whether an entry of the native type can be loaded as the requested one (an image is a texture or a sprite).
bool AssetTypeAccepts(AssetType requested, AssetType native);

}  // namespace kiln
