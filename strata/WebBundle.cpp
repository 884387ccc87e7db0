/*
 * Downloads a bundle to a temporary file and opens that file once the request is done. OnUpdate
 * polls for this, and LoadImmediate blocks until the request is done and then takes the same path.
 */
#include "strata/WebBundle.h"

#include <chrono>
#include <thread>

#include "engine/WebRequest.h"
#include "strata/Versions.h"

namespace Strata {

void WebBundle::OnLoad() {
  m_file = Versions::GetTemporaryPath(info->nameWithAppendHash);
  m_request = kiln::WebRequest::Download(pathOrURL, m_file);
}

void WebBundle::OnUpdate() {
  if (status != LoadableStatus::Loading || !m_request) return;
  progress = m_request->progress();
  if (!m_request->isDone()) return;
  const std::string reason = m_request->error();
  // Dropping the request marks it as handled: later calls stop at the guard above.
  m_request.reset();
  if (!reason.empty()) {
    Finish(reason);
    return;
  }
  OnLoaded(kiln::AssetBundle::LoadFromFile(m_file));
}

void WebBundle::LoadImmediate() {
  if (isDone() || !m_request) return;
  while (!m_request->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  OnUpdate();
}

void WebBundle::OnUnload() {
  m_request.reset();
  Bundle::OnUnload();
}

}  // namespace Strata
