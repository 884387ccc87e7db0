/*
 * Turns a project folder, an optional scripts folder and a grouping file into bundles, manifests,
 * a settings file and unpack archives. PackContent checks the inputs, assigns assets to bundles,
 * then builds each bundle once as a work file from which the served, packaged and archived forms
 * are made. Manifests follow their bundles because they record sizes and checksums; settings and
 * unpack archives follow the manifests. Faults travel up as strings, empty meaning success, and
 * the first one ends the pack. Staging owns the temporary tree: outputs are registered with it,
 * renamed into place last, and what remains is deleted.
 */
#include "tools/pack/Pack.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "script/ScriptPathList.h"
#include "strata/Crc32.h"
#include "strata/FileNames.h"
#include "strata/Manifest.h"
#include "strata/ManifestVersion.h"
#include "strata/PackedData.h"
#include "strata/PlayerSettings.h"
#include "strata/UnpackArchive.h"
#include "tools/pack/ZipWrite.h"

namespace fs = std::filesystem;

namespace Corvid::Pack {

namespace {

// Relative to the output folder. The trailing "/" matters here and in kScriptTree, because names
// are appended to these strings directly.
constexpr const char* kAppBundles = "app/StreamingAssets/Bundles/";
constexpr const char* kAppSettings = "app/Resources/PlayerSettings.json";
constexpr const char* kScriptPathList = "Assets/AssetBundle/lua/luapath.txt";
// The shell reads only the tree of its own pointer width, and it is built for 64 bits.
constexpr const char* kScriptTree = "Assets/AssetBundle/lua/lua_64/";

// Compares whole path components, so "/a/b" holds "/a/b/c" but not "/a/bc", and a path counts as
// inside itself. The comparison is purely textual: both paths must already be absolute with links
// resolved.
bool Inside(const fs::path& root, const fs::path& path) {
  auto [rootEnd, pathEnd] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

// The output string is assigned only on success. An empty file is not a fault: inserting its
// buffer sets the fail bit on the string stream, not on the input, and the result is an empty
// string.
std::string ReadWhole(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return file.string() + ": cannot be read";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return file.string() + ": cannot be read";
  out = std::move(bytes).str();
  return {};
}

// The files under the root as "/"-separated relative paths in byte order. A link that leads out of the
// root is refused: its content would not be the project's.
std::string ListFiles(const fs::path& root, std::string_view what, std::vector<std::string>& out) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) return root.string() + ": cannot list the " + std::string(what) + " folder: " + ec.message();
  for (; it != end; it.increment(ec)) {
    if (ec) return root.string() + ": cannot list the " + std::string(what) + " folder: " + ec.message();
    const fs::path& path = it->path();
    const std::string relative = path.lexically_relative(root).generic_string();
    if (it->is_symlink(ec)) {
      // The link is resolved before the comparison, so the root passed in must itself be
      // canonical; CheckFolders sees to that for both callers.
      const fs::path target = fs::weakly_canonical(path, ec);
      if (ec || !Inside(root, target))
        return std::string(what) + " \"" + relative + "\" resolves outside the " + std::string(what) + " folder";
    }
    // This test follows links, so a link to a file inside the root is listed under the link's own
    // name. Links to folders are not descended into, which is the iterator's default.
    if (it->is_regular_file(ec)) out.push_back(relative);
  }
  // Directory iteration has no fixed order. Sorting gives the same input the same entry order, and
  // so keeps the order of bundle contents independent of the file system.
  std::sort(out.begin(), out.end());
  return {};
}

std::string Hex8(uint32_t value) {
  // Eight digits and the terminating null. Leading zeros are kept: 0x1a2b becomes "00001a2b".
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Output files are written under a staging folder and moved into place once all exist.
class Staging {
 public:
  explicit Staging(fs::path root) : m_root(std::move(root)) {}
  // Runs on success and on each early return of PackContent, removing work files and any output
  // not yet moved. Errors are dropped, since a destructor has no way to report them.
  ~Staging() {
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  // A copy would delete the same tree when destroyed, while the other object still uses it.
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  std::string Create() {
    std::error_code ec;
    // Clears what an earlier run with the same process id may have left, so stale files cannot mix
    // with new ones.
    fs::remove_all(m_root, ec);
    fs::create_directories(m_root / "work", ec);
    if (ec) return m_root.string() + ": cannot create the staging folder: " + ec.message();
    return {};
  }
  // Work files are not recorded, so MoveAll leaves them behind for the destructor. The name must
  // have no folder part, because Create makes only the "work" folder itself.
  fs::path Work(const std::string& name) const { return m_root / "work" / name; }
  // A path for an output file, relative to the output folder; recorded for the move.
  std::string Output(const std::string& relative, fs::path& path) {
    // Two bundles of different manifests can ask for the same file, for example through equal
    // "nameWithAppendHash" values. Refusing the second keeps it from silently replacing the first.
    if (!m_outputs.insert(relative).second) return "two outputs would be written to " + relative;
    m_order.push_back(relative);
    path = m_root / "out" / relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return relative + ": cannot create its folder: " + ec.message();
    return {};
  }
  std::string Write(const std::string& relative, std::string_view bytes) {
    fs::path path;
    if (std::string error = Output(relative, path); !error.empty()) return error;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the state is tested afterwards to catch a write that
    // fails only at that point, such as on a full disk.
    out.close();
    if (!out) return relative + ": cannot be written";
    return {};
  }
  std::string Copy(const std::string& relative, const fs::path& from) {
    fs::path path;
    if (std::string error = Output(relative, path); !error.empty()) return error;
    std::error_code ec;
    fs::copy_file(from, path, fs::copy_options::overwrite_existing, ec);
    if (ec) return relative + ": cannot be written: " + ec.message();
    return {};
  }
  // Renames the outputs in the order they were registered, replacing files of the same name. A
  // failure stops at that file; those already moved stay in place. Call it only after every writer
  // has closed its file.
  std::string MoveAll(const fs::path& out, const std::function<void(const std::string&)>& written) {
    for (const std::string& relative : m_order) {
      const fs::path target = out / relative;
      std::error_code ec;
      fs::create_directories(target.parent_path(), ec);
      if (!ec) fs::rename(m_root / "out" / relative, target, ec);
      if (ec) return target.string() + ": cannot be put in place: " + ec.message();
      if (written) written(relative);
    }
    return {};
  }

 private:
  fs::path m_root;
  // The set detects duplicates; the vector beside it keeps registration order for the moves and
  // for the "written" callback.
  std::set<std::string> m_outputs;
  std::vector<std::string> m_order;
};

struct BuiltBundle {
  // Points into the Groups value held by PackContent, whose bundle vectors must not change while
  // this is in use.
  const BundleGroup* group = nullptr;
  // First the asset paths chosen by AssignAssets; BuildBundle then replaces them with the names of
  // the entries it really wrote, which also fills the list for a scripts bundle.
  std::vector<std::string> assets;  // in archive order
  fs::path file;                    // in the staging folder
  // BuildBundle fills the name, size, checksum and assets; PackContent adds the id and the
  // dependencies, which need the whole manifest.
  Strata::ManifestBundle record;
};

struct Scripts {
  std::vector<std::string> paths;    // relative to the scripts folder, each ending in ".lua"
  std::vector<ZipEntry> entries;     // the path list first, then the script texts
};

// Collects the .lua files and ignores others. The script "ui/main.lua" becomes the entry
// "Assets/AssetBundle/lua/lua_64/ui/main.lua.txt", while the path list is built from the relative
// names.
std::string ReadScripts(const fs::path& folder, Scripts& out) {
  std::vector<std::string> files;
  if (std::string error = ListFiles(folder, "script", files); !error.empty()) return error;
  for (const std::string& file : files) {
    if (!file.ends_with(".lua")) continue;
    if (!Strata::IsSafeRelativeName(file)) return "script \"" + file + "\" has a name that is not a safe path";
    std::string text;
    if (std::string error = ReadWhole(folder / file, text); !error.empty()) return error;
    out.paths.push_back(file);
    out.entries.push_back({kScriptTree + file + ".txt", std::move(text)});
  }
  if (out.paths.empty()) return folder.string() + ": the scripts folder holds no .lua files";
  // Built after the loop because it needs all the paths, then inserted at the front to be the
  // first entry.
  out.entries.insert(out.entries.begin(), ZipEntry{kScriptPathList, ScriptPathList(out.paths)});
  return {};
}

// Each asset goes to the first bundle of the manifest whose pattern takes it, so a specific bundle listed
// before a catch-all one keeps its assets.
std::string AssignAssets(const ManifestGroup& manifest, size_t manifestIndex, const std::vector<std::string>& assets,
                         std::vector<BuiltBundle>& out) {
  out.clear();
  // One result per bundle in manifest order, so an index here is also the bundle's index in the
  // grouping file and, later, its id.
  for (const BundleGroup& group : manifest.bundles) out.push_back({.group = &group});
  for (const std::string& asset : assets)
    for (BuiltBundle& bundle : out) {
      const auto& patterns = bundle.group->patterns;
      // A scripts bundle has no patterns and therefore takes nothing. An asset that no pattern
      // takes is left out without a fault, and each manifest is assigned separately, so several
      // manifests may hold the same asset.
      if (std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return GlobMatch(p, asset); })) {
        bundle.assets.push_back(asset);
        break;
      }
    }
  for (size_t i = 0; i < out.size(); ++i) {
    BuiltBundle& bundle = out[i];
    const std::string where = "manifests[" + std::to_string(manifestIndex) + "].bundles[" + std::to_string(i) + "]";
    if (bundle.group->scripts) continue;
    if (bundle.assets.empty()) return where + " (\"" + bundle.group->name + "\"): its patterns match no asset";
    if (const std::string& main = bundle.group->main; !main.empty()) {
      auto it = std::find(bundle.assets.begin(), bundle.assets.end(), main);
      if (it == bundle.assets.end())
        return where + " (\"" + bundle.group->name + "\"): the main asset \"" + main + "\" is not among its assets";
      // Moves the main asset to the front and keeps the order of the others: with main "c", the
      // list a, b, c, d becomes c, a, b, d.
      std::rotate(bundle.assets.begin(), it, it + 1);
    }
  }
  return {};
}

// Expects bundle.file to be set and AssignAssets to have run. All contents of the bundle are held
// in memory until the zip is written.
std::string BuildBundle(const fs::path& assetsRoot, const Scripts& scripts, BuiltBundle& bundle) {
  std::vector<ZipEntry> entries;
  if (bundle.group->scripts) {
    entries = scripts.entries;
  } else {
    for (const std::string& asset : bundle.assets) {
      ZipEntry entry{asset, {}};
      if (std::string error = ReadWhole(assetsRoot / asset, entry.content); !error.empty()) return error;
      entries.push_back(std::move(entry));
    }
  }
  bundle.assets.clear();
  for (const ZipEntry& entry : entries) bundle.assets.push_back(entry.name);
  if (std::string error = WriteZip(bundle.file, entries); !error.empty()) return error;
  std::error_code ec;
  const auto size = fs::file_size(bundle.file, ec);
  if (ec) return bundle.file.string() + ": " + ec.message();
  Strata::ManifestBundle& record = bundle.record;
  record.name = bundle.group->name;
  record.size = static_cast<int64_t>(size);
  // Size and checksum are taken from the finished zip, not from the assets. With no name given,
  // bundle "ui" with checksum 0x1a2b is stored as "ui_00001a2b".
  record.crc = Strata::Crc32OfFile(bundle.file);
  record.nameWithAppendHash = bundle.group->nameWithAppendHash.empty() ? record.name + "_" + Hex8(record.crc)
                                                                       : bundle.group->nameWithAppendHash;
  for (const std::string& asset : bundle.assets) record.assets.push_back(asset);
  return {};
}

// Fills the three paths with absolute, link-free forms that Inside can compare. The scripts path
// stays empty when the option is not given, and PackContent tests for that.
std::string CheckFolders(const PackOptions& options, fs::path& assets, fs::path& scripts, fs::path& out) {
  std::error_code ec;
  if (!fs::is_directory(options.assets, ec)) return options.assets.string() + ": the assets folder does not exist";
  assets = fs::canonical(options.assets, ec);
  if (ec) return options.assets.string() + ": " + ec.message();
  if (!options.scripts.empty()) {
    if (!fs::is_directory(options.scripts, ec))
      return options.scripts.string() + ": the scripts folder does not exist";
    scripts = fs::canonical(options.scripts, ec);
    if (ec) return options.scripts.string() + ": " + ec.message();
  }
  if (options.out.empty()) return "no output folder given";
  // The output folder may not exist yet, which canonical would refuse. It is made absolute first
  // because weakly_canonical can leave a wholly missing relative path relative, and Inside would
  // then compare unlike paths.
  out = fs::weakly_canonical(fs::absolute(options.out), ec);
  if (ec) return options.out.string() + ": " + ec.message();
  if (fs::exists(out) && !fs::is_directory(out)) return options.out.string() + ": the output is not a folder";
  // Outputs inside an input would be read back as input by the next pack.
  if (Inside(assets, out)) return options.out.string() + ": the output folder lies inside the assets folder";
  if (!scripts.empty() && Inside(scripts, out))
    return options.out.string() + ": the output folder lies inside the scripts folder";
  return {};
}

}  // namespace

