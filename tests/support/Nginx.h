#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"

extern char** environ;

namespace corvid::test {

// nginx serving a folder on a free loopback port for the life of a test: one unprivileged process in the
// foreground, with its config, pid, logs and temp files in its own TempDir. A real server to hold the
// development update server's answers against.
class Nginx {
 public:
  // The installed binary; nothing when nginx is not installed (tests skip then).
  static std::optional<std::filesystem::path> Binary() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/local/nginx/sbin/nginx"})
      if (::access(candidate, X_OK) == 0) return std::filesystem::path(candidate);
    return std::nullopt;
  }

  // Throws with nginx's error log when it does not come up.
  explicit Nginx(const std::filesystem::path& root) {
    const auto binary = Binary();
    if (!binary) throw std::runtime_error("nginx is not installed");
    std::filesystem::create_directories(m_dir / "tmp");
    std::filesystem::create_directories(m_dir / "logs");
    // The free port may be taken between the probe and nginx's bind; another one is tried then.
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_port = ClosedPort();
      WriteConfig(root);
      if (Launch(*binary)) return;
    }
    throw std::runtime_error("nginx did not start:\n" + ReadBytes(m_dir / "logs/error.log"));
  }
  ~Nginx() { Kill(); }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  int port() const { return m_port; }

 private:
  void WriteConfig(const std::filesystem::path& root) {
    const std::string d = m_dir.path().string();
    std::ofstream(m_dir / "nginx.conf") << "daemon off;\n"
                                        << "master_process off;\n"
                                        << "worker_processes 1;\n"
                                        << "pid " << d << "/nginx.pid;\n"
                                        << "error_log " << d << "/logs/error.log warn;\n"
                                        << "events { worker_connections 64; }\n"
                                        << "http {\n"
                                        << "  access_log off;\n"
                                        << "  client_body_temp_path " << d << "/tmp/body;\n"
                                        << "  proxy_temp_path " << d << "/tmp/proxy;\n"
                                        << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
                                        << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
                                        << "  scgi_temp_path " << d << "/tmp/scgi;\n"
                                        << "  default_type application/octet-stream;\n"
                                        << "  server {\n"
                                        << "    listen 127.0.0.1:" << m_port << ";\n"
                                        << "    root " << std::filesystem::absolute(root).string() << ";\n"
                                        << "  }\n"
                                        << "}\n";
  }

  // True once nginx accepts connections; false when it exited first.
  bool Launch(const std::filesystem::path& binary) {
    const std::string d = m_dir.path().string();
    const std::string prefix = d + "/", config = d + "/nginx.conf", errorLog = d + "/logs/error.log";
    const std::string out = d + "/logs/output.log";
    const std::string program = binary.string();
    // -e: nginx opens its built-in error log before it reads the config; that one may not be writable.
    const char* argv[] = {program.c_str(), "-p", prefix.c_str(), "-c", config.c_str(), "-e", errorLog.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      m_pid = -1;
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
      }
      if (Accepts()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Kill();
    return false;
  }

  bool Accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
  }

  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

  TempDir m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace corvid::test
