/*
 * Start lists the files in the download directory whose names no loaded manifest claims, and
 * Update deletes them from the front, breaking off whenever the updater is busy. The names are
 * gathered once, so a manifest loaded after Start does not protect its files.
 */
#include "strata/ClearHistory.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "strata/FileNames.h"
#include "strata/Logger.h"
#include "strata/Updater.h"
#include "strata/Versions.h"

namespace Strata {

namespace {

std::set<std::string, std::less<>> NamesInUse() {
  std::set<std::string, std::less<>> names;
  for (const auto& manifest : Versions::Manifests) {
    names.insert(manifest->name);
    names.insert(VersionFileOf(manifest->name));
    for (const ManifestBundle& bundle : manifest->bundles()) names.insert(bundle.nameWithAppendHash);
  }
  return names;
}

}  // namespace

void ClearHistory::Start() {
  Operation::Start();
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(Versions::DownloadDataPath, ec)) {
    Finish();
    return;
  }
  const auto inUse = NamesInUse();
  for (fs::directory_iterator it(Versions::DownloadDataPath, ec), end; !ec && it != end; it.increment(ec)) {
    // Subdirectories and what is in them are left alone.
    if (it->is_directory(ec)) continue;
    if (!inUse.contains(it->path().filename().string())) files.push_back(it->path().string());
  }
  count = files.size();
}

void ClearHistory::Update() {
  if (isDone()) return;
  size_t deleted = 0;
  while (deleted < files.size()) {
    // Includes earlier calls: with 4 files at the start, 2 still listed and 1 of those done, (4 -
    // (2 - 1)) / 4 = 0.75.
    progress = static_cast<float>(count - (files.size() - deleted)) / static_cast<float>(count);
    std::error_code ec;
    std::filesystem::remove(files[deleted], ec);
    if (ec) Logger::W("Unable to delete {0}: {1}", files[deleted], ec.message());
    // Failures count too and the busy test comes last, so each call shortens a non-empty list by
    // at least one file.
    ++deleted;
    if (Updater::busy()) break;
  }
  files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(deleted));
  if (files.empty()) Finish();
}

}  // namespace Strata
