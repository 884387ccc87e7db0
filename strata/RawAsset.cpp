/*
 * Makes a manifest-listed file present in the download directory. LoadAsync shares one cached
 * object per name; OnLoad resolves the name to its bundle record and paths, and OnUpdate keeps a
 * file that is already whole or else replaces it, by a download or by a copy out of the packed
 * data file. Success and failure both end in Finish, with the fault as its text.
 */
#include "strata/RawAsset.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/WebRequest.h"
#include "strata/Crc32.h"
#include "strata/LoadableHelpers.h"
#include "strata/PackedData.h"
#include "strata/Versions.h"

namespace Strata {

namespace {

// The size is compared first, so the checksum, which has to read the file, is computed only when
// the size matches. A missing file sets `ec` and counts as not whole.
bool IsWhole(const std::string& file, const ManifestBundle& info) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return !ec && static_cast<int64_t>(size) == info.size && Crc32OfFile(file) == info.crc;
}

bool InPackedData(const ManifestBundle& info) { return Versions::BinaryMode && Versions::IsBuiltin(info); }

}  // namespace

std::map<std::string, std::shared_ptr<RawAsset>, std::less<>>& RawAsset::Cache() {
  static std::map<std::string, std::shared_ptr<RawAsset>, std::less<>> cache;
  return cache;
}

std::shared_ptr<RawAsset> RawAsset::LoadAsync(const std::string& filename, Callback completed) {
  std::shared_ptr<RawAsset>& cached = Cache()[filename];
  if (!cached) {
    cached = std::make_shared<RawAsset>();
    cached->name = filename;
    cached->pathOrURL = filename;
  }
  // A reference of its own, since `cached` points into the map and the entry leaves it on unload.
  std::shared_ptr<RawAsset> raw = cached;
  if (completed) raw->completed.push_back(std::move(completed));
  raw->Load();
  return raw;
}

void RawAsset::OnLoad() {
  info = Versions::Share(Versions::GetBundle(name));
  if (!info) {
    Finish("File not found.");
    return;
  }
  pathOrURL = Versions::GetBundlePathOrURL(*info);
  savePath = Versions::GetDownloadDataPath(info->nameWithAppendHash);
  status = LoadableStatus::CheckVersion;
}

void RawAsset::OnUpdate() {
  if (status == LoadableStatus::CheckVersion) {
    if (IsWhole(savePath, *info)) {
      Finish();
      return;
    }
    std::error_code ec;
    std::filesystem::remove(savePath, ec);
    if (InPackedData(*info)) {
      CopyOutOfPackedData();
      return;
    }
    m_request = kiln::WebRequest::Download(pathOrURL, savePath);
    status = LoadableStatus::Loading;
    return;
  }
  if (status != LoadableStatus::Loading) return;
  if (!m_request) {
    Finish("request == null");
    return;
  }
  progress = m_request->progress();
  if (m_request->isDone()) Finish(m_request->error());
}

void RawAsset::CopyOutOfPackedData() {
  std::string bytes;
  if (std::string fault = ReadPackedBundle(pathOrURL, Versions::GetOffset(*info), info->size, bytes); !fault.empty()) {
    Finish(fault);
    return;
  }
  // Written under another name and renamed at the end, so a copy that breaks off never stands at
  // savePath.
  const std::string temporary = savePath + ".part";
  std::error_code ec;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error also shows in the stream state
    // tested next.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      Finish(temporary + ": cannot be written");
      return;
    }
  }
  std::filesystem::rename(temporary, savePath, ec);
  if (!ec) {
    Finish();
    return;
  }
  // Built before the clean-up, which overwrites `ec`.
  const std::string fault = savePath + ": " + ec.message();
  std::filesystem::remove(temporary, ec);
  Finish(fault);
}

void RawAsset::OnComplete() {
  RunCallbacksOnce(completed, std::static_pointer_cast<RawAsset>(shared_from_this()));
}

void RawAsset::OnUnload() {
  m_request.reset();
  LeaveCache(Cache(), name, this);
}

}  // namespace Strata
