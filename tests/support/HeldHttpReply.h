#pragma once
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/TestSocket.h"

namespace corvid::test {

// Lets work finish on cue: whoever waits goes on when the cue is given, or by itself after the grace time.
// A frame that wrongly starts before the work ends gives the cue, so the work never waits long either way.
class Cue {
 public:
  void Give() {
    {
      std::lock_guard lock(m_mutex);
      m_given = true;
    }
    m_changed.notify_all();
  }
  void Await(std::chrono::milliseconds grace = std::chrono::milliseconds(200)) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, grace, [this] { return m_given; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_given = false;
};

// A loopback HTTP server on a port the system picks that answers its one request only after the cue.
class HeldHttpReply {
 public:
  HeldHttpReply(std::string body, Cue& cue) : m_listener(ListenLoopback(m_port)) {
    m_thread = std::thread([this, body = std::move(body), &cue] {
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd < 0) return;
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
      cue.Await();
      const std::string reply =
          "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(fd);
    });
  }
  ~HeldHttpReply() {
    ::shutdown(m_listener, SHUT_RDWR);  // ends an accept that never got its client
    m_thread.join();
    ::close(m_listener);
  }
  HeldHttpReply(const HeldHttpReply&) = delete;
  HeldHttpReply& operator=(const HeldHttpReply&) = delete;

  std::string Url(const std::string& path = "/held") const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

 private:
  int m_port = 0;
  int m_listener;
  std::thread m_thread;
};

}  // namespace corvid::test