std::string PackContent(const PackOptions& options, const std::function<void(const std::string&)>& written,
                        const std::function<void(size_t, size_t)>& bundleBuilt) {
  std::string text;
  if (std::string error = ReadWhole(options.groups, text); !error.empty())
    return options.groups.string() + ": the grouping file cannot be read";
  Groups groups;
  if (std::string error = ParseGroups(text, groups); !error.empty()) return options.groups.string() + ": " + error;
  if (!options.platform.empty()) {
    // ParseGroups has only checked the platform from the file, so the override must pass the same
    // test before it becomes a folder name under "server/".
    if (!Strata::IsSafeRelativeName(options.platform) || options.platform.find_first_of("/\\") != std::string::npos)
      return "--platform \"" + options.platform + "\" is not a plain folder name";
    groups.platform = options.platform;
  }

  fs::path assetsRoot, scriptsRoot, outRoot;
  if (std::string error = CheckFolders(options, assetsRoot, scriptsRoot, outRoot); !error.empty()) return error;

  bool wantsScripts = false;
  for (const ManifestGroup& manifest : groups.manifests)
    for (const BundleGroup& bundle : manifest.bundles) wantsScripts = wantsScripts || bundle.scripts;
  if (wantsScripts && scriptsRoot.empty())
    return options.groups.string() + ": a bundle holds the scripts but no scripts folder was given (--scripts)";

  std::vector<std::string> assets;
  if (std::string error = ListFiles(assetsRoot, "asset", assets); !error.empty()) return error;
  for (const std::string& asset : assets)
    if (!Strata::IsSafeRelativeName(asset)) return "asset \"" + asset + "\" has a name that is not a safe path";
  Scripts scripts;
  if (!scriptsRoot.empty())
    if (std::string error = ReadScripts(scriptsRoot, scripts); !error.empty()) return error;

  // Every input is checked before the first output is made.
  std::vector<std::vector<BuiltBundle>> built(groups.manifests.size());
  for (size_t m = 0; m < groups.manifests.size(); ++m)
    if (std::string error = AssignAssets(groups.manifests[m], m, assets, built[m]); !error.empty())
      return options.groups.string() + ": " + error;
  // Scripts are read out of bundles only: a folder with nowhere to go is a mistake.
  if (!wantsScripts && !scriptsRoot.empty())
    return options.groups.string() + ": a scripts folder was given but no bundle holds the scripts (\"scripts\": true)";

  // A refused pack leaves no output folder behind that it made itself.
  struct MadeFolder {
    fs::path path;
    bool made;
    // Uses the non-recursive remove, so after a successful pack the folder holds files, the call
    // fails and the folder stays.
    ~MadeFolder() {
      std::error_code ec;
      if (made) fs::remove(path, ec);  // only while empty
    }
  } madeFolder{outRoot, !fs::exists(outRoot)};
  // Declared after madeFolder so that it is destroyed first; otherwise the output folder would
  // still hold the staging tree and could not be removed. The process id keeps concurrent packs
  // apart, and lying under the output folder lets the final moves be plain renames.
  Staging staging(outRoot / (".corvid-pack-" + std::to_string(::getpid())));
  if (std::string error = staging.Create(); !error.empty()) return error;

  size_t bundleCount = 0, bundlesBuilt = 0;
  for (const ManifestGroup& manifest : groups.manifests) bundleCount += manifest.bundles.size();
  const std::string served = "server/" + groups.platform + "/";
  Strata::PlayerSettings settings{.offlineMode = groups.offlineMode,
                                  .binaryMode = groups.binaryMode,
                                  .simulationMode = groups.simulationMode,
                                  .version = groups.version};
  std::vector<Strata::PackedBundleFile> packed;
  for (size_t m = 0; m < groups.manifests.size(); ++m) {
    const ManifestGroup& group = groups.manifests[m];
    std::vector<Strata::ManifestBundle> records;
    std::map<std::string, int32_t> positions;
    // First pass: builds the bundles and gives each its position as id. Dependencies wait for the
    // second pass, since a bundle may depend on one listed after it.
    for (size_t b = 0; b < built[m].size(); ++b) {
      BuiltBundle& bundle = built[m][b];
      bundle.file = staging.Work(std::to_string(m) + "-" + std::to_string(b));
      if (std::string error = BuildBundle(assetsRoot, scripts, bundle); !error.empty()) return error;
      if (bundleBuilt) bundleBuilt(++bundlesBuilt, bundleCount);
      bundle.record.id = static_cast<int32_t>(b);
      positions[bundle.group->name] = static_cast<int32_t>(b);
    }
    // With "ui" at 0 depending on "base" at 1, "ui" gets the dependency 1. The lookup cannot
    // throw, because ReadManifest refuses names that are not in the manifest.
    for (BuiltBundle& bundle : built[m]) {
      for (const std::string& dependency : bundle.group->dependencies)
        bundle.record.dependencies.push_back(positions.at(dependency));
      records.push_back(bundle.record);
    }
    Strata::Manifest manifest(group.name);
    manifest.version = group.version;
    manifest.appVersion = group.appVersion;
    if (std::string error = manifest.SetBundles(std::move(records)); !error.empty())
      return group.name + ": " + error;
    // Serialised once: the version file's checksum and size must describe exactly the bytes
    // written as the manifest in each folder.
    const std::string json = manifest.ToJson();
    const Strata::ManifestVersion version{.crc = Strata::Crc32(json),
                                          .size = static_cast<int64_t>(json.size()),
                                          .version = group.version,
                                          .appVersion = group.appVersion};
    std::vector<std::string> folders;
    if (group.packaged) folders.push_back(kAppBundles);
    if (group.served) folders.push_back(served);
    for (const std::string& folder : folders) {
      if (std::string error = staging.Write(folder + group.name, json); !error.empty()) return error;
      if (std::string error = staging.Write(folder + Strata::Manifest::GetVersionFile(group.name), version.ToJson());
          !error.empty())
        return error;
    }
    for (const BuiltBundle& bundle : built[m]) {
      const std::string& file = bundle.record.nameWithAppendHash;
      if (group.served)
        if (std::string error = staging.Copy(served + file, bundle.file); !error.empty()) return error;
      // Bundles that are not packaged end here and exist only in the served folder; ReadBundle has
      // made sure that their manifest is served.
      if (!bundle.group->packaged) continue;
      if (groups.binaryMode) {
        // Only the work file's path is noted. The packed data file is written once, after the
        // bundles of all manifests are known.
        packed.push_back({file, bundle.file});
      } else {
        if (std::string error = staging.Copy(kAppBundles + file, bundle.file); !error.empty()) return error;
        settings.assets.push_back({file, 0});
      }
    }
    if (group.packaged) settings.manifests.push_back(group.name);
  }

  if (groups.binaryMode && !packed.empty()) {
    fs::path dataFile;
    if (std::string error = staging.Output(std::string(kAppBundles) + Strata::kPackedDataFile, dataFile); !error.empty())
      return error;
    if (std::string error = Strata::WritePackedData(dataFile, packed, settings.assets); !error.empty()) return error;
  }
  // Must come after the packed data, because WritePackedData is handed settings.assets, and after
  // the loop that collects the manifest names.
  if (std::string error = staging.Write(kAppSettings, settings.ToJson()); !error.empty()) return error;

  for (const UnpackGroup& unpack : groups.unpacks) {
    // The search needs no bound: ReadUnpack has refused entries whose manifest does not exist.
    size_t m = 0;
    while (groups.manifests[m].name != unpack.manifest) ++m;
    fs::path archiveFile;
    if (std::string error = staging.Output((unpack.packaged ? kAppBundles : served) + unpack.file, archiveFile);
        !error.empty())
      return error;
    Strata::UnpackArchiveWriter writer;
    if (std::string error = writer.Open(archiveFile); !error.empty()) return error;
    // The outer loop runs over the entry's own list, so files enter the archive in the order
    // written there, not in manifest order.
    for (const std::string& name : unpack.bundles)
      for (const BuiltBundle& bundle : built[m])
        if (bundle.group->name == name)
          if (std::string error = writer.AddFile(bundle.record.name, bundle.record.nameWithAppendHash, bundle.file);
              !error.empty())
            return error;
    if (std::string error = writer.Close(); !error.empty()) return error;
  }

  return staging.MoveAll(outRoot, written);
}

}  // namespace Corvid::Pack
