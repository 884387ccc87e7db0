#pragma once
#include <functional>
#include <memory>

namespace Strata {

// A callback that the scheduler calls every frame until its condition holds.
class AsyncUpdate : public std::enable_shared_from_this<AsyncUpdate> {
 public:
  std::function<void()> completed;
  std::function<bool()> isDone;
  std::function<void()> updated;
  bool running = false;

  static std::shared_ptr<AsyncUpdate> CreateInstance() { return std::make_shared<AsyncUpdate>(); }

  // Joins or leaves the scheduler's list of running updates.
  void Run();
  void Stop();
  // One frame's step: `updated`, then, once `isDone` holds, `completed`. False when it is finished.
  bool Update();
};

}  // namespace Strata
