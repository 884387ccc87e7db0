/*
 * Converts between manifest JSON and ManifestRecord. Reading walks the members in document order
 * and lets one JsonReader hold the fault, which is tested after each member so that reading stops
 * at the first one. Writing emits the same keys that reading recognises, so the two functions must
 * be changed together.
 */
#include "strata/ManifestJson.h"

#include <string_view>

#include "base/JsonReader.h"
#include "base/JsonWriter.h"

namespace Strata {

namespace {

// Gathered in reused scratch space first, so that each bundle's list is one exact allocation.
bool ReadAssets(simdjson::dom::element value, Corvid::JsonReader& fields, AssetPaths& out) {
  // Cleared on each call but kept per thread, so the buffers' capacity is reused from one bundle
  // to the next.
  thread_local std::string text;
  thread_local std::vector<uint32_t> ends;
  text.clear();
  ends.clear();
  simdjson::dom::array array;
  if (!fields.Array(value, "assets", array)) return false;
  for (simdjson::dom::element item : array) {
    std::string_view path;
    if (item.get(path) != simdjson::SUCCESS) return fields.Mistyped("assets", "an array of strings");
    text.append(path);
    // Each entry is the end offset of its path in the joined text: "a/x" and "b/yz" give "a/xb/yz"
    // with ends 3 and 7.
    ends.push_back(static_cast<uint32_t>(text.size()));
  }
  out.Assign(text, ends);
  return true;
}

bool ReadBundle(simdjson::dom::element value, size_t position, Corvid::JsonReader& fields, ManifestBundle& bundle) {
  // Held until the function returns, so that a fault in any member is reported with its bundle's
  // position, as in bundles[2].size.
  const auto scope = fields.Enter("bundles", position);
  simdjson::dom::object object;
  if (!fields.Object(value, "", object)) return false;
  for (auto [key, member] : object) {
    // Unknown keys match no branch and are skipped, and absent ones leave the defaults of
    // ManifestBundle.
    if (key == "id") fields.Int32(member, "id", bundle.id);
    else if (key == "name") fields.String(member, "name", bundle.name);
    else if (key == "assets") ReadAssets(member, fields, bundle.assets);
    else if (key == "size") fields.Int64(member, "size", bundle.size);
    else if (key == "crc") fields.UInt32(member, "crc", bundle.crc);
    else if (key == "nameWithAppendHash") fields.String(member, "nameWithAppendHash", bundle.nameWithAppendHash);
    else if (key == "dependencies") fields.Int32s(member, "dependencies", bundle.dependencies);
    if (!fields.ok()) return false;
  }
  return true;
}

}  // namespace

// On a fault, out keeps whatever was read up to that point, so a caller must look at the returned
// text before using it.
std::string ReadManifestRecord(simdjson::dom::element root, ManifestRecord& out) {
  Corvid::JsonReader fields;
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
      // If the key occurs twice, the later list replaces the earlier one.
      out.bundles.clear();
      out.bundles.reserve(array.size());
      for (simdjson::dom::element item : array) {
        // Taken before the call below, because emplace_back among the arguments could be evaluated
        // first and number the first bundle 1 instead of 0.
        const size_t position = out.bundles.size();
        if (!ReadBundle(item, position, fields, out.bundles.emplace_back())) break;
      }
    }
    // Also ends the member loop after a bad bundle, since the break above leaves only the bundle
    // loop.
    if (!fields.ok()) break;
  }
  return fields.error();
}

std::string WriteManifestRecord(int32_t version, const std::string& appVersion, const std::vector<ManifestBundle>& bundles) {
  using Corvid::JsonWriter;
  JsonWriter out;
  out.BeginObject().Key("version").Int(version).Key("appVersion").String(appVersion);
  // The Lines layout is asked for on the bundle list only; the lists inside a bundle use the
  // default.
  out.Key("bundles").BeginArray(JsonWriter::Layout::Lines);
  for (const ManifestBundle& b : bundles) {
    out.BeginObject().Key("id").Int(b.id).Key("name").String(b.name).Key("assets").BeginArray();
    for (const std::string_view asset : b.assets) out.String(asset);
    out.EndArray().Key("size").Int(b.size).Key("crc").UInt(b.crc).Key("nameWithAppendHash").String(b.nameWithAppendHash);
    out.Key("dependencies").BeginArray();
    for (const int32_t d : b.dependencies) out.Int(d);
    out.EndArray().EndObject();
  }
  out.EndArray().EndObject().EndLine();
  return out.Take();
}

}  // namespace Strata
