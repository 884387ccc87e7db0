#include "strata/ManifestJson.h"

#include <string_view>

#include "base/JsonFields.h"

namespace Strata {

namespace {

// Gathered in reused scratch space first, so that each bundle's list is one exact allocation.
bool ReadAssets(simdjson::dom::element value, JsonFields& fields, AssetPaths& out) {
  thread_local std::string text;
  thread_local std::vector<uint32_t> ends;
  text.clear();
  ends.clear();
  simdjson::dom::array array;
  if (!fields.Array(value, "assets", array)) return false;
  for (simdjson::dom::element item : array) {
    std::string_view path;
    if (item.get(path) != simdjson::SUCCESS) return fields.Fail("", "assets", "an array of strings");
    text.append(path);
    ends.push_back(static_cast<uint32_t>(text.size()));
  }
  out.Assign(text, ends);
  return true;
}

bool ReadBundle(simdjson::dom::element value, size_t position, JsonFields& fields, ManifestBundle& bundle) {
  fields.Within("bundles", position);
  simdjson::dom::object object;
  if (!fields.Object(value, "", object)) return false;
  for (auto [key, member] : object) {
    if (key == "id") fields.Int32(member, "id", bundle.id);
    else if (key == "name") fields.String(member, "name", bundle.name);
    else if (key == "assets") ReadAssets(member, fields, bundle.assets);
    else if (key == "size") fields.Int64(member, "size", bundle.size);
    else if (key == "crc") fields.UInt32(member, "crc", bundle.crc);
    else if (key == "nameWithAppendHash") fields.String(member, "nameWithAppendHash", bundle.nameWithAppendHash);
    else if (key == "dependencies") fields.Int32s(member, "dependencies", bundle.dependencies);
    if (!fields.ok()) return false;
  }
  fields.Outside();
  return true;
}

}  // namespace

std::string ReadManifestRecord(simdjson::dom::element root, ManifestRecord& out) {
  JsonFields fields;
  simdjson::dom::object object;
  if (!fields.Object(root, "the manifest", object)) return fields.error();
  for (auto [key, member] : object) {
    if (key == "version") {
      fields.Int32(member, "version", out.version);
    } else if (key == "appVersion") {
      fields.String(member, "appVersion", out.appVersion);
    } else if (key == "bundles") {
      simdjson::dom::array array;
      if (!fields.Array(member, "bundles", array)) break;
      out.bundles.clear();
      out.bundles.reserve(array.size());
      for (simdjson::dom::element item : array) {
        const size_t position = out.bundles.size();
        if (!ReadBundle(item, position, fields, out.bundles.emplace_back())) break;
      }
    }
    if (!fields.ok()) break;
  }
  return fields.error();
}

std::string WriteManifestRecord(int32_t version, const std::string& appVersion, const std::vector<ManifestBundle>& bundles) {
  std::string out = "{\"version\":" + std::to_string(version) + ",\"appVersion\":";
  AppendJsonString(out, appVersion);
  out += ",\"bundles\":[";
  for (size_t i = 0; i < bundles.size(); ++i) {
    const ManifestBundle& b = bundles[i];
    if (i) out += ',';
    out += "\n{\"id\":" + std::to_string(b.id) + ",\"name\":";
    AppendJsonString(out, b.name);
    out += ",\"assets\":[";
    for (size_t a = 0; a < b.assets.size(); ++a) {
      if (a) out += ',';
      AppendJsonString(out, b.assets[a]);
    }
    out += "],\"size\":" + std::to_string(b.size) + ",\"crc\":" + std::to_string(b.crc) + ",\"nameWithAppendHash\":";
    AppendJsonString(out, b.nameWithAppendHash);
    out += ",\"dependencies\":[";
    for (size_t d = 0; d < b.dependencies.size(); ++d) {
      if (d) out += ',';
      out += std::to_string(b.dependencies[d]);
    }
    out += "]}";
  }
  out += "]}\n";
  return out;
}

}  // namespace Strata
