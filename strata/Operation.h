#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Strata {

enum class OperationStatus { Idle = 0, Processing = 1, Success = 2, Failed = 3 };

// Base of the package's multi-step operations: started once, advanced by the scheduler every frame until
// finished, then completed once. A frame task waits for one with `co_await *op` (until finished) or
// `co_await op->Completion()` (until its completion callbacks ran).
class Operation : public std::enable_shared_from_this<Operation> {
 public:
  virtual ~Operation() = default;

  OperationStatus status = OperationStatus::Idle;
  float progress = 0;
  std::string error;
  std::function<void(const std::shared_ptr<Operation>&)> completed;

  // Started and unfinished operations, in start order.
  static std::vector<std::shared_ptr<Operation>>& Processing();

  bool isDone() const { return status == OperationStatus::Success || status == OperationStatus::Failed; }
  // True once Complete() ran.
  bool isCompleted() const { return m_completed; }

  struct CompletionWait {
    std::shared_ptr<Operation> operation;
    bool isDone() const { return operation->isCompleted(); }
  };
  CompletionWait Completion() { return {shared_from_this()}; }

  // One step; the base does nothing.
  virtual void Update() {}
  // Processing, and on the scheduler's list. Subclasses call this first, then begin their own work.
  virtual void Start();
  // Success when the error is empty, else Failed; progress 1.
  void Finish(const std::string& errorCode = {});
  void Cancel() { Finish("User Cancel."); }
  // Calls `completed` once with the operation, then forgets it.
  void Complete();

  // The scheduler's frame step for operations.
  static void UpdateAll();
  // The type name used in log lines.
  virtual std::string TypeName() const { return "Operation"; }

 private:
  bool m_completed = false;
};

}  // namespace Strata
