#pragma once
#include <memory>
#include <vector>

#include "engine/Task.h"

namespace kiln {

class Behaviour;
class Engine;

// Runs the frame tasks of every behaviour; a task never resumes in the frame phase it suspended in.
class TaskScheduler {
 public:
  explicit TaskScheduler(Engine& engine) : m_engine(engine) {}
  ~TaskScheduler();

  // Runs the task at once up to its first wait.
  TaskId Start(Behaviour* owner, Task task);
  void Stop(TaskId id);
  void StopAll(const Behaviour* owner);
  void StopEverything();
  // After Update: tasks waiting for a frame, seconds or a predicate.
  void RunFramePhase();
  void RunEndOfFramePhase();
  size_t running() const;

  // The engine's time, for waits that register themselves.
  Engine& engine() { return m_engine; }

 private:
  void Step(TaskState& state);
  bool Ready(const TaskState& state) const;
  template <class Pred>
  void Walk(Pred&& ready);
  void Sweep();

  Engine& m_engine;
  std::vector<std::unique_ptr<TaskState>> m_tasks;
  std::vector<std::unique_ptr<TaskState>> m_added;
  TaskId m_nextId = 1;
  int m_walking = 0;
};

}  // namespace kiln
