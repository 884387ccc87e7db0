/*
 * Keeps the process-wide list of loaded bundles and makes objects from their archive entries on
 * demand. A bundle is opened, checked against the list by file and offset, and registered. An
 * asset load then finds the entry, looks for an object made earlier, and only otherwise reads the
 * bytes and has Adopt make and keep one. The inner functions hand failures back as text, which the
 * public synchronous loads log. The list and each bundle's objects have no lock, so these calls
 * must stay on the frame thread.
 */
#include "engine/AssetBundle.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "engine/AssetBundleRequest.h"
#include "engine/BundleArchive.h"
#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/MaterialFile.h"
#include "engine/TextAsset.h"

namespace kiln {

namespace {

// Engines keep one list of loaded bundles for the process; it is the frame thread's.
struct LoadedBundles {
  // Held by pointer, so the raw AssetBundle pointers given to callers stay valid when the vector
  // grows or another bundle is erased.
  std::vector<std::unique_ptr<AssetBundle>> bundles;
  // Objects of bundles unloaded without them.
  std::vector<std::unique_ptr<Object>> leftBehind;
};

LoadedBundles& TheList() {
  static LoadedBundles loaded;
  return loaded;
}

// Null when no engine is current; requests are then created without a queue.
std::shared_ptr<PostQueue> FrameThreadQueue() {
  Engine* engine = Engine::Current();
  return engine ? engine->postQueue() : nullptr;
}

}  // namespace

AssetBundle::AssetBundle(std::filesystem::path path, uint64_t offset, Identity identity,
                         std::shared_ptr<detail::BundleArchive> archive)
    : Object(path.filename().string()),
      m_path(std::move(path)),
      m_offset(offset),
      m_identity(std::move(identity)),
      m_archive(std::move(archive)) {}

// Objects still in m_loaded are destroyed with the bundle, which is why Unload moves out the ones
// that are to survive.
AssetBundle::~AssetBundle() = default;

AssetBundle::Identity AssetBundle::IdentityOf(const std::filesystem::path& path, uint64_t offset) {
  std::error_code ec;
  // Resolves links and dot segments, so "a/../b.zip" and "b.zip" are one file when a is a plain
  // directory. The weak form also accepts a path that does not exist, leaving that failure to the
  // opening of the archive.
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  if (ec) canonical = std::filesystem::absolute(path, ec);
  return {canonical.lexically_normal().string(), offset};
}

AssetBundle* AssetBundle::FindLoaded(const Identity& identity) {
  for (auto& bundle : TheList().bundles)
    if (bundle->m_identity == identity) return bundle.get();
  return nullptr;
}

std::string AssetBundle::OpenFailure(const std::filesystem::path& path, uint64_t offset, const std::string& reason) {
  std::string where = "'" + path.string() + "'";
  if (offset) where += " at offset " + std::to_string(offset);
  return "AssetBundle: cannot open " + where + ": " + reason;
}

AssetBundle* AssetBundle::Register(const std::filesystem::path& path, uint64_t offset, const Identity& identity,
                                   std::shared_ptr<detail::BundleArchive> archive, std::string& error) {
  // LoadFromFile checks this before opening, which saves the work of opening a file in vain. The
  // check is repeated here because this is where the list changes: whoever registers an archive,
  // however long ago it was opened, cannot add a second bundle for the same identity.
  if (FindLoaded(identity)) {
    error = OpenFailure(path, offset, kAlreadyLoaded);
    return nullptr;
  }
  auto& list = TheList().bundles;
  // The constructor is private, so make_unique cannot reach it.
  list.push_back(std::unique_ptr<AssetBundle>(new AssetBundle(path, offset, identity, std::move(archive))));
  return list.back().get();
}

AssetBundle* AssetBundle::LoadFromFile(const std::filesystem::path& path, uint64_t offset, std::string& error) {
  const Identity identity = IdentityOf(path, offset);
  if (FindLoaded(identity)) {
    error = OpenFailure(path, offset, kAlreadyLoaded);
    return nullptr;
  }
  auto opened = detail::BundleArchive::Open(path, offset);
  if (!opened.archive) {
    error = OpenFailure(path, offset, opened.error);
    return nullptr;
  }
  return Register(path, offset, identity, std::move(opened.archive), error);
}

AssetBundle* AssetBundle::LoadFromFile(const std::filesystem::path& path, uint64_t offset) {
  std::string error;
  AssetBundle* bundle = LoadFromFile(path, offset, error);
  if (!bundle) LogOutput::Instance().Log(LogLevel::Error, error);
  return bundle;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::filesystem::path& path,
                                                                         uint64_t offset) {
  auto request = std::make_shared<AssetBundleCreateRequest>(path, offset, IdentityOf(path, offset), FrameThreadQueue());
  request->Start(request);
  return request;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<AssetBundle*> out;
  for (auto& bundle : TheList().bundles) out.push_back(bundle.get());
  return out;
}

// Unload erases from the list, which would invalidate the iterators of a loop running over the
// list itself.
void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  // Unloading one cannot load another, but walk a copy all the same.
  for (AssetBundle* bundle : GetAllLoadedAssetBundles()) bundle->Unload(unloadAllObjects);
}

// Looks only at objects left behind by unloaded bundles; those of a bundle still in the list stay,
// used or not.
size_t AssetBundle::UnloadUnusedAssets() {
  // A life record shared with nobody means no handle refers to the object.
  return std::erase_if(TheList().leftBehind, [](const auto& object) { return object->life().use_count() == 1; });
}

