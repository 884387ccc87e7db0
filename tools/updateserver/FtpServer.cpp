/*
 * Serves the files under one root over FTP, with passive data connections. The listener runs
 * Handle on a thread for each control connection; Handle registers a Session from its stack and
 * lets a Conversation read commands until the client leaves or the server stops. PASV or EPSV puts
 * a listening socket into the session, and RETR swaps it for the accepted connection, sends the
 * bytes and closes it. Session list, data descriptors and counts are shared under m_mutex, which
 * lets Stop shut down a socket that a session is blocked on.
 */
#include "tools/updateserver/FtpServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <utility>
#include <vector>

#include "tools/updateserver/UpdateServer.h"

namespace fs = std::filesystem;

namespace Corvid::Tools {

namespace {

// Tested before each read of up to 1024 bytes, so the buffer can grow to 5120 bytes before a line
// is refused.
constexpr size_t kMaxLine = 4096;
constexpr auto kDataTimeout = std::chrono::seconds(10);

// The bytes pass through unsigned char because std::toupper is undefined for negative values,
// which a plain char may hold.
std::string Upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// The path the argument names from the working directory, in the client's view of the tree.
std::string Join(const std::string& cwd, const std::string& arg) {
  // An argument with a leading slash ignores the working directory. From "/a", "b.bin" gives
  // "/a/b.bin"; from "/" it gives "/b.bin", without a doubled slash.
  if (arg.starts_with('/')) return arg;
  return cwd.ends_with('/') ? cwd + arg : cwd + "/" + arg;
}

}  // namespace

// One control connection: the login, the working directory, the pending REST offset and the passive
// listener belong to it alone.
class FtpServer::Conversation {
 public:
  Conversation(FtpServer& server, Session& session) : m_server(server), m_session(session) {}

