/*
 * Runs a listening socket on one accept thread and gives each accepted connection a thread that
 * calls the handler. Start opens the socket and a wake-up pipe before that thread exists; Stop
 * raises a flag, shuts the connections down, writes to the pipe and joins the threads. The
 * connection list is guarded by m_mutex while threads run. Two socket helpers, for sending and for
 * reading the bound port, stand beside the class.
 */
#include "tools/updateserver/TcpListener.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Corvid::Tools {

bool SendAll(int fd, const char* data, size_t size) {
  // send may take just part of the data, so the loop goes on with the rest. A size of 0 succeeds
  // without a call.
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

uint16_t LocalPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(addr).sin6_port
                                          : reinterpret_cast<sockaddr_in&>(addr).sin_port);
}

TcpListener::~TcpListener() { Stop(); }

bool TcpListener::Start(const std::string& host, uint16_t port, Handler handler, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "cannot resolve " + host + ": " + ::gai_strerror(rc);
    return false;
  }
  // A host can resolve to several addresses; the first one that binds and listens is used.
  for (addrinfo* ai = found; ai && m_listenFd < 0; ai = ai->ai_next) {
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 64) == 0) {
      m_listenFd = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (m_listenFd < 0) {
    error = "cannot listen on " + host + ":" + service + ": " + std::strerror(errno);
    return false;
  }
  m_port = LocalPort(m_listenFd);
  if (::pipe2(m_wakeFds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    ::close(m_listenFd);
    // Reset so that a later Start can try again: the address loop runs only while this is
    // negative.
    m_listenFd = -1;
    return false;
  }
  // The handler and the flag are set before the thread starts, because AcceptLoop reads the flag
  // at once.
  m_handler = std::move(handler);
  m_stopping = false;
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void TcpListener::Stop(const std::function<void()>& interrupt) {
  // Not joinable means never started or already stopped, and then nothing is left to close.
  if (!m_acceptThread.joinable()) return;
  {
    std::lock_guard lock(m_mutex);
    // Set under the lock that AcceptLoop takes before adding a connection. A new one is thus
    // either in the list now or closed by that loop.
    m_stopping = true;
    for (auto& c : m_connections)
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  }
  if (interrupt) interrupt();
  const char byte = 0;
  // AcceptLoop polls without a timeout, so it may need this byte to wake up.
  [[maybe_unused]] const auto written = ::write(m_wakeFds[1], &byte, 1);
  m_acceptThread.join();
  // With the accept thread gone nothing else changes the list. Holding the lock here would
  // deadlock, since Run needs it to finish.
  for (auto& c : m_connections) c.thread.join();
  m_connections.clear();
  ::close(m_listenFd);
  ::close(m_wakeFds[0]);
  ::close(m_wakeFds[1]);
  m_listenFd = m_wakeFds[0] = m_wakeFds[1] = -1;
}

void TcpListener::AcceptLoop() {
  pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
  while (!m_stopping) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(m_mutex);
    // Finished connections are reaped here, so a long run holds only the live ones.
    for (auto it = m_connections.begin(); it != m_connections.end();) {
      if (it->done) {
        // done is set under the lock held here, so that thread has already left its locked part
        // and the join is short.
        it->thread.join();
        it = m_connections.erase(it);
      } else {
        ++it;
      }
    }
    if (m_stopping) {
      ::close(fd);
      break;
    }
    // A std::list does not move its elements, so the reference given to the thread stays valid
    // while others come and go.
    Connection& c = m_connections.emplace_back();
    c.fd = fd;
    c.thread = std::thread([this, &c] { Run(c); });
  }
}

void TcpListener::Run(Connection& connection) {
  m_handler(connection.fd);
  std::lock_guard lock(m_mutex);
  // Closed under the lock so Stop never shuts down a number the system has handed out again.
  ::close(connection.fd);
  // Stop skips a negative descriptor, so a finished connection is not shut down.
  connection.fd = -1;
  connection.done = true;
}

}  // namespace Corvid::Tools
