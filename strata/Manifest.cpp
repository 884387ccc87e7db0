/*
 * Keeps a manifest's bundles together with two indexes: one leads from bundle names and asset
 * paths to bundle positions, the other from directories to the assets filed under them. Load and
 * Parse read JSON and pass it to Adopt, which has Build check the bundles and index them in a new
 * Content. That Content replaces the current one only after everything has passed, so a fault
 * leaves the manifest as it was. Override shares a Content between manifests instead of copying
 * it, and Share gives out records that keep theirs alive.
 */
#include "strata/Manifest.h"

#include <simdjson.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <system_error>

#include "base/JsonReader.h"
#include "base/ProcessState.h"
#include "strata/FileNames.h"
#include "strata/ManifestJson.h"
#include "strata/StringIndex.h"

namespace Strata {

std::atomic<bool> Manifest::SaveAssetsWithDirectory{false};

namespace {
[[maybe_unused]] const bool g_restored =
    Corvid::ProcessState::RestoreOnEngineShutdown(Manifest::SaveAssetsWithDirectory);
}  // namespace

// The records, the kept strings and the indexes that view them live and die together, so a handle
// on the Content keeps all of them valid.
struct Manifest::Content {
  // An index value: the bundle's position in the low bits; kAssetPath marks keys that are asset paths
  // (already filed under their directory), kEmptyBundle the position of the shared empty record.
  static constexpr uint32_t kAssetPath = 0x80000000u;
  // An asset path in bundle 5 is stored as 0x80000005 and an added asset as 0xffffffff. Clearing
  // the top bit gives back 5 and 0x7fffffff.
  static constexpr uint32_t kEmptyBundle = 0x7fffffffu;
  struct Directory {
    std::string_view path;
    std::vector<std::string_view> assets;
  };

  std::vector<ManifestBundle> bundles;  // never resized once indexed: the indexes point into it
  // A deque does not move its strings when it grows at the end, so views of them hold; a vector
  // would move them.
  std::deque<std::string> arena;        // keys no bundle holds: added assets, rewritten directories
  StringIndex nameWithBundles;          // key -> bundle position, see above
  StringIndex directoryWithPaths;       // directory -> position in directories
  std::vector<Directory> directories;

  // The indexes keep views: a key that no bundle holds is copied here first.
  std::string_view Keep(std::string_view text) { return arena.emplace_back(text); }

  // Maps an asset path to a position; files it under its directory the first time it is seen as an
  // asset path, so a path listed twice is listed once.
  void MapAsset(std::string_view assetPath, uint32_t position, bool directories) {
    MapAsset(assetPath, StringIndex::Hash(assetPath), position, directories);
  }
  void MapAsset(std::string_view assetPath, uint64_t hash, uint32_t position, bool directories) {
    auto [value, inserted] = nameWithBundles.Insert(assetPath, hash, position | kAssetPath);
    // A key known only as a bundle name has the flag clear, so it still counts as unfiled when it
    // turns up as an asset path.
    const bool filed = !inserted && (*value & kAssetPath);
    *value = position | kAssetPath;
    if (directories && !filed) AddPathToDirectory(assetPath);
  }

  void AddPathToDirectory(std::string_view assetPath) {
    const size_t cut = assetPath.find_last_of("/\\");
    // Neither "a.png" nor "/a.png" is filed: the first has no directory, and the second would have
    // an empty one.
    if (cut == std::string_view::npos || cut == 0) return;
    std::string_view directory = assetPath.substr(0, cut);
    std::string rewritten;
    if (directory.find('\\') != std::string_view::npos) {
      rewritten.assign(directory);
      for (char& c : rewritten)
        if (c == '\\') c = '/';
      directory = rewritten;
    }
    uint32_t position;
    if (const uint32_t* known = directoryWithPaths.Find(directory)) {
      position = *known;
    } else {
      // Until now the view points at the local string, which ends with this call. Only a directory
      // new to the index is copied, so more backslash paths in a known one add nothing to the
      // arena.
      if (!rewritten.empty()) directory = Keep(rewritten);
      position = AddDirectory(directory);
      // Every indexed directory's ancestors are indexed too, so the walk stops at the first known one.
      for (std::string_view up = directory;;) {
        // With only "a" known, filing under "a/b/c" adds "a/b" and then stops at "a". An ancestor
        // added this way has an empty asset list until a path is filed right in it.
        const size_t slash = up.rfind('/');
        if (slash == std::string_view::npos || slash == 0) break;
        up = up.substr(0, slash);
        if (directoryWithPaths.Find(up)) break;
        AddDirectory(up);
      }
    }
    // Reached by position, because adding ancestors may have moved the vector.
    directories[position].assets.push_back(assetPath);
  }