  void Run() {
    // A client that sends nothing for 30 seconds makes recv fail with EAGAIN, which ReadLine
    // answers with 421.
    timeval timeout{30, 0};
    ::setsockopt(m_session.control, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (!Reply("220 corvid FTP ready")) return;
    std::string line;
    while (!m_server.m_listener.stopping() && ReadLine(line)) {
      // Only the first space splits, so file names may hold spaces: "retr a b.bin" gives RETR and
      // "a b.bin". Without a space the whole line is the verb.
      const size_t space = line.find(' ');
      const std::string verb = Upper(line.substr(0, space));
      const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
      if (!Command(verb, arg)) break;
    }
    // Closes a passive listener that the client opened but did not use.
    m_server.SetData(m_session, -1);
  }

 private:
  // False ends the session.
  bool Command(const std::string& verb, const std::string& arg) {
    // Branches hand back what Reply returned, so a control connection that takes no more bytes
    // also ends the loop in Run. QUIT, NOOP, USER and PASS stand above the login check because
    // they have to work before it.
    if (verb == "QUIT") {
      Reply("221 Goodbye.");
      return false;
    }
    if (verb == "NOOP") return Reply("200 OK.");
    if (verb == "USER") {
      m_user = arg;
      m_userGiven = true;
      // A new USER drops the current login, so the client has to send PASS again.
      m_loggedIn = false;
      return Reply("331 Password required.");
    }
    if (verb == "PASS") {
      if (!m_userGiven) return Reply("503 Login with USER first.");
      const auto& o = m_server.m_options;
      m_loggedIn = o.user.empty() || (m_user == o.user && arg == o.password);
      if (m_loggedIn) return Reply("230 Logged in.");
      // The counter is atomic because sessions refuse logins on their own threads without taking
      // m_mutex. After a refusal a second PASS gets 503 until USER is sent again.
      ++m_server.m_refusedLogins;
      m_userGiven = false;
      return Reply("530 Login incorrect.");
    }
    if (!m_loggedIn) return Reply("530 Please log in with USER and PASS.");
    if (verb == "SYST") return Reply("215 UNIX Type: L8");
    if (verb == "PWD") return Reply("257 \"" + m_cwd + "\" is the current directory.");
    if (verb == "CWD") {
      const std::string path = Join(m_cwd, arg);
      const auto dir = Resolve(m_server.m_root, path);
      std::error_code ec;
      if (!dir || !fs::is_directory(*dir, ec)) return Reply("550 No such directory.");
      // The directory is rebuilt from the resolved path, so "/a/./b/" is kept as "/a/b" and a link
      // is kept as its target.
      m_cwd = VirtualPath(*dir);
      return Reply("250 Directory changed.");
    }
    if (verb == "TYPE") {
      if (Upper(arg) != "I") return Reply("504 Only binary (TYPE I) is served.");
      return Reply("200 Type set to I.");
    }
    if (verb == "PASV" || verb == "EPSV") return Passive(verb == "EPSV");
    if (verb == "SIZE") {
      const auto file = File(arg);
      std::error_code ec;
      return file ? Reply("213 " + std::to_string(fs::file_size(*file, ec))) : Reply("550 No such file.");
    }
    if (verb == "REST") {
      uint64_t offset = 0;
      const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), offset);
      // The number has to fill the whole argument: "12x" stops early, "-1" does not parse as
      // unsigned, and a value beyond 64 bits is out of range.
      if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size()) return Reply("501 Bad offset.");
      // No file is known yet, so Retrieve is what compares the offset with the size.
      m_rest = offset;
      return Reply("350 Restarting at " + arg + ".");
    }
    if (verb == "RETR") return Retrieve(arg);
    return Reply("502 Command not implemented.");
  }

  // Opens the listener that a later RETR accepts on, and tells the client its port.
  bool Passive(bool extended) {
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    ::getsockname(m_session.control, reinterpret_cast<sockaddr*>(&local), &len);
    // The 227 reply has room for four address bytes, so PASV needs an IPv4 control connection. The
    // EPSV reply carries just the port.
    if (!extended && local.ss_family != AF_INET) return Reply("522 Use EPSV on this address.");
    // The data port listens on the address the client reached, with a port of its own.
    if (local.ss_family == AF_INET6)
      reinterpret_cast<sockaddr_in6&>(local).sin6_port = 0;
    else
      reinterpret_cast<sockaddr_in&>(local).sin_port = 0;
    const int fd = ::socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), len) != 0 || ::listen(fd, 1) != 0) {
      if (fd >= 0) ::close(fd);
      return Reply("425 Cannot open a data connection.");
    }
    // The session owns the descriptor from here on; a listener left from an earlier PASV or EPSV
    // is closed by this call.
    m_server.SetData(m_session, fd);
    m_passive = true;
    const uint16_t port = LocalPort(fd);
    if (extended) return Reply("229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
    const auto* ip = reinterpret_cast<const unsigned char*>(&reinterpret_cast<sockaddr_in&>(local).sin_addr);
    // The address is in network order, so ip[0] is the first octet. The port goes out as two
    // bytes: 50000 becomes 195,80, since 195 * 256 + 80 = 50000.
    return Reply("227 Entering Passive Mode (" + std::to_string(ip[0]) + "," + std::to_string(ip[1]) + "," +
                 std::to_string(ip[2]) + "," + std::to_string(ip[3]) + "," + std::to_string(port >> 8) + "," +
                 std::to_string(port & 0xff) + ").");
  }

  bool Retrieve(const std::string& arg) {
    // The REST offset and the passive listener count for one RETR, even one that fails, so both
    // are cleared before the checks below.
    const uint64_t offset = std::exchange(m_rest, 0);
    if (!std::exchange(m_passive, false)) return Reply("425 Use PASV or EPSV first.");
    const auto file = File(arg);
    std::error_code ec;
    const uint64_t size = file ? fs::file_size(*file, ec) : 0;
    std::ifstream in;
    if (file) in.open(*file, std::ios::binary);
    // file_size returns a huge value on an error, so ec is tested before the size is used.
    if (!file || ec || !in) {
      // With m_passive cleared no later RETR would accept on this listener, so it is closed now.
      m_server.SetData(m_session, -1);
      return Reply("550 No such file.");
    }
    // An offset equal to the size passes and gives an empty transfer that ends with 226.
    if (offset > size) {
      m_server.SetData(m_session, -1);
      return Reply("554 Restart offset beyond the end of the file.");
    }
    const std::string path = VirtualPath(*file);
    // Counted before the data connection exists, so a retrieval whose client never connects still
    // shows. The key comes from the resolved path, so different spellings of one file share an
    // entry.
    m_server.Count(path, offset, 0);
    const uint64_t length = size - offset;
    if (!Reply("150 Opening BINARY mode data connection (" + std::to_string(length) + " bytes).")) return false;
    const int data = AcceptData();
    if (data < 0) return Reply("425 No data connection.");

    in.seekg(static_cast<std::streamoff>(offset));
    // With a file of 1000 bytes, REST 200 and dropAfter 300, length is 800 and limit 300: 300
    // bytes go out and the reply is 426.
    const uint64_t limit = std::min(length, m_server.m_options.dropAfter.value_or(UINT64_MAX));
    uint64_t toSend = limit;
    std::vector<char> chunk(64 * 1024);
    bool sent = true;
    while (toSend > 0 && sent) {
      in.read(chunk.data(), static_cast<std::streamsize>(std::min<uint64_t>(toSend, chunk.size())));
      const auto got = static_cast<size_t>(in.gcount());
      // Nothing read means the file became shorter than the size taken above; that ends the
      // transfer as a broken one.
      sent = got > 0 && !m_server.m_listener.stopping() && SendAll(data, chunk.data(), got);
      if (sent) {
        m_server.Count(path, std::nullopt, got);
        toSend -= got;
      }
    }
    // In FTP stream mode the close marks the end of the file, so it comes before the final reply.
    m_server.SetData(m_session, -1);
    // A cut transfer is reported as one, as a server does when its data link broke.
    if (!sent || limit < length) return Reply("426 Connection closed; transfer aborted.");
    return Reply("226 Transfer complete.");
  }

  // The data connection the client opened to the passive port, or -1.
  int AcceptData() {
    // Read without the lock because this session's own thread is the one that changes the field;
    // Stop just reads it.
    const int listener = m_session.data;
    const auto deadline = std::chrono::steady_clock::now() + kDataTimeout;
    while (!m_server.m_listener.stopping() && std::chrono::steady_clock::now() < deadline) {
      // The short poll lets the loop notice a stop or the 10 second deadline within about 100 ms.
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      // Closes the listener and records the accepted connection in its place, so Stop now reaches
      // the socket that a send may block on.
      m_server.SetData(m_session, fd);
      return fd;
    }
    m_server.SetData(m_session, -1);
    return -1;
  }

  // A regular file under the root that the argument names.
  std::optional<fs::path> File(const std::string& arg) const {
    auto file = Resolve(m_server.m_root, Join(m_cwd, arg));
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
    return file;
  }

  std::string VirtualPath(const fs::path& resolved) const {
    // Both paths are canonical, so the result stays below the root: root "/srv/up" and
    // "/srv/up/a/b.bin" give "/a/b.bin". The root itself gives ".", which becomes "/".
    const std::string relative = resolved.lexically_relative(m_server.m_root).generic_string();
    return relative == "." ? "/" : "/" + relative;
  }

  bool Reply(const std::string& line) {
    const std::string out = line + "\r\n";
    return SendAll(m_session.control, out.data(), out.size());
  }

  bool ReadLine(std::string& line) {
    size_t end;
    while ((end = m_buffer.find('\n')) == std::string::npos) {
      if (m_buffer.size() > kMaxLine) {
        Reply("500 Line too long.");
        return false;
      }
      char buffer[1024];
      const ssize_t n = ::recv(m_session.control, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      // A client that closed, or a shutdown by Stop, gives 0 instead and ends the session without
      // a reply.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) Reply("421 Timeout.");
      if (n <= 0) return false;
      m_buffer.append(buffer, static_cast<size_t>(n));
    }
    line = m_buffer.substr(0, end);
    // Bytes after the newline stay in the buffer, so several commands that arrive together are
    // served in turn.
    m_buffer.erase(0, end + 1);
    if (line.ends_with('\r')) line.pop_back();
    return true;
  }

  FtpServer& m_server;
  Session& m_session;
  std::string m_buffer;
  std::string m_user;
  bool m_userGiven = false;
  bool m_loggedIn = false;
  // In the client's view, where "/" stands for m_root.
  std::string m_cwd = "/";
  uint64_t m_rest = 0;
  // True from a successful PASV or EPSV until the next RETR; while true, the session's data
  // descriptor is a listener.
  bool m_passive = false;
};

