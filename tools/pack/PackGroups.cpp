/*
 * Turns the text of a grouping file into a checked Groups value and matches asset paths against
 * glob patterns. ParseGroups walks the JSON from the top and hands each manifest, its bundles and
 * each unpack entry to a reader function. A reader returns false once a fault is recorded in the
 * shared JsonReader, and ParseGroups returns that text. Manifests are read before unpack entries,
 * wherever they stand in the file, because the entries refer to them by name. PackContent relies
 * on the names being unique and resolved here and does not check them again.
 */
#include <simdjson.h>

#include <set>

#include "base/JsonReader.h"
#include "engine/JsonErrorPlace.h"
#include "strata/FileNames.h"
#include "tools/pack/Pack.h"

namespace Corvid::Pack {

namespace {

using simdjson::SUCCESS;
using simdjson::dom::element;
using simdjson::dom::object;

// Members are checked against a fixed list: a misspelt member is a fault, not a silently ignored setting.
bool OnlyKnown(JsonReader& fields, object record, std::string_view where,
               std::initializer_list<std::string_view> known) {
  for (auto [key, value] : record) {
    bool found = false;
    for (std::string_view name : known) found = found || key == name;
    if (!found) return fields.Fail(std::string(where) + " has the unknown member \"" + std::string(key) + "\"");
  }
  return true;
}

// A file name with no folder part: manifests and unpack archives lie directly in the bundle folders.
bool IsPlainFileName(std::string_view name) {
  return Strata::IsSafeRelativeName(name) && name.find_first_of("/\\") == std::string_view::npos;
}

// The manifest's name, "packaged" and "served" must already be read, since they supply a default
// and decide where the bundle may go. Optional members are read only when present; a JSON null
// counts as present and goes to the type check.
bool ReadBundle(JsonReader& fields, element value, const ManifestGroup& manifest, BundleGroup& bundle) {
  const std::string where = fields.Name("");
  object record;
  if (!fields.Object(value, "", record)) return false;
  if (!OnlyKnown(fields, record, where,
                 {"name", "assets", "main", "dependencies", "nameWithAppendHash", "packaged", "scripts"}))
    return false;
  // The manifest's setting is the default; the bundle's own "packaged" replaces it further down.
  bundle.packaged = manifest.packaged;
  element member;
  if (record["name"].get(member) != SUCCESS) return fields.Fail(where + " has no \"name\"");
  if (!fields.String(member, "name", bundle.name)) return false;
  if (!Strata::IsSafeRelativeName(bundle.name))
    return fields.Fail(where + ".name \"" + bundle.name + "\" is not a safe relative file name");
  // Read before "assets", because whether that member is allowed depends on it.
  if (record["scripts"].get(member) == SUCCESS && !fields.Bool(member, "scripts", bundle.scripts)) return false;
  if (record["assets"].get(member) == SUCCESS) {
    // The mere presence of "assets" is refused here, even as an empty list.
    if (bundle.scripts) return fields.Fail(where + " holds the scripts and cannot also list \"assets\"");
    if (!fields.Strings(member, "assets", bundle.patterns)) return false;
  }
  if (!bundle.scripts && bundle.patterns.empty()) return fields.Fail(where + " lists no \"assets\" patterns");
  for (const std::string& pattern : bundle.patterns)
    if (!Strata::IsSafeRelativeName(pattern))
      return fields.Fail(where + ".assets: \"" + pattern + "\" is not a safe relative path pattern");
  // Only the type is checked. Whether the main asset belongs to the bundle is known once the
  // project folder is listed, so AssignAssets tests that.
  if (record["main"].get(member) == SUCCESS && !fields.String(member, "main", bundle.main)) return false;
  // The names are resolved in ReadManifest after all bundles are read, so a bundle may name one
  // that comes later.
  if (record["dependencies"].get(member) == SUCCESS &&
      !fields.Strings(member, "dependencies", bundle.dependencies))
    return false;
  if (record["nameWithAppendHash"].get(member) == SUCCESS) {
    if (!fields.String(member, "nameWithAppendHash", bundle.nameWithAppendHash)) return false;
    if (!Strata::IsSafeRelativeName(bundle.nameWithAppendHash))
      return fields.Fail(where + ".nameWithAppendHash \"" + bundle.nameWithAppendHash +
                         "\" is not a safe relative file name");
  }
  if (record["packaged"].get(member) == SUCCESS && !fields.Bool(member, "packaged", bundle.packaged))
    return false;
  // Together the two tests make sure that each bundle is stored somewhere its manifest goes. For a
  // manifest that is packaged but not served, a bundle with "packaged": false would have no place
  // and is refused.
  if (bundle.packaged && !manifest.packaged)
    return fields.Fail(where + " is packaged but its manifest \"" + manifest.name + "\" is not");
  if (!bundle.packaged && !manifest.served)
    return fields.Fail(where + " is not packaged and its manifest \"" + manifest.name + "\" is not served");
  return true;
}

// Reads the manifest's own members before its bundles, because ReadBundle depends on them, and
// checks dependencies last, when the set of names is complete.
bool ReadManifest(JsonReader& fields, element value, const std::string& defaultAppVersion, ManifestGroup& manifest) {
  const std::string where = fields.Name("");
  object record;
  if (!fields.Object(value, "", record)) return false;
  if (!OnlyKnown(fields, record, where, {"name", "version", "appVersion", "packaged", "served", "bundles"}))
    return false;
  element member;
  if (record["name"].get(member) != SUCCESS) return fields.Fail(where + " has no \"name\"");
  if (!fields.String(member, "name", manifest.name)) return false;
  if (!IsPlainFileName(manifest.name))
    return fields.Fail(where + ".name \"" + manifest.name + "\" is not a plain file name");
  if (record["version"].get(member) != SUCCESS) return fields.Fail(where + " has no \"version\"");
  if (!fields.Int32(member, "version", manifest.version)) return false;
  // Set before the optional member is read, so a manifest without "appVersion" keeps the value for
  // the whole file.
  manifest.appVersion = defaultAppVersion;
  if (record["appVersion"].get(member) == SUCCESS && !fields.String(member, "appVersion", manifest.appVersion))
    return false;
  if (record["packaged"].get(member) == SUCCESS && !fields.Bool(member, "packaged", manifest.packaged))
    return false;
  if (record["served"].get(member) == SUCCESS && !fields.Bool(member, "served", manifest.served))
    return false;
  // By default a manifest is served and not packaged, so this catches "served": false without
  // "packaged": true.
  if (!manifest.packaged && !manifest.served)
    return fields.Fail(where + " is neither packaged nor served");
  simdjson::dom::array bundles;
  if (record["bundles"].get(member) != SUCCESS) return fields.Fail(where + " has no \"bundles\"");
  if (!fields.Array(member, "bundles", bundles)) return false;
  // Names must be unique within one manifest only, since PackContent maps them to ids per
  // manifest. The same set later answers whether a dependency exists.
  std::set<std::string> names;
  size_t index = 0;
  for (element item : bundles) {
    // The scope is kept in a variable for the whole iteration, so that fault texts made inside it
    // carry this bundle's place.
    const auto scope = fields.Enter("bundles", index++);
    BundleGroup bundle;
    if (!ReadBundle(fields, item, manifest, bundle)) return false;
    const std::string itemWhere = fields.Name("");
    if (!names.insert(bundle.name).second)
      return fields.Fail(itemWhere + ": the bundle name \"" + bundle.name + "\" is used twice in \"" + manifest.name + "\"");
    manifest.bundles.push_back(std::move(bundle));
  }
  if (manifest.bundles.empty()) return fields.Fail(where + " has no bundles");
  // A separate pass over the finished list, which makes forward references work. PackContent looks
  // these names up without a fallback.
  for (const BundleGroup& bundle : manifest.bundles)
    for (const std::string& dependency : bundle.dependencies) {
      if (dependency == bundle.name)
        return fields.Fail(where + ": bundle \"" + bundle.name + "\" depends on itself");
      if (!names.contains(dependency))
        return fields.Fail(where + ": bundle \"" + bundle.name + "\" depends on \"" + dependency +
                           "\", which is not a bundle of \"" + manifest.name + "\"");
    }
  return true;
}

// Needs groups.manifests to be complete. The pointer taken below stays valid because the vector is
// not changed here.
bool ReadUnpack(JsonReader& fields, element value, const Groups& groups, UnpackGroup& unpack) {
  const std::string where = fields.Name("");
  object record;
  if (!fields.Object(value, "", record)) return false;
  if (!OnlyKnown(fields, record, where, {"file", "manifest", "bundles", "packaged"})) return false;
  element member;
  if (record["file"].get(member) != SUCCESS) return fields.Fail(where + " has no \"file\"");
  if (!fields.String(member, "file", unpack.file)) return false;
  if (!IsPlainFileName(unpack.file)) return fields.Fail(where + ".file \"" + unpack.file + "\" is not a plain file name");
  if (record["manifest"].get(member) != SUCCESS) return fields.Fail(where + " has no \"manifest\"");
  if (!fields.String(member, "manifest", unpack.manifest)) return false;
  if (record["bundles"].get(member) != SUCCESS) return fields.Fail(where + " has no \"bundles\"");
  if (!fields.Strings(member, "bundles", unpack.bundles)) return false;
  if (unpack.bundles.empty()) return fields.Fail(where + ".bundles is empty");
  if (record["packaged"].get(member) == SUCCESS && !fields.Bool(member, "packaged", unpack.packaged))
    return false;
  const ManifestGroup* manifest = nullptr;
  // Manifest names are unique by now, so at most one candidate matches.
  for (const ManifestGroup& candidate : groups.manifests)
    if (candidate.name == unpack.manifest) manifest = &candidate;
  if (!manifest) return fields.Fail(where + ".manifest \"" + unpack.manifest + "\" is not a manifest of the file");
  // An archive goes to a single place: a packaged one needs a packaged manifest, any other a
  // served one. With "served": false on the manifest, an entry that leaves out "packaged" is
  // refused.
  if (unpack.packaged ? !manifest->packaged : !manifest->served)
    return fields.Fail(where + " goes where its manifest \"" + manifest->name + "\" does not");
  for (const std::string& name : unpack.bundles) {
    bool found = false;
    for (const BundleGroup& bundle : manifest->bundles) found = found || bundle.name == name;
    if (!found) return fields.Fail(where + ": \"" + name + "\" is not a bundle of \"" + manifest->name + "\"");
  }
  return true;
}

}  // namespace

// Builds the result in a local value and moves it out at the end, so a fault leaves the caller's
// Groups untouched.
std::string ParseGroups(std::string_view json, Groups& out) {
  // The parser owns the parsed document, and elements and objects are only views into it, so it
  // must outlive all the reading below.
  simdjson::dom::parser parser;
  element root;
  if (auto error = parser.parse(json.data(), json.size()).get(root))
    return "not valid JSON at " + kiln::JsonSyntaxError(json, error);
  JsonReader fields;
  Groups groups;
  object record;
  if (!fields.Object(root, "the grouping file", record)) return fields.error();
  if (!OnlyKnown(fields, record, "the grouping file",
                 {"version", "appVersion", "platform", "binaryMode", "offlineMode", "simulationMode", "manifests",
                  "unpack"}))
    return fields.error();
  element member;
  if (record["version"].get(member) == SUCCESS && !fields.String(member, "version", groups.version))
    return fields.error();
  // Falls back in steps: a manifest's own "appVersion", then the file's, then the file's
  // "version". With only "version": "1.2" given, each manifest gets "1.2"; with neither, the value
  // is empty.
  std::string appVersion = groups.version;
  if (record["appVersion"].get(member) == SUCCESS && !fields.String(member, "appVersion", appVersion))
    return fields.error();
  if (record["platform"].get(member) == SUCCESS) {
    if (!fields.String(member, "platform", groups.platform)) return fields.error();
    // The platform becomes one folder in "server/<platform>/", so a separator in it would change
    // the layout. Without the member, the default from Groups stays.
    if (!IsPlainFileName(groups.platform)) return "platform \"" + groups.platform + "\" is not a plain folder name";
  }
  if (record["binaryMode"].get(member) == SUCCESS && !fields.Bool(member, "binaryMode", groups.binaryMode))
    return fields.error();
  if (record["offlineMode"].get(member) == SUCCESS && !fields.Bool(member, "offlineMode", groups.offlineMode))
    return fields.error();
  if (record["simulationMode"].get(member) == SUCCESS &&
      !fields.Bool(member, "simulationMode", groups.simulationMode))
    return fields.error();

  simdjson::dom::array manifests;
  if (record["manifests"].get(member) != SUCCESS) return "the grouping file has no \"manifests\"";
  if (!fields.Array(member, "manifests", manifests)) return fields.error();
  // Unique across the file, because a manifest's name is also its output file name and the key by
  // which unpack entries find it.
  std::set<std::string> names;
  size_t index = 0;
  for (element item : manifests) {
    const auto scope = fields.Enter("manifests", index++);
    ManifestGroup manifest;
    if (!ReadManifest(fields, item, appVersion, manifest)) return fields.error();
    if (!names.insert(manifest.name).second) return fields.Name("") + ": the manifest name \"" + manifest.name + "\" is used twice";
    groups.manifests.push_back(std::move(manifest));
  }
  if (groups.manifests.empty()) return "the grouping file lists no manifests";

  if (record["unpack"].get(member) == SUCCESS) {
    simdjson::dom::array unpacks;
    if (!fields.Array(member, "unpack", unpacks)) return fields.error();
    // The counter is shared with the manifests loop and must restart for the places in fault texts
    // to be right.
    index = 0;
    for (element item : unpacks) {
      const auto scope = fields.Enter("unpack", index++);
      UnpackGroup unpack;
      if (!ReadUnpack(fields, item, groups, unpack)) return fields.error();
      groups.unpacks.push_back(std::move(unpack));
    }
  }
  out = std::move(groups);
  return {};
}

// Matches the whole path, not a part of it, by taking one pattern element at a time and recursing
// on the rest. A star tries each length it may cover, shortest first, and the first split that
// lets the rest match wins.
bool GlobMatch(std::string_view pattern, std::string_view path) {
  // "**/" also matches no folder at all, so "Assets/**/*.png" takes "Assets/a.png".
  if (pattern.empty()) return path.empty();
  // Must be tested before the single star, which would otherwise take the first "*" and stop at a
  // "/".
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    if (rest.starts_with('/') && GlobMatch(rest.substr(1), path)) return true;
    // The end position is included, so a closing "**" can take everything that is left, or
    // nothing.
    for (size_t i = 0; i <= path.size(); ++i)
      if (GlobMatch(rest, path.substr(i))) return true;
    return false;
  }
  if (pattern.front() == '*') {
    for (size_t i = 0; i <= path.size(); ++i) {
      if (GlobMatch(pattern.substr(1), path.substr(i))) return true;
      if (i < path.size() && path[i] == '/') break;
    }
    return false;
  }
  // Stars may match nothing and are dealt with above; what remains needs a character. The test
  // also keeps front() from being called on an empty path.
  if (path.empty()) return false;
  if (pattern.front() == '?') return path.front() != '/' && GlobMatch(pattern.substr(1), path.substr(1));
  return pattern.front() == path.front() && GlobMatch(pattern.substr(1), path.substr(1));
}

}  // namespace Corvid::Pack
