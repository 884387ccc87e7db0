/*
 * Builds a material from JSON text in one pass: shader first, then colours, then textures. Helpers
 * report a problem by throwing, and the single catch in ParseMaterialFile turns it into the error
 * text and a null result. The half-built material is then released by its unique_ptr.
 */
#include "engine/MaterialFile.h"

#include <simdjson.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/JsonErrorPlace.h"
#include "engine/JsonMembers.h"
#include "engine/ShaderLibrary.h"

namespace kiln {

namespace {

using json::element, json::Fail, json::Members, json::Problem, json::Quote;

Color ReadColor(element value, const std::string& where) {
  simdjson::dom::array array;
  if (value.get(array) != simdjson::SUCCESS || (array.size() != 3 && array.size() != 4))
    Fail(where + " must be an array [r, g, b] or [r, g, b, a]");
  // Alpha starts at 1, so [1, 0.5, 0] reads as (1, 0.5, 0, 1).
  float rgba[4] = {0, 0, 0, 1};
  size_t i = 0;
  for (element item : array) {
    double d = 0;
    // Checked before narrowing: 1e39 is a valid double but beyond the float range.
    if (item.get(d) != simdjson::SUCCESS || !std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
      Fail(where + " must hold numbers");
    rgba[i++] = static_cast<float>(d);
  }
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

}  // namespace

std::unique_ptr<Material> ParseMaterialFile(std::string_view text, std::string name, const ShaderLibrary* shaders,
                                            const TextureLoader& loadTexture, std::string& error) {
  try {
    // Elements and string views taken from doc point into the parser's storage, so it must outlive
    // all the reading below.
    simdjson::dom::parser parser;
    element doc;
    if (auto code = parser.parse(text.data(), text.size()).get(doc)) Fail("malformed JSON at " + JsonSyntaxError(text, code));
    const auto [shaderName, colors, textures] = Members(doc, std::array{"shader", "colors", "textures"}, "the material");
    std::string_view shaderText;
    if (!shaderName || shaderName->get(shaderText) != simdjson::SUCCESS) Fail("\"shader\" must be given as a string");
    // Without a library, every shader name ends in the same "no shader" problem.
    Shader* shader = shaders ? shaders->Find(shaderText) : nullptr;
    if (!shader) Fail("no shader " + Quote(shaderText));
    auto material = std::make_unique<Material>(shader, std::move(name));
    if (colors)
      for (auto [key, value] : json::Object(*colors, "\"colors\""))
        material->SetColor(key, ReadColor(value, "colour " + Quote(key)));
    if (textures)
      for (auto [key, value] : json::Object(*textures, "\"textures\"")) {
        std::string_view path;
        if (value.get(path) != simdjson::SUCCESS) Fail("texture " + Quote(key) + " must be an asset path");
        std::string why;
        Object* texture = loadTexture(path, why);
        // The loader's reason is used only when it returns null.
        if (!texture) Fail("texture " + Quote(key) + ": " + why);
        material->SetTexture(key, texture);
      }
    return material;
  } catch (const Problem& e) {
    error = e.what();
    return nullptr;
  }
}

}  // namespace kiln
