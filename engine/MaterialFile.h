#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Material.h"

namespace kiln {

class ShaderLibrary;

// A material entry of a bundle, JSON:
//   {"shader": "Unlit/Texture", "colors": {"_Color": [1, 0.5, 0, 1]}, "textures": {"_MainTex": "Assets/UI/a.png"}}
// "shader" is required and must be known to the library; colours are 3 (alpha 1) or 4 numbers; textures are
// asset paths that `loadTexture` resolves (null with its error set when it cannot). The material, or null
// with `error` saying what is wrong.
using TextureLoader = std::function<Object*(std::string_view path, std::string& error)>;
std::unique_ptr<Material> ParseMaterialFile(std::string_view text, std::string name, const ShaderLibrary* shaders,
                                            const TextureLoader& loadTexture, std::string& error);

}  // namespace kiln
