#include "strata/UnpackBinary.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "base/Debug.h"
#include "base/ProcessState.h"
#include "engine/Engine.h"
#include "strata/Logger.h"
#include "strata/UnpackArchive.h"
#include "strata/UnpackTarget.h"
#include "strata/Versions.h"

namespace Strata {

std::atomic<int64_t> UnpackBinary::MaxBandwidth{10485760};

namespace {
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(UnpackBinary::MaxBandwidth);
}  // namespace

namespace fs = std::filesystem;

UnpackBinary::~UnpackBinary() {
  // Skips the remaining throttle sleeps and stops at the next record.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

std::string UnpackBinary::message() const {
  std::lock_guard lock(m_mutex);
  return m_message;
}

void UnpackBinary::SetMessage(const std::string& text) {
  {
    std::lock_guard lock(m_mutex);
    m_message = text;
  }
  m_dirty = true;
}

void UnpackBinary::Start() {
  if (status != OperationStatus::Idle) return;
  Operation::Start();
  // The manifests and paths belong to the frame thread: the thread gets its own copy of what it needs.
  // Within a manifest a later mapping replaces an earlier one; across manifests the first one wins.
  for (const auto& manifest : Versions::Manifests) {
    Expected own;
    for (const ManifestBundle& bundle : manifest->bundles()) {
      own.insert_or_assign(bundle.name, std::pair{bundle.size, bundle.crc});
      for (const std::string& asset : bundle.assets) own.insert_or_assign(asset, std::pair{bundle.size, bundle.crc});
    }
    m_expected.merge(own);
    m_reserved.insert(manifest->name);
    m_reserved.insert(Manifest::GetVersionFile(manifest->name));
  }
  m_directory = Versions::DownloadDataPath;
  m_thread = std::thread([this, hold = kiln::Engine::HoldCurrentClock("unpacking " + name)] { Run(); });
}

void UnpackBinary::Run() {
  std::string error;
  try {
    error = Unpack();
  } catch (const std::exception& e) {
    Debug::LogException(e);
    error = e.what();
  }
  m_error = std::move(error);
  m_finished = true;
}

std::string UnpackBinary::Unpack() {
  UnpackArchiveReader reader;
  if (!reader.Open(name)) return reader.error();
  m_windowStart = std::chrono::steady_clock::now();
  m_windowBytes = 0;
  auto showProgress = [&] {
    m_progress = reader.length() ? static_cast<float>(reader.position()) / static_cast<float>(reader.length()) : 1.f;
  };
  std::string stop;
  UnpackRecord record;
  while (!m_stop) {
    const auto step = reader.Next(record);
    if (step == UnpackArchiveReader::Step::End) break;
    // A damaged archive is kept, as after any other fault of the unpacking itself.
    if (step == UnpackArchiveReader::Step::Fault) throw std::runtime_error(reader.error());
    const auto it = m_expected.find(record.bundleName);
    if (it == m_expected.end()) {
      Logger::W("Skip {0} in {1}: no loaded manifest lists its bundle {2}.", record.fileName, name, record.bundleName);
      showProgress();
      continue;
    }
    if (it->second.first != record.size) {
      stop = "getBundle.size != size";
      break;
    }
    if (it->second.second != record.crc) {
      stop = "getBundle.crc != crc";
      break;
    }
    // The manifests and their version files in the data folder are the update's own records.
    if (m_reserved.contains(record.fileName) || record.fileName.ends_with(".version")) {
      Logger::W("Skip {0} in {1}: it would replace a manifest or version file.", record.fileName, name);
      showProgress();
      continue;
    }
    UnpackTarget target(m_directory, record.fileName);
    SetMessage(record.fileName);
    // Opened without creating anything: a missing folder only means the file is not there yet.
    if (!(target.Open(false).empty() && target.Holds(record.size, record.crc))) {
      std::string fault = reader.ExtractTo(target, [&](size_t written) {
        showProgress();
        Throttle(written);
      });
      if (!fault.empty()) throw std::runtime_error(fault);
    }
    showProgress();
  }
  // Abandoned half way (the operation is being destroyed): the archive stays for another attempt.
  if (m_stop) return "User Cancel.";
  reader.Close();
  std::error_code ec;
  fs::remove(name, ec);
  return stop;
}

void UnpackBinary::Throttle(size_t written) {
  using namespace std::chrono;
  const int64_t limit = MaxBandwidth;
  if (limit <= 0) return;  // no limit
  auto elapsed = [&] { return duration_cast<milliseconds>(steady_clock::now() - m_windowStart).count(); };
  if (elapsed() >= 1000) {
    m_windowStart = steady_clock::now();
    m_windowBytes = 0;
  }
  m_windowBytes += static_cast<int64_t>(written);
  for (int64_t passed = elapsed(); m_windowBytes >= limit && passed < 1000 && !m_stop; passed = elapsed()) {
    const int64_t pause = std::clamp<int64_t>(1000 - passed, 1, 33);
    std::this_thread::sleep_for(milliseconds(pause));
    m_throttledMs += pause;
  }
}

void UnpackBinary::Update() {
  if (isDone()) return;
  progress = m_progress;
  if (m_dirty.exchange(false) && updated) updated(message(), progress);
  if (!m_finished) return;
  if (m_thread.joinable()) m_thread.join();
  error = m_error;
  status = error.empty() ? OperationStatus::Success : OperationStatus::Failed;
}

}  // namespace Strata
