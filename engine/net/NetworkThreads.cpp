#include "engine/net/NetworkThreads.h"

namespace kiln::net {

namespace {
constexpr int kThreads = 2;
}

asio::io_context& NetworkThreads::Context() {
  static NetworkThreads threads;
  return threads.m_context;
}

NetworkThreads::NetworkThreads() : m_work(asio::make_work_guard(m_context)) {
  for (int i = 0; i < kThreads; ++i) m_threads.emplace_back([this] { m_context.run(); });
}

NetworkThreads::~NetworkThreads() {
  m_work.reset();
  m_context.stop();
  for (auto& thread : m_threads) thread.join();
}

}  // namespace kiln::net
