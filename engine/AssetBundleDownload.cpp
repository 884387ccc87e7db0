/*
 * Brings a bundle from an address to an open archive in up to two stages: a transfer into a
 * private temporary folder, then an asynchronous open of the file. Start sets up the first stage,
 * and isDone moves the download from one to the next, so a finished transfer is not opened until
 * someone polls. Success and failure both end in Finish, which removes the folder.
 */
#include "engine/AssetBundleDownload.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "engine/AssetBundle.h"
#include "engine/AssetBundleRequest.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/WebRequest.h"

namespace kiln {

namespace {

constexpr std::string_view kFileScheme = "file://";

// The path of a file address; "file:////data/x" names "/data/x" as well.
std::string FilePath(std::string_view address) {
  // The caller must have matched the scheme already: remove_prefix past the end is undefined.
  address.remove_prefix(kFileScheme.size());
  while (address.size() > 1 && address[0] == '/' && address[1] == '/') address.remove_prefix(1);
  return std::string(address);
}

// The last segment of the address's path, so that the opened bundle keeps the name it is served under.
std::string FileNameOf(std::string_view address) {
  if (const size_t scheme = address.find("://"); scheme != std::string_view::npos) {
    address.remove_prefix(scheme + 3);
    const size_t path = address.find('/');
    address = path == std::string_view::npos ? std::string_view() : address.substr(path);
  }
  address = address.substr(0, address.find_first_of("?#"));
  const size_t slash = address.rfind('/');
  if (slash != std::string_view::npos) address.remove_prefix(slash + 1);
  // None of these can name a file inside the folder, so a fixed name stands in.
  if (address.empty() || address == "." || address == "..") return "bundle";
  return std::string(address);
}

std::filesystem::path TemporaryRoot() {
  Engine* engine = Engine::Current();
  std::filesystem::path root = engine ? std::filesystem::path(engine->application().temporaryCachePath())
                                      : std::filesystem::path();
  if (root.empty()) root = std::filesystem::temp_directory_path();
  return root / "bundles";
}

}  // namespace

std::shared_ptr<AssetBundleDownload> AssetBundleDownload::Start(std::string address) {
  std::shared_ptr<AssetBundleDownload> download(new AssetBundleDownload(std::move(address)));
  const std::string& url = download->m_address;
  if (url.starts_with(kFileScheme)) {
    // m_temporary stays empty on this path, so RemoveTemporary leaves the caller's own file alone.
    download->m_open = AssetBundle::LoadFromFileAsync(FilePath(url));
    return download;
  }
  // A folder of its own (made with a name nobody else can take) keeps the served file name.
  const std::filesystem::path root = TemporaryRoot();
  // A failure here is not reported by itself; mkdtemp then fails in the missing folder and ends
  // the download.
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  std::string pattern = (root / "XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    download->Finish("cannot make a temporary folder in " + root.string() + " for " + url + ": " +
                     std::strerror(errno));
    return download;
  }
  // mkdtemp has replaced the X's in place, so pattern now holds the real folder name.
  download->m_temporary = pattern;
  download->m_file = download->m_temporary / FileNameOf(url);
  download->m_transfer = WebRequest::Download(url, download->m_file);
  return download;
}

AssetBundleDownload::~AssetBundleDownload() {
  m_transfer.reset();  // aborts; a failed transfer removes what it wrote
  m_open.reset();
  RemoveTemporary();
}

bool AssetBundleDownload::isDone() const {
  if (m_done) return true;
  if (m_transfer) {
    if (!m_transfer->isDone()) return false;
    // Copied out before the reset, which may destroy the request.
    std::string error = m_transfer->error();
    m_transfer.reset();
    if (!error.empty()) {
      Finish(std::move(error));
      return true;
    }
    // With m_transfer now null, this and later calls go straight to the check below.
    m_open = AssetBundle::LoadFromFileAsync(m_file);
  }
  if (m_open && m_open->isDone()) {
    m_bundle = m_open->assetBundle();
    std::string error = m_open->error();
    m_open.reset();
    Finish(std::move(error));
  }
  return m_done;
}

void AssetBundleDownload::Finish(std::string error) const {
  m_error = std::move(error);
  m_done = true;
  RemoveTemporary();
}

void AssetBundleDownload::RemoveTemporary() const {
  // Clearing the path makes a second call, such as the destructor's after Finish, do nothing. The
  // error_code overload keeps a failed removal from throwing.
  if (m_temporary.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(m_temporary, ec);
  m_temporary.clear();
}

}  // namespace kiln
