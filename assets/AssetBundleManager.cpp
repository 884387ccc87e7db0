#include "assets/AssetBundleManager.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "base/Debug.h"
#include "base/ProcessState.h"
#include "engine/AssetBundle.h"
#include "engine/AssetBundleDownload.h"

namespace Corvid {

std::map<std::string, kiln::Handle<kiln::AssetBundle>> AssetBundleManager::dictAssetBundle;
std::map<std::string, bool> AssetBundleManager::dicAssetBundleDownloaded;
std::vector<std::string> AssetBundleManager::listAssetBundleDownloaded;

namespace {

// The bundles are the engine's that opened them; the next engine starts with an empty cache.
[[maybe_unused]] const bool g_reset = ProcessState::OnEngineShutdown([] {
  for (auto& [address, bundle] : AssetBundleManager::dictAssetBundle)
    if (bundle) bundle->Unload(true);
  AssetBundleManager::dictAssetBundle.clear();
  AssetBundleManager::dicAssetBundleDownloaded.clear();
  AssetBundleManager::listAssetBundleDownloaded.clear();
});

bool IsPending(const std::string& address) {
  const auto& flags = AssetBundleManager::dicAssetBundleDownloaded;
  auto it = flags.find(address);
  return it != flags.end() && !it->second;
}

// The pending mark of one load. A load that ends without caching its bundle (it failed, or its task was
// stopped) takes the mark away again, so that the requests waiting for it end and later ones load anew.
class PendingMark {
 public:
  explicit PendingMark(std::string address) : m_address(std::move(address)) {
    AssetBundleManager::dicAssetBundleDownloaded[m_address] = false;
  }
  ~PendingMark() {
    if (IsPending(m_address)) AssetBundleManager::dicAssetBundleDownloaded.erase(m_address);
  }
  PendingMark(const PendingMark&) = delete;
  PendingMark& operator=(const PendingMark&) = delete;

 private:
  std::string m_address;
};

void Cache(const std::string& address, kiln::AssetBundle* bundle) {
  AssetBundleManager::dictAssetBundle[address] = bundle;
  AssetBundleManager::dicAssetBundleDownloaded[address] = true;
  AssetBundleManager::listAssetBundleDownloaded.push_back(address);
}

}  // namespace

kiln::AssetBundle* AssetBundleManager::GetAssetBundle(const std::string& address) {
  auto it = dictAssetBundle.find(address);
  return it == dictAssetBundle.end() ? nullptr : it->second.get();
}

void AssetBundleManager::AddAssetBundle(const std::string& address, kiln::AssetBundle* bundle) {
  if (!bundle || GetAssetBundle(address)) return;
  dictAssetBundle[address] = bundle;
  dicAssetBundleDownloaded[address] = true;
}

void AssetBundleManager::DeleteAssetBundle(const std::string& address) {
  auto it = dictAssetBundle.find(address);
  if (it == dictAssetBundle.end()) return;
  try {
    if (kiln::AssetBundle* bundle = it->second.get()) bundle->Unload(true);
  } catch (const std::exception& e) {
    Debug::LogWarning("AssetBundleManager.DeleteAllAssetBundle url=>" + address + " Exception ex=>" + e.what());
  }
  dictAssetBundle.erase(address);
  dicAssetBundleDownloaded.erase(address);
}

void AssetBundleManager::DeleteAllAssetBundle() {
  const std::vector<std::string> addresses = std::exchange(listAssetBundleDownloaded, {});
  for (const std::string& address : addresses) DeleteAssetBundle(address);
}

kiln::AssetBundle* AssetBundleManager::SyncLoadAssetBundle(const std::string& address) {
  if (kiln::AssetBundle* bundle = GetAssetBundle(address)) return bundle;
  // A download pending for the address keeps its own mark.
  std::unique_ptr<PendingMark> mark;
  if (!dicAssetBundleDownloaded.contains(address)) mark = std::make_unique<PendingMark>(address);
  kiln::AssetBundle* bundle = kiln::AssetBundle::LoadFromFile(address);
  if (bundle) Cache(address, bundle);
  return bundle;
}

kiln::Task AssetBundleManager::DownloadAssetBundle(std::string address, int) {
  if (IsPending(address)) {
    while (IsPending(address)) co_await kiln::EndOfFrame();
    // Cached by the load waited for, or that load failed: either way this request is answered.
    co_return;
  }
  if (GetAssetBundle(address)) co_return;
  PendingMark mark(address);
  auto download = kiln::AssetBundleDownload::Start(address);
  co_await *download;
  kiln::AssetBundle* bundle = download->assetBundle();
  if (!bundle) {
    // A synchronous load may have opened the same file meanwhile; then the address has what was asked for.
    if (GetAssetBundle(address)) co_return;
    Debug::LogError("error " + address);
    const std::string reason = download->error().empty() ? "the bundle was unloaded before it was cached"
                                                         : download->error();
    throw std::runtime_error("WWW download:" + reason);
  }
  if (GetAssetBundle(address)) {
    bundle->Unload(true);  // added from outside while this load ran: the first bundle stays
  } else {
    Cache(address, bundle);
  }
}

void AssetBundleManager::UnloadAll() {
  try {
    for (auto& [address, bundle] : dictAssetBundle)
      if (bundle) bundle->Unload(false);
  } catch (const std::exception& e) {
    Debug::LogWarning(std::string("AssetBundleManager.UnloadAll Exception ex=>") + e.what());
    kiln::AssetBundle::UnloadUnusedAssets();
  }
  dictAssetBundle = {};
  dicAssetBundleDownloaded = {};
}

}  // namespace Corvid