// The listener's own destructor would stop without the interrupt and could wait on a session
// blocked in a data send.
FtpServer::~FtpServer() { Stop(); }

bool FtpServer::Start(const fs::path& root, const FtpServerOptions& options, std::string& error) {
  if (!CanonicalRoot(root, m_root, error)) return false;
  // Set before the listener starts, because session threads read the root and the options without
  // a lock.
  m_options = options;
  return m_listener.Start(options.host, options.port, [this](int control) { Handle(control); }, error);
}

void FtpServer::Stop() {
  // A session may be blocked on its data link rather than its control connection.
  m_listener.Stop([this] {
    // The listener raised its stopping flag before this runs. A session is therefore either in the
    // list already or sees the flag in Handle and returns.
    std::lock_guard lock(m_mutex);
    for (Session* s : m_sessions)
      if (s->data >= 0) ::shutdown(s->data, SHUT_RDWR);
  });
}

FtpServer::PathStats FtpServer::Stats(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  // An unknown path gives zeros and adds no entry.
  const auto it = m_stats.find(path);
  return it == m_stats.end() ? PathStats{} : it->second;
}

void FtpServer::Count(const std::string& path, std::optional<uint64_t> offset, uint64_t bytes) {
  std::lock_guard lock(m_mutex);
  auto& stats = m_stats[path];
  // Retrieve passes an offset once, when a retrieval begins, and none for its chunks, so
  // retrievals matches the number of offsets.
  if (offset) {
    ++stats.retrievals;
    stats.offsets.push_back(*offset);
  }
  stats.bodyBytes += bytes;
}

// Closed under the lock so Stop never shuts down a number the system has handed out again.
void FtpServer::SetData(Session& session, int fd) {
  std::lock_guard lock(m_mutex);
  if (session.data >= 0) ::close(session.data);
  session.data = fd;
}

void FtpServer::Handle(int control) {
  // The list holds a pointer to this local, so it has to be taken out again before the function
  // returns. The control socket is closed by the listener, not here.
  Session session{control};
  {
    std::lock_guard lock(m_mutex);
    // Stop may have passed over the sessions already: one let in now could open a data socket it never shuts.
    if (m_listener.stopping()) return;
    m_sessions.push_back(&session);
  }
  Conversation(*this, session).Run();
  std::lock_guard lock(m_mutex);
  std::erase(m_sessions, &session);
}

}  // namespace Corvid::Tools
