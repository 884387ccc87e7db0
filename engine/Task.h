#pragma once
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace kiln {

using TaskId = uint64_t;
struct TaskState;

// What a suspended task waits for; checked by the engine's task scheduler.
enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, RealSeconds, Until };

template <class T>
concept HasIsDone = requires(const T& t) {
  { t.isDone() } -> std::convertible_to<bool>;
};

// A frame task: a coroutine run by the engine on the frame thread, owned by a behaviour.
class [[nodiscard]] Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept {
      auto next = h.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };

  struct promise_type {
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    // Anything with isDone() (operations, requests) can be awaited directly.
    template <class A>
    decltype(auto) await_transform(A&& awaited);

    std::exception_ptr error;
    std::coroutine_handle<> continuation;
    TaskState* root = nullptr;
  };

  Task() = default;
  Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (m_handle) m_handle.destroy();
      m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
  }
  ~Task() {
    if (m_handle) m_handle.destroy();
  }

  bool valid() const { return static_cast<bool>(m_handle); }
  bool done() const { return !m_handle || m_handle.done(); }

  // Awaiting a task from another task runs it as a child of the same root.
  struct ChildAwaiter {
    Handle child;
    bool await_ready() { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) {
      child.promise().root = parent.promise().root;
      child.promise().continuation = parent;
      return child;
    }
    void await_resume() {
      if (child && child.promise().error) std::rethrow_exception(child.promise().error);
    }
  };
  ChildAwaiter operator co_await() && { return ChildAwaiter{m_handle}; }
  ChildAwaiter operator co_await() & { return ChildAwaiter{m_handle}; }

  Handle release() { return std::exchange(m_handle, {}); }

 private:
  explicit Task(Handle h) : m_handle(h) {}
  Handle m_handle;
};

// The running root of a task tree, kept by the scheduler.
struct TaskState {
  TaskId id = 0;
  Task::Handle root;
  std::coroutine_handle<> resumeAt;
  WaitKind wait = WaitKind::None;
  int64_t frame = 0;
  double until = 0;
  std::function<bool()> predicate;
  class Behaviour* owner = nullptr;
  bool running = false;
  bool stopped = false;
};

namespace detail {
// Registers what the innermost suspended coroutine waits for.
void Suspend(TaskState* root, std::coroutine_handle<> at, WaitKind kind, double seconds,
             std::function<bool()> predicate);
}  // namespace detail

template <WaitKind Kind>
struct WaitAwaiter {
  double seconds = 0;
  std::function<bool()> predicate;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) {
    detail::Suspend(h.promise().root, h, Kind, seconds, std::move(predicate));
  }
  void await_resume() const noexcept {}
};

// Resume in the next frame, after the behaviours' Update.
inline WaitAwaiter<WaitKind::NextFrame> NextFrame() { return {}; }
// Resume at the end of this frame, before destroyed nodes are torn down.
inline WaitAwaiter<WaitKind::EndOfFrame> EndOfFrame() { return {}; }
// Resume after this many seconds of scaled time.
inline WaitAwaiter<WaitKind::Seconds> WaitSeconds(double s) { return {s, {}}; }
// Resume after this many seconds of unscaled real time.
inline WaitAwaiter<WaitKind::RealSeconds> WaitRealSeconds(double s) { return {s, {}}; }
// Resume in the first frame in which the predicate holds.
inline WaitAwaiter<WaitKind::Until> WaitUntil(std::function<bool()> p) { return {0, std::move(p)}; }

template <class A>
decltype(auto) Task::promise_type::await_transform(A&& awaited) {
  if constexpr (HasIsDone<std::remove_cvref_t<A>>) {
    const auto* op = &awaited;
    return WaitUntil([op] { return static_cast<bool>(op->isDone()); });
  } else {
    return std::forward<A>(awaited);
  }
}

}  // namespace kiln
