/*
 * Keeps the list of running operations and advances them. Start adds an operation, its Update
 * eventually leads to Finish, and UpdateAll then takes it off the list and calls Complete.
 */
#include "strata/Operation.h"

#include "base/ProcessState.h"
#include "strata/InstantiateObject.h"
#include "strata/Logger.h"
#include "strata/Updater.h"

namespace Strata {

std::vector<std::shared_ptr<Operation>>& Operation::Processing() {
  static std::vector<std::shared_ptr<Operation>> processing;
  return processing;
}

namespace {
[[maybe_unused]] const bool g_reset = Corvid::ProcessState::OnEngineShutdown([] { Operation::Processing().clear(); });
}  // namespace

void Operation::Start() {
  status = OperationStatus::Processing;
  Processing().push_back(shared_from_this());
}

void Operation::Finish(const std::string& errorCode) {
  error = errorCode;
  status = error.empty() ? OperationStatus::Success : OperationStatus::Failed;
  progress = 1;
}

void Operation::Complete() {
  // Moved out before the call, so the callback may set completed again without destroying the
  // function being run.
  auto callback = std::move(completed);
  completed = nullptr;
  m_completed = true;
  if (callback) callback(shared_from_this());
}

void Operation::UpdateAll() {
  auto& processing = Processing();
  for (size_t i = 0; i < processing.size();) {
    // The rest waits for a later call, which starts again at the front of the list.
    if (Updater::busy()) return;
    // This copy keeps the operation alive after the erase below. Operations started during Update
    // join the end of the list and are reached in the same pass.
    std::shared_ptr<Operation> operation = processing[i];
    operation->Update();
    if (!operation->isDone()) {
      ++i;
      continue;
    }
    processing.erase(processing.begin() + static_cast<std::ptrdiff_t>(i));
    if (operation->status == OperationStatus::Failed)
      Logger::W("Unable to complete {0} with error: {1}", operation->TypeName(), operation->error);
    operation->Complete();
  }
  InstantiateObject::UpdateAllObjects();
}

}  // namespace Strata
