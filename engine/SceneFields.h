#pragma once
#include <string_view>

#include "engine/AssetType.h"
#include "engine/ComponentRegistry.h"
#include "engine/Math.h"

namespace kiln {

// Scene-file forms of the scene pieces' fields: numbers in one text, separated by commas.
bool ConvertField(const FieldValue& value, Vector3& out);  // "x,y,z"
// "r,g,b" or "r,g,b,a" (channels 0..1), or "#rrggbb" or "#rrggbbaa" (hex digits of either case); alpha 1
// when left out.
bool ConvertField(const FieldValue& value, Color& out);
bool ConvertField(const FieldValue& value, Rect& out);     // "x,y,width,height"

// An asset by name from the loaded bundles (the first one that has it), as the type; null when none has it.
Object* FindInLoadedBundles(std::string_view name, AssetType type);

}  // namespace kiln
