/*
 * Opens a bundle's file through an asynchronous request: OnUpdate polls it and passes the opened
 * bundle to OnLoaded, and LoadImmediate waits for that same request, then runs the same step.
 */
#include "strata/LocalBundle.h"

#include "engine/AssetBundleRequest.h"

namespace Strata {

void LocalBundle::OnLoad() { m_request = kiln::AssetBundle::LoadFromFileAsync(pathOrURL, offset()); }

void LocalBundle::OnUpdate() {
  if (status != LoadableStatus::Loading || !m_request) return;
  progress = m_request->progress();
  if (!m_request->isDone()) return;
  OnLoaded(m_request->assetBundle());
  m_request.reset();
}

void LocalBundle::LoadImmediate() {
  if (isDone() || !m_request) return;
  m_request->Wait();
  OnUpdate();
}

void LocalBundle::OnUnload() {
  m_request.reset();
  Bundle::OnUnload();
}

}  // namespace Strata