  uint32_t AddDirectory(std::string_view path) {
    const auto position = static_cast<uint32_t>(directories.size());
    directoryWithPaths.Set(path, position);
    directories.push_back({path, {}});
    return position;
  }
};

namespace {

// The directory as the index spells it: "/" only, no trailing "/".
std::string NormalDirectory(std::string_view dir) {
  // For example, "ui\icons//" becomes "ui/icons", while a lone "/" stays as it is.
  std::string out(dir);
  for (char& c : out)
    if (c == '\\') c = '/';
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Kept per thread: its buffers fit the last manifest, so reading the next costs no new pages.
simdjson::dom::parser& Parser() {
  // An element read with this parser is valid only until the same thread parses again, so the
  // record has to be taken from it before then.
  thread_local simdjson::dom::parser parser;
  return parser;
}

std::string Fault(std::string_view origin, std::string_view what) { return std::string(origin) + ": " + std::string(what); }

}  // namespace

Manifest::Manifest() : m_content(std::make_shared<Content>()) {}
Manifest::Manifest(std::string name) : name(std::move(name)), m_content(std::make_shared<Content>()) {}

std::string Manifest::Build(std::vector<ManifestBundle> bundles, std::string_view origin,
                            std::shared_ptr<Content>& out) const {
  // Keeps every position below the one reserved for the empty record, and so the top bit free for
  // the flag.
  if (bundles.size() >= Content::kEmptyBundle) return Fault(origin, "too many bundles");
  // Checked here once, so that every later sum of one manifest's sizes stays in range.
  int64_t totalSize = 0;
  for (size_t i = 0; i < bundles.size(); ++i) {
    const ManifestBundle& bundle = bundles[i];
    if (bundle.size < 0)
      return Fault(origin, "bundles[" + std::to_string(i) + "] has a negative size " + std::to_string(bundle.size));
    if (__builtin_add_overflow(totalSize, bundle.size, &totalSize))
      return Fault(origin, "the sizes of the bundles up to bundles[" + std::to_string(i) + "] add up to more than " +
                               std::to_string(INT64_MAX) + " bytes");
    // The name is used to build the path of the downloaded file, so it must not lead out of that
    // folder.
    if (!bundle.nameWithAppendHash.empty() && !IsSafeRelativeName(bundle.nameWithAppendHash))
      return Fault(origin, "bundles[" + std::to_string(i) + "] has an unsafe file name \"" + bundle.nameWithAppendHash +
                               "\" (absolute, drive, \"..\" or empty part)");
    // Compared with the whole list, so a bundle may depend on one that comes later.
    for (const int32_t position : bundle.dependencies)
      if (position < 0 || static_cast<size_t>(position) >= bundles.size())
        return Fault(origin, "bundles[" + std::to_string(i) + "] depends on position " + std::to_string(position) +
                                 ", outside the " + std::to_string(bundles.size()) + " bundles");
  }

  auto content = std::make_shared<Content>();
  // Moved before any indexing, because the views taken below must point at the strings in their
  // final place.
  content->bundles = std::move(bundles);
  size_t keys = content->bundles.size();
  for (const ManifestBundle& bundle : content->bundles) keys += bundle.assets.size();
  content->nameWithBundles.Reserve(keys);
  // Read once, so a change of the setting during the build cannot leave only part of the paths
  // filed.
  const bool directories = SaveAssetsWithDirectory;
  // The index's slots are random accesses: the next bundle's keys (its name first) are hashed and
  // their slots fetched while this bundle's are filed.
  std::vector<uint64_t> hashes, next;
  StringIndex& index = content->nameWithBundles;
  const auto hashKeys = [&index](const ManifestBundle& bundle, std::vector<uint64_t>& out) {
    // Slot 0 holds the hash of the bundle's name and slot a + 1 that of asset a; the loop below
    // reads them by the same rule.
    out.resize(bundle.assets.size() + 1);
    index.Prefetch(out[0] = StringIndex::Hash(bundle.name));
    for (size_t a = 0; a < bundle.assets.size(); ++a) index.Prefetch(out[a + 1] = StringIndex::Hash(bundle.assets[a]));
  };
  if (!content->bundles.empty()) hashKeys(content->bundles[0], next);
  for (size_t i = 0; i < content->bundles.size(); ++i) {
    const ManifestBundle& bundle = content->bundles[i];
    const auto position = static_cast<uint32_t>(i);
    // The hashes worked out ahead become this bundle's, and the buffer just used is free for the
    // next one's.
    hashes.swap(next);
    if (i + 1 < content->bundles.size()) hashKeys(content->bundles[i + 1], next);
    *index.Insert(bundle.name, hashes[0], position).first = position;
    for (size_t a = 0; a < bundle.assets.size(); ++a) {
      const std::string_view asset = bundle.assets[a];
      // A later bundle that lists the same path takes it over.
      content->MapAsset(asset, hashes[a + 1], position, directories);
      // Called for every listing, repeats included, and before the new content is in place: a
      // callback that asks this manifest still gets the old answers.
      if (onReadAsset) onReadAsset(std::string(asset));
    }
  }
  out = std::move(content);
  return {};
}

std::string Manifest::Load(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Fault(path.string(), "manifest file not found");
  // Read straight into the parser's own buffer, which is kept from the last manifest.
  simdjson::dom::element root;
  if (auto error = Parser().load(path.string()).get(root)) {
    if (error == simdjson::IO_ERROR)
      return Fault(path.string(), std::string("cannot read the manifest: ") + simdjson::error_message(error));
    return Fault(path.string(), std::string("not valid JSON: ") + simdjson::error_message(error));
  }
  return Adopt(root, path.string());
}

std::string Manifest::Parse(std::string_view json, std::string_view origin) {
  Corvid::JsonReader reader;
  simdjson::dom::element root;
  if (!reader.Parse(Parser(), json, root)) return Fault(origin, reader.error());
  return Adopt(root, origin);
}

std::string Manifest::Adopt(const simdjson::dom::element& root, std::string_view origin) {
  ManifestRecord record;
  if (std::string fault = ReadManifestRecord(root, record); !fault.empty()) return Fault(origin, fault);
  std::shared_ptr<Content> content;
  if (std::string fault = Build(std::move(record.bundles), origin, content); !fault.empty()) return fault;
  // Nothing below can report a fault, so version, appVersion and content change together or not at
  // all.
  version = record.version;
  appVersion = std::move(record.appVersion);
  m_content = std::move(content);
  return {};
}

// Replaces the bundles alone; version and appVersion keep their values.
std::string Manifest::SetBundles(std::vector<ManifestBundle> bundles) {
  std::shared_ptr<Content> content;
  if (std::string fault = Build(std::move(bundles), name.empty() ? "manifest" : name, content); !fault.empty())
    return fault;
  m_content = std::move(content);
  return {};
}

void Manifest::Override(const Manifest& other) {
  if (&other == this) return;
  version = other.version;
  appVersion = other.appVersion;
  // Both manifests now use the same Content, so an asset added to one is found through the other
  // too. The name stays this manifest's own.
  m_content = other.m_content;
}

// True for a bundle's name as well, since names and asset paths share one index.
bool Manifest::Contains(std::string_view assetPath) const { return m_content->nameWithBundles.Find(assetPath) != nullptr; }

const ManifestBundle* Manifest::GetBundle(std::string_view assetPath) const {
  const uint32_t* position = m_content->nameWithBundles.Find(assetPath);
  if (!position) return nullptr;
  const uint32_t bundle = *position & ~Content::kAssetPath;
  if (bundle == Content::kEmptyBundle) return &ManifestBundle::Empty;
  // The pointer lasts only as long as this Content: a later Load or Override may free it. Share
  // gives a handle that lasts.
  return &m_content->bundles[bundle];
}

std::vector<const ManifestBundle*> Manifest::GetDependencies(const ManifestBundle* bundle) const {
  std::vector<const ManifestBundle*> out;
  if (!bundle) return out;
  const auto& bundles = m_content->bundles;
  out.reserve(bundle->dependencies.size());
  for (const int32_t position : bundle->dependencies) {
    // Build checked the positions of its own bundles, but the record passed in may come from a
    // manifest with more of them.
    if (position < 0 || static_cast<size_t>(position) >= bundles.size())
      throw std::out_of_range("bundle \"" + bundle->name + "\" depends on position " + std::to_string(position) +
                              ", outside the " + std::to_string(bundles.size()) + " bundles of manifest \"" + name + "\"");
    out.push_back(&bundles[static_cast<size_t>(position)]);
  }
  return out;
}

bool Manifest::IsDirectory(std::string_view path) const {
  // A Content built with SaveAssetsWithDirectory off has no directories from its bundles, so their
  // folders are not found here.
  return m_content->directoryWithPaths.Find(NormalDirectory(path)) != nullptr;
}

std::vector<std::string> Manifest::GetAssetsWithDirectory(std::string_view dir, bool recursion) const {
  const std::string wanted = NormalDirectory(dir);
  std::vector<std::string> out;
  const Content& content = *m_content;
  if (!recursion) {
    if (const uint32_t* own = content.directoryWithPaths.Find(wanted))
      out.assign(content.directories[*own].assets.begin(), content.directories[*own].assets.end());
    return out;
  }
  // Looks at every directory, so the assets come grouped by directory, in the order the
  // directories were first indexed.
  for (const Content::Directory& directory : content.directories) {
    const std::string_view path = directory.path;
    // The test for "/" after the prefix lets "ui" match "ui/icons" but not "uikit".
    if (path == wanted || (path.size() > wanted.size() && path.starts_with(wanted) && path[wanted.size()] == '/'))
      out.insert(out.end(), directory.assets.begin(), directory.assets.end());
  }
  return out;
}

void Manifest::AddAsset(std::string_view assetPath) {
  Content& content = *m_content;
  // A known asset path is only pointed at the empty record, with no new copy of its key. A key
  // known as a bundle name goes on to MapAsset, which marks it as an asset path.
  if (uint32_t* known = content.nameWithBundles.Find(assetPath); known && (*known & Content::kAssetPath)) {
    *known = Content::kEmptyBundle | Content::kAssetPath;
    return;
  }
  // Copied first, because the index would otherwise view text that belongs to the caller.
  content.MapAsset(content.Keep(assetPath), Content::kEmptyBundle, SaveAssetsWithDirectory);
}

std::string Manifest::GetVersionFile(std::string_view file) { return VersionFileOf(file); }

const std::vector<ManifestBundle>& Manifest::bundles() const { return m_content->bundles; }

std::shared_ptr<const ManifestBundle> Manifest::Share(const ManifestBundle* bundle) const {
  if (!bundle) return nullptr;
  // The handle owns nothing, as the empty record is static and needs no keeping.
  if (bundle == &ManifestBundle::Empty) return std::shared_ptr<const ManifestBundle>(std::shared_ptr<void>(), bundle);
  const auto& bundles = m_content->bundles;
  // A record from outside this Content would not be kept alive by it, so the handle gets its own
  // copy.
  if (bundles.empty() || bundle < bundles.data() || bundle >= bundles.data() + bundles.size())
    return std::make_shared<ManifestBundle>(*bundle);
  // Points at one record but counts as a holder of the whole Content, so the record stays valid
  // after the manifest takes another.
  return std::shared_ptr<const ManifestBundle>(m_content, bundle);
}

std::string Manifest::ToJson() const { return WriteManifestRecord(version, appVersion, m_content->bundles); }

}  // namespace Strata
