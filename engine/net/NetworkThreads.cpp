#include "engine/net/NetworkThreads.h"

namespace kiln::net {

namespace {
// One thread serves the three connections' completions, and a single thread lets the scheduler skip
// waking a second one to wait for the sockets while the first runs a completion: a wake-up per frame.
constexpr int kThreads = 1;
}

asio::io_context& NetworkThreads::Context() {
  static NetworkThreads threads;
  return threads.m_context;
}

NetworkThreads::NetworkThreads() : m_context(kThreads), m_work(asio::make_work_guard(m_context)) {
  for (int i = 0; i < kThreads; ++i) m_threads.emplace_back([this] { m_context.run(); });
}

NetworkThreads::~NetworkThreads() {
  m_work.reset();
  m_context.stop();
  for (auto& thread : m_threads) thread.join();
}

}  // namespace kiln::net