bool AssetBundle::Contains(std::string_view name) const {
  return m_archive->Find(name, AssetType::Any).entry != nullptr;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  for (const auto& entry : m_archive->entries()) names.push_back(entry.path);
  return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> names;
  for (const auto& entry : m_archive->entries())
    if (entry.type == AssetType::Scene) names.push_back(entry.path);
  return names;
}

const std::string& AssetBundle::mainAssetName() const {
  // The function returns a reference, so the empty name needs storage that outlives the call.
  static const std::string none;
  const auto& entries = m_archive->entries();
  return entries.empty() ? none : entries.front().path;
}

std::string AssetBundle::ReadSceneText(std::string_view scenePath) const {
  const auto& entries = m_archive->entries();
  // The path must match exactly, case included, unlike the looser name matching of the asset
  // loads.
  auto entry = std::find_if(entries.begin(), entries.end(),
                            [&](const auto& e) { return e.type == AssetType::Scene && e.path == scenePath; });
  const std::string label = "AssetBundle '" + name() + "': ";
  if (entry == entries.end()) throw std::runtime_error(label + "no scene entry '" + std::string(scenePath) + "'");
  auto read = m_archive->Read(*entry);
  if (!read.error.empty()) throw std::runtime_error(label + read.error);
  // The bytes are a member of a local, which a plain return would copy, so the move is spelled
  // out.
  return std::move(read.bytes);
}

void AssetBundle::LogError(const std::string& text) const {
  LogOutput::Instance().Log(LogLevel::Error, "AssetBundle '" + name() + "': " + text, {}, this);
}

Object* AssetBundle::Loaded(uint64_t entryIndex, AssetType type) const {
  // The type is part of the key: an image at entry 3 loaded as a texture and as a sprite has two
  // separate objects.
  auto it = m_loaded.find({entryIndex, type});
  return it == m_loaded.end() ? nullptr : it->second.get();
}

Object* AssetBundle::Adopt(uint64_t entryIndex, AssetType type, std::string bytes, std::string& error) {
  // The bytes may have been read before another load made this object. The first one wins and the
  // new bytes are dropped, so pointers already handed out stay valid.
  if (Object* object = Loaded(entryIndex, type)) return object;
  const auto& entries = m_archive->entries();
  // The index must come from this archive's own entries, as the one from Find does; the result is
  // used without a check for the end.
  auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.index == entryIndex; });
  std::unique_ptr<Object> object;
  if (type == AssetType::Text) {
    object = std::make_unique<TextAsset>(entry->name, std::move(bytes));
  } else if (type == AssetType::Material) {
    Engine* engine = Engine::Current();
    std::string why;
    // The callback comes back into this bundle for the material's textures, which take the last
    // branch below, so the nesting ends after one level. Textures loaded this way stay in m_loaded
    // even when the material itself then fails.
    object = ParseMaterialFile(
        bytes, entry->name, engine ? &engine->shaders() : nullptr,
        [this](std::string_view path, std::string& e) { return LoadQuietly(path, AssetType::Texture, e); }, why);
    if (!object) {
      error = "material '" + entry->path + "': " + why;
      return nullptr;
    }
  } else {
    object = std::make_unique<EncodedAsset>(entry->name, type, entry->path, std::move(bytes));
  }
  Object* made = object.get();
  m_loaded[{entryIndex, type}] = std::move(object);
  return made;
}

Object* AssetBundle::LoadQuietly(std::string_view name, AssetType type, std::string& error) {
  const auto found = m_archive->Find(name, type);
  if (!found.entry) {
    error = found.error;
    return nullptr;
  }
  // Any is replaced by the entry's own type before the lookup. Used as a key it would give a
  // second object for an asset already loaded under its real type.
  const AssetType as = type == AssetType::Any ? found.entry->type : type;
  if (Object* object = Loaded(found.entry->index, as)) return object;
  auto read = m_archive->Read(*found.entry);
  if (!read.error.empty()) {
    error = read.error;
    return nullptr;
  }
  return Adopt(found.entry->index, as, std::move(read.bytes), error);
}

Object* AssetBundle::LoadAsset(std::string_view name, AssetType type) {
  std::string error;
  Object* object = LoadQuietly(name, type, error);
  if (!object) LogError(error);
  return object;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, AssetType type) {
  auto request = std::make_shared<AssetBundleRequest>(*this, FrameThreadQueue());
  request->m_name = std::string(name);
  const auto found = m_archive->Find(name, type);
  // m_known marks a request whose outcome is settled here, either an error for a name that was not
  // found or an object loaded earlier. Such a request is started like the others.
  if (!found.entry) {
    request->m_known = true;
    request->m_readError = found.error;
  } else {
    request->m_entryIndex = found.entry->index;
    request->m_type = type == AssetType::Any ? found.entry->type : type;
    if (Object* object = Loaded(request->m_entryIndex, request->m_type)) {
      request->m_known = true;
      request->m_knownAsset = object;
    }
  }
  request->Start(request, m_archive);
  return request;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  auto& loaded = TheList();
  auto it = std::find_if(loaded.bundles.begin(), loaded.bundles.end(), [this](auto& b) { return b.get() == this; });
  // A bundle that is not in the list is left untouched.
  if (it == loaded.bundles.end()) return;
  // Owned here from now on: this object goes when the call returns.
  std::unique_ptr<AssetBundle> self = std::move(*it);
  loaded.bundles.erase(it);
  if (!unloadAllLoadedObjects)
    for (auto& [key, object] : m_loaded) loaded.leftBehind.push_back(std::move(object));
  // With true this destroys the objects while the bundle still exists; with false the pointers
  // were emptied by the moves above and only the map entries go.
  m_loaded.clear();
}

}  // namespace kiln
