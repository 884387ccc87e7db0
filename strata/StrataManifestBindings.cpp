/*
 * Binds manifests and their bundle records for Lua. Records found in a manifest go out as shared
 * handles made by Manifest::Share, singly or as a list through Handles, and scripts can read their
 * fields but not set them. To change the bundles a script assigns a whole new list, which goes
 * through SetBundles. Faults that the C++ side returns as text are raised as script errors.
 */
#include <memory>
#include <string>
#include <vector>

#include "base/ScriptError.h"
#include "script/lua/LuaBind.h"
#include "strata/Manifest.h"
#include "strata/ManifestBundle.h"
#include "strata/StrataBindings.h"

namespace Strata {

namespace {

using BundleHandle = std::shared_ptr<const ManifestBundle>;

// A script may keep a result for as long as it likes, so plain pointers into the manifest are
// exchanged for shared ones. Order and count stay the same: three pointers give three handles. The
// pointers must come from this same `manifest`, since it is the one asked to share them.
std::vector<BundleHandle> Handles(const Manifest& manifest, const std::vector<const ManifestBundle*>& bundles) {
  std::vector<BundleHandle> out;
  out.reserve(bundles.size());
  for (const ManifestBundle* bundle : bundles) out.push_back(manifest.Share(bundle));
  return out;
}

}  // namespace

void BindManifestClasses(lua_State* L) {
  // Read-only for scripts: the manifest's indexes point into these records.
  LuaBind::Class<ManifestBundle>(L, "Strata.ManifestBundle")
      .ReadOnly("id", &ManifestBundle::id)
      .ReadOnly("name", &ManifestBundle::name)
      .ReadOnly("assets", [](const ManifestBundle& b) { return b.assets.ToVector(); })
      .ReadOnly("size", &ManifestBundle::size)
      .ReadOnly("crc", &ManifestBundle::crc)
      .ReadOnly("nameWithAppendHash", &ManifestBundle::nameWithAppendHash)
      .ReadOnly("dependencies", &ManifestBundle::dependencies);

  // Where C++ takes a recursion flag, the shorter GetAssetsWithDirectory passes false and so does
  // not ask for subdirectories. The instance form of GetVersionFile ignores its manifest and gives
  // the same result as the static one.
  LuaBind::Class<Manifest>(L, "Strata.Manifest")
      .Constructor<>()
      .Method("Contains", [](Manifest& m, const std::string& assetPath) { return m.Contains(assetPath); })
      .Method("GetBundle", [](Manifest& m, const std::string& assetPath) { return m.Share(m.GetBundle(assetPath)); })
      .Method("GetDependencies",
              [](Manifest& m, const ManifestBundle* bundle) { return Handles(m, m.GetDependencies(bundle)); })
      .Method("Override", [](Manifest& m, Manifest& other) { m.Override(other); })
      .Method("Load",
              [](Manifest& m, const std::string& path) {
                // Nothing is returned to the script, so a call that comes back has loaded the
                // file.
                if (std::string fault = m.Load(path); !fault.empty()) throw Corvid::ScriptError(fault);
              })
      .Method("IsDirectory", [](Manifest& m, const std::string& path) { return m.IsDirectory(path); })
      .Method("GetAssetsWithDirectory",
              [](Manifest& m, const std::string& dir) { return m.GetAssetsWithDirectory(dir, false); },
              [](Manifest& m, const std::string& dir, bool recursion) { return m.GetAssetsWithDirectory(dir, recursion); })
      .Method("AddAsset", [](Manifest& m, const std::string& assetPath) { m.AddAsset(assetPath); })
      // Both Strata.Manifest.GetVersionFile(f) and manifest:GetVersionFile(f).
      .Static("GetVersionFile", [](const std::string& file) { return Manifest::GetVersionFile(file); },
              [](Manifest&, const std::string& file) { return Manifest::GetVersionFile(file); })
      .StaticProperty("SaveAssetsWithDirectory", [] { return Manifest::SaveAssetsWithDirectory.load(); },
                      [](bool on) { Manifest::SaveAssetsWithDirectory = on; })
      .Property("version", &Manifest::version)
      .Property("appVersion", &Manifest::appVersion)
      .Property(
          "bundles",
          [](Manifest& m) {
            // A new list on each read: adding to it or removing from it leaves the manifest as it
            // was until a list is assigned back.
            std::vector<BundleHandle> out;
            out.reserve(m.bundles().size());
            // The loop variable must stay a reference. Share is given the address of the
            // manifest's own record; a copy would hand it the address of a local that is gone
            // after the step.
            for (const ManifestBundle& bundle : m.bundles()) out.push_back(m.Share(&bundle));
            return out;
          },
          [](Manifest& m, std::vector<ManifestBundle> bundles) {
            if (std::string fault = m.SetBundles(std::move(bundles)); !fault.empty()) throw Corvid::ScriptError(fault);
          })
      .Event("onReadAsset", &Manifest::onReadAsset);
}

}  // namespace Strata
