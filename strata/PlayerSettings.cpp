#include "strata/PlayerSettings.h"

#include <simdjson.h>

#include "base/JsonFields.h"
#include "engine/Resources.h"
#include "strata/FileNames.h"

namespace Strata {

namespace {

bool ReadLocations(simdjson::dom::element value, JsonFields& fields, std::vector<AssetLocation>& out) {
  simdjson::dom::array array;
  if (!fields.Array(value, "assets", array)) return false;
  out.reserve(array.size());
  for (simdjson::dom::element item : array) {
    fields.Within("assets", out.size());
    AssetLocation& location = out.emplace_back();
    simdjson::dom::object object;
    if (!fields.Object(item, "", object)) return false;
    for (auto [key, member] : object) {
      if (key == "name") fields.String(member, "name", location.name);
      else if (key == "offset") fields.UInt64(member, "offset", location.offset);
      if (!fields.ok()) return false;
    }
    if (!IsSafeRelativeName(location.name))
      return fields.Fail("assets[" + std::to_string(out.size() - 1) + "].name \"" + location.name + "\" is not a safe file name");
  }
  fields.Outside();
  return true;
}

}  // namespace

std::string PlayerSettings::Parse(std::string_view json, PlayerSettings& out) {
  PlayerSettings read;
  simdjson::dom::parser parser;
  JsonFields fields;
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
  out = std::move(read);
  return {};
}

std::string PlayerSettings::Load(kiln::Resources* resources, PlayerSettings& out) {
  out = PlayerSettings();
  kiln::TextAsset* asset = resources ? resources->LoadText(kResourceName) : nullptr;
  if (!asset) return {};
  if (std::string fault = Parse(asset->text(), out); !fault.empty())
    return std::string("Resources/") + kResourceName + ": " + fault;
  return {};
}

std::string PlayerSettings::ToJson() const {
  std::string out = "{\"assets\":[";
  for (size_t i = 0; i < assets.size(); ++i) {
    if (i) out += ',';
    out += "{\"name\":";
    AppendJsonString(out, assets[i].name);
    out += ",\"offset\":" + std::to_string(assets[i].offset) + "}";
  }
  out += "],\"manifests\":[";
  for (size_t i = 0; i < manifests.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, manifests[i]);
  }
  auto flag = [](bool b) { return b ? "true" : "false"; };
  out += std::string("],\"offlineMode\":") + flag(offlineMode) + ",\"binaryMode\":" + flag(binaryMode) +
         ",\"simulationMode\":" + flag(simulationMode) + ",\"version\":";
  AppendJsonString(out, version);
  out += "}\n";
  return out;
}

}  // namespace Strata
