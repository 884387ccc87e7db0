#pragma once
// Internal to engine/net: the io_context that every socket's completions run on.
#include <asio/io_context.hpp>
#include <thread>
#include <vector>

namespace kiln::net {

// A small pool of network threads shared by the whole process; started on first use, joined at exit.
class NetworkThreads {
 public:
  static asio::io_context& Context();

  NetworkThreads(const NetworkThreads&) = delete;
  NetworkThreads& operator=(const NetworkThreads&) = delete;

 private:
  NetworkThreads();
  ~NetworkThreads();

  asio::io_context m_context;
  asio::executor_work_guard<asio::io_context::executor_type> m_work;
  std::vector<std::thread> m_threads;
};

}  // namespace kiln::net
