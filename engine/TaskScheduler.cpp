/*
 * Resumes coroutine tasks in two phases of a frame and frees them once they end. Start runs a task
 * to its first wait; the awaiter calls detail::Suspend, which writes the wait into the root's
 * TaskState, and a later phase finds it there through Walk and hands it to Step. While m_walking
 * is above 0, Start puts new tasks in m_added and Stop only marks its target, so neither disturbs
 * the loop over m_tasks. Sweep then merges the lists and destroys the ended frames.
 */
#include "engine/TaskScheduler.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"

namespace kiln {

namespace detail {
void Suspend(TaskState* root, std::coroutine_handle<> at, WaitKind kind, double seconds,
             std::function<bool()> predicate) {
  Engine* engine = Engine::Current();
  if (!root || !engine) return;  // a task resumed by hand outside the scheduler stays suspended
  const Time& time = engine->time();
  // The innermost coroutine is kept, not the root: resuming the root while its child waits would
  // run past an unfinished await.
  root->resumeAt = at;
  root->wait = kind;
  root->frame = time.frameCount();
  root->until = kind == WaitKind::RealSeconds ? time.realtimeSinceStartup() + seconds : time.time() + seconds;
  root->predicate = std::move(predicate);
}
}  // namespace detail

TaskScheduler::~TaskScheduler() { StopEverything(); }

namespace {
// Counts a walk in progress; the count drops even if an exception gets through.
struct WalkScope {
  // A count and not a flag, because a task that calls Start opens a second scope inside the first.
  int& depth;
  explicit WalkScope(int& d) : depth(d) { ++depth; }
  ~WalkScope() { --depth; }
};

void ReportFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    LogOutput::Instance().Log(LogLevel::Error, std::string("frame task failed: ") + e.what());
  } catch (...) {
    LogOutput::Instance().Log(LogLevel::Error, "frame task failed");
  }
}
}  // namespace

TaskId TaskScheduler::Start(Behaviour* owner, Task task) {
  if (!task.valid()) return 0;
  auto state = std::make_unique<TaskState>();
  state->id = m_nextId++;
  state->owner = owner;
  // The scheduler owns the frame from here on; without the release, the Task parameter would
  // destroy it on return.
  state->root = task.release();
  state->root.promise().root = state.get();
  state->resumeAt = state->root;
  TaskState& ref = *state;
  (m_walking ? m_added : m_tasks).push_back(std::move(state));
  TaskId id = 0;
  {
    WalkScope walk(m_walking);  // the new task may start or stop others while it runs
    Step(ref);
    // A task that finished or was stopped during its first step yields 0, as an invalid one does.
    id = ref.stopped && !ref.running ? 0 : ref.id;
  }
  if (!m_walking) Sweep();  // may free ref
  return id;
}

void TaskScheduler::Step(TaskState& state) {
  if (state.stopped || !state.resumeAt) return;
  // Cleared before resuming, since the resumed code registers its next wait in these same fields.
  auto at = std::exchange(state.resumeAt, {});
  state.wait = WaitKind::None;
  state.running = true;
  at.resume();
  state.running = false;
  if (state.root.done()) {
    // A child's exception is rethrown in its parent, so only one that no task caught arrives here.
    if (auto error = state.root.promise().error) ReportFailure(error);
    state.stopped = true;
  }
}

bool TaskScheduler::Ready(const TaskState& s) const {
  if (s.stopped || s.running || !s.resumeAt) return false;
  const Time& time = m_engine.time();
  // A wait begun in frame 10 is first considered in frame 11, so even WaitSeconds(0) takes a
  // frame.
  if (s.wait == WaitKind::EndOfFrame || time.frameCount() <= s.frame) return false;
  switch (s.wait) {
    case WaitKind::NextFrame: return true;
    case WaitKind::Seconds: return time.time() >= s.until;
    case WaitKind::RealSeconds: return time.realtimeSinceStartup() >= s.until;
    case WaitKind::Until: return !s.predicate || s.predicate();
    default: return false;
  }
}

template <class Pred>
void TaskScheduler::Walk(Pred&& ready) {
  {
    WalkScope walk(m_walking);
    for (size_t i = 0; i < m_tasks.size(); ++i) {
      TaskState& state = *m_tasks[i];
      bool due = false;
      try {
        due = ready(state);  // a wait predicate is the task's own code: its failure ends that task only
      } catch (...) {
        ReportFailure(std::current_exception());
        state.stopped = true;
      }
      if (due) Step(state);
    }
  }
  if (!m_walking) Sweep();
}

void TaskScheduler::RunFramePhase() {
  Walk([this](const TaskState& s) { return Ready(s); });
}

void TaskScheduler::RunEndOfFramePhase() {
  // No frame check is needed: the walk passes each task once, so one that waits for the end of
  // frame again stays suspended until the next such phase.
  Walk([](const TaskState& s) { return !s.stopped && s.resumeAt && s.wait == WaitKind::EndOfFrame; });
}

// A task may stop itself: it runs on to its next suspension, and Step then refuses to resume it.
void TaskScheduler::Stop(TaskId id) {
  bool any = false;
  for (auto* list : {&m_tasks, &m_added})
    for (auto& s : *list)
      if (s->id == id && !s->stopped) s->stopped = any = true;
  if (any && !m_walking) Sweep();
}

void TaskScheduler::StopAll(const Behaviour* owner) {
  bool any = false;
  for (auto* list : {&m_tasks, &m_added})
    for (auto& s : *list)
      if (s->owner == owner && !s->stopped) s->stopped = any = true;
  if (any && !m_walking) Sweep();
}

void TaskScheduler::StopEverything() {
  for (auto* list : {&m_tasks, &m_added})
    for (auto& s : *list) s->stopped = true;
  Sweep();
}

void TaskScheduler::Sweep() {
  for (auto& s : m_added) m_tasks.push_back(std::move(s));
  m_added.clear();
  // Destroying a frame runs its destructors, which may stop further tasks: collect first, destroy after.
  std::vector<std::unique_ptr<TaskState>> finished;
  // A stopped task that is still running stays, because its frame cannot be destroyed while it
  // executes.
  auto keep = std::stable_partition(m_tasks.begin(), m_tasks.end(),
                                    [](const auto& s) { return !s->stopped || s->running; });
  std::move(keep, m_tasks.end(), std::back_inserter(finished));
  m_tasks.erase(keep, m_tasks.end());
  for (auto& s : finished) s->root.destroy();
}

// During a walk this still counts tasks that have ended but are not yet swept.
size_t TaskScheduler::running() const { return m_tasks.size() + m_added.size(); }

}  // namespace kiln
