/*
 * Turns the packaged settings record into JSON text and back. Load fetches the text resource and
 * passes it to Parse, which fills a local record and moves it into the caller's only after the
 * last check; ToJson writes the same keys that Parse reads. Faults travel as text, and an empty
 * string means success.
 */
#include "strata/PlayerSettings.h"

#include <simdjson.h>

#include "base/JsonReader.h"
#include "base/JsonWriter.h"
#include "engine/Resources.h"
#include "strata/FileNames.h"

namespace Strata {

namespace {

// Its result may be ignored: a failure also stays in `fields`, where Parse looks for it after each
// member.
bool ReadLocations(simdjson::dom::element value, Corvid::JsonReader& fields, std::vector<AssetLocation>& out) {
  simdjson::dom::array array;
  if (!fields.Array(value, "assets", array)) return false;
  out.reserve(array.size());
  for (simdjson::dom::element item : array) {
    // Taken before emplace_back, so out.size() is still this item's index: the first item is
    // entered as 0, the second as 1.
    const auto scope = fields.Enter("assets", out.size());
    AssetLocation& location = out.emplace_back();
    simdjson::dom::object object;
    if (!fields.Object(item, "", object)) return false;
    for (auto [key, member] : object) {
      if (key == "name") fields.String(member, "name", location.name);
      else if (key == "offset") fields.UInt64(member, "offset", location.offset);
      if (!fields.ok()) return false;
    }
    // Checked after the member loop, so an item that has no "name" key is checked too, with its
    // default name.
    if (!IsSafeRelativeName(location.name))
      return fields.Fail(fields.Name("name") + " \"" + location.name + "\" is not a safe file name");
  }
  return true;
}

}  // namespace

std::string PlayerSettings::Parse(std::string_view json, PlayerSettings& out) {
  PlayerSettings read;
  simdjson::dom::parser parser;
  Corvid::JsonReader fields;
  simdjson::dom::object object;
  if (!fields.Document(parser, json, "the settings record", object)) return fields.error();
  for (auto [key, member] : object) {
    if (key == "assets") ReadLocations(member, fields, read.assets);
    else if (key == "manifests") fields.Strings(member, "manifests", read.manifests);
    else if (key == "offlineMode") fields.Bool(member, "offlineMode", read.offlineMode);
    else if (key == "binaryMode") fields.Bool(member, "binaryMode", read.binaryMode);
    else if (key == "simulationMode") fields.Bool(member, "simulationMode", read.simulationMode);
    else if (key == "version") fields.String(member, "version", read.version);
    if (!fields.ok()) return fields.error();
  }
  for (const std::string& manifest : read.manifests)
    if (!IsSafeRelativeName(manifest)) return "manifests: \"" + manifest + "\" is not a safe file name";
  // Reached only when nothing failed; on each earlier return the caller's record is untouched.
  out = std::move(read);
  return {};
}

std::string PlayerSettings::Load(kiln::Resources* resources, PlayerSettings& out) {
  // Reset first, because Parse leaves `out` alone on a fault and a missing resource returns before
  // Parse: both then end with the defaults.
  out = PlayerSettings();
  kiln::TextAsset* asset = resources ? resources->LoadText(kResourceName) : nullptr;
  if (!asset) return {};
  if (std::string fault = Parse(asset->text(), out); !fault.empty())
    return std::string("Resources/") + kResourceName + ": " + fault;
  return {};
}

std::string PlayerSettings::ToJson() const {
  Corvid::JsonWriter out;
  out.BeginObject().Key("assets").BeginArray();
  for (const AssetLocation& location : assets)
    out.BeginObject().Key("name").String(location.name).Key("offset").UInt(location.offset).EndObject();
  out.EndArray().Key("manifests").BeginArray();
  for (const std::string& manifest : manifests) out.String(manifest);
  out.EndArray().Key("offlineMode").Bool(offlineMode).Key("binaryMode").Bool(binaryMode);
  out.Key("simulationMode").Bool(simulationMode).Key("version").String(version).EndObject().EndLine();
  return out.Take();
}

}  // namespace Strata
