/*
 * Loads an asset by path as text and returns a copy of its bytes; a failed load and an asset
 * without text both give nullopt.
 */
#include "update/BundledTextAssetSource.h"

#include "engine/AssetType.h"
#include "engine/TextAsset.h"
#include "strata/Asset.h"

namespace Corvid {

std::optional<std::string> BundledTextAssetSource::LoadText(std::string_view assetPath) {
  auto asset = Strata::Asset::Load(std::string(assetPath), kiln::AssetType::Text);
  const auto* text = asset ? asset->Get<kiln::TextAsset>() : nullptr;
  if (!text) return std::nullopt;
  return text->bytes();
}

}  // namespace Corvid
