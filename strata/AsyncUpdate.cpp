/*
 * Puts an update on the updater's shared list, takes it off again and performs its per-frame step,
 * with the running flag guarding against a second entry. The list holds shared pointers, so a
 * listed update stays alive without another owner.
 */
#include "strata/AsyncUpdate.h"

#include <algorithm>

#include "strata/Updater.h"

namespace Strata {

void AsyncUpdate::Run() {
  if (running) return;
  Updater::Progressing().push_back(shared_from_this());
  running = true;
}

void AsyncUpdate::Stop() {
  if (!running) return;
  auto& list = Updater::Progressing();
  list.erase(std::remove(list.begin(), list.end(), shared_from_this()), list.end());
  running = false;
}

bool AsyncUpdate::Update() {
  if (updated) updated();
  if (isDone && isDone()) {
    if (completed) completed();
    return false;
  }
  return true;
}

}  // namespace Strata
