/*
 * Reads and writes the version file that describes a manifest. Load passes the file's text to
 * Parse and deletes a file that Parse rejects, while Save writes what ToJson produces to a
 * temporary file and renames it over the target.
 */
#include "strata/ManifestVersion.h"

#include <simdjson.h>

#include <fstream>
#include <system_error>

#include "base/Debug.h"
#include "base/JsonReader.h"
#include "base/JsonWriter.h"

namespace Strata {

std::string ManifestVersion::Parse(std::string_view json, ManifestVersion& out) {
  // The parser owns the memory that object points into, so it has to outlive the loop below.
  simdjson::dom::parser parser;
  Corvid::JsonReader fields;
  simdjson::dom::object object;
  if (!fields.Document(parser, json, "the version file", object)) return fields.error();
  for (auto [key, member] : object) {
    if (key == "crc") fields.UInt32(member, "crc", out.crc);
    else if (key == "size") fields.Int64(member, "size", out.size);
    else if (key == "version") fields.Int32(member, "version", out.version);
    else if (key == "appVersion") fields.String(member, "appVersion", out.appVersion);
    if (!fields.ok()) break;
  }
  return fields.error();
}

ManifestVersion ManifestVersion::Load(const std::filesystem::path& filename) {
  ManifestVersion out;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filename, ec)) return out;
  std::string text;
  {
    // The enclosing block closes the stream before the file may be removed below; Windows refuses
    // to delete a file that is open this way.
    std::ifstream in(filename, std::ios::binary);
    if (!in) return out;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (std::string fault = Parse(text, out); !fault.empty()) {
    Debug::LogException(filename.string() + ": damaged version file, deleted: " + fault, "");
    std::filesystem::remove(filename, ec);
  }
  return out;
}

std::string ManifestVersion::ToJson() const {
  Corvid::JsonWriter out;
  out.BeginObject().Key("crc").UInt(crc).Key("size").Int(size).Key("version").Int(version);
  out.Key("appVersion").String(appVersion).EndObject();
  return out.Take();
}

std::string ManifestVersion::Save(const std::filesystem::path& filename) const {
  std::error_code ec;
  // An error here needs no test of its own: without the directory, the stream below fails to open
  // and that is reported.
  if (filename.has_parent_path()) std::filesystem::create_directories(filename.parent_path(), ec);
  std::filesystem::path temporary = filename;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ToJson();
    // Closing flushes the buffer, so a full disk shows up in the stream state tested next.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return filename.string() + ": cannot write the version file";
    }
  }
  std::filesystem::rename(temporary, filename, ec);
  if (ec) {
    // Copied first, because the remove below overwrites ec.
    const std::string why = ec.message();
    std::filesystem::remove(temporary, ec);
    return filename.string() + ": cannot replace the version file: " + why;
  }
  return {};
}

}  // namespace Strata
