/*
 * Serves files under one root over HTTP, can slow down, cut, stall or fail chosen responses, and
 * accepts log uploads by POST. The listener calls Handle on a thread for each connection; Serve
 * reads the request head, picks the answer and passes file bodies to SendBody or uploads to
 * ReceiveLog. Counts and the stop signal share m_mutex, and waits go through Pause so that Stop
 * can end them early. Resolve and CanonicalRoot keep requested paths inside the root and are used
 * by the FTP server too.
 */
#include "tools/updateserver/UpdateServer.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <vector>

#include "tools/updateserver/LogUploads.h"

namespace fs = std::filesystem;

namespace Corvid::Tools {

namespace {

// Tested before each read of up to 4096 bytes, so the buffer can pass this limit by one read.
constexpr size_t kMaxHeaderBytes = 16 * 1024;
constexpr uint64_t kMaxLogUploadBytes = 64 * 1024 * 1024;
constexpr const char* kLogUploadPath = "/WS/LogInterface.ashx";

std::string ContentType(const fs::path& file) {
  // Compared as written, so ".PNG" goes out as application/octet-stream.
  const std::string ext = file.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".txt" || ext == ".lua" || ext == ".md") return "text/plain; charset=utf-8";
  if (ext == ".xml") return "application/xml";
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Covers codes without a text above, such as the 411 and 413 of ReceiveLog and codes set in
    // the fail option.
    default: return status < 500 ? "Client Error" : "Server Error";
  }
}

std::optional<std::string> PercentDecode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    unsigned value = 0;
    // Two characters have to follow the percent sign, so a trailing "%4" is refused.
    if (i + 2 >= in.size()) return std::nullopt;
    const auto [end, ec] = std::from_chars(in.data() + i + 1, in.data() + i + 3, value, 16);
    // from_chars stops at the first character that is not a hex digit, so "%2g" ends early and is
    // refused. "%20" gives one space.
    if (ec != std::errc() || end != in.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool ParseNumber(std::string_view s, uint64_t& value) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The number has to fill the text and fit in 64 bits; "12x" and "-1" fail.
  return ec == std::errc() && end == s.data() + s.size();
}

struct Range {
  // None means the whole file is sent. first and length have a meaning only with Satisfiable,
  // where length is at least 1.
  enum class Kind { None, Satisfiable, Unsatisfiable } kind = Kind::None;
  uint64_t first = 0, length = 0;
};

// One "bytes=" range against a file of `size` bytes. A header that does not parse, or asks for several
// ranges, is treated as absent: the whole file with 200 is a valid answer to either.
Range ParseRange(std::string_view header, uint64_t size) {
  Range r;
  header = Trim(header);
  if (!header.starts_with("bytes=")) return r;
  const std::string_view spec = Trim(header.substr(6));
  const size_t dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return r;
  const std::string_view a = Trim(spec.substr(0, dash)), b = Trim(spec.substr(dash + 1));
  uint64_t first = 0, last = 0;
  // "bytes=-500" asks for the last 500 bytes: of 2000 bytes that is first 1500, length 500. A
  // count above the size gives the whole file.
  if (a.empty()) {
    if (!ParseNumber(b, last)) return r;
    // Zero bytes, or the tail of an empty file, has no first byte to name.
    if (last == 0 || size == 0) return {Range::Kind::Unsatisfiable};
    const uint64_t n = std::min(last, size);
    return {Range::Kind::Satisfiable, size - n, n};
  }
  if (!ParseNumber(a, first)) return r;
  if (b.empty()) {
    // "bytes=500-" runs to the end; the cut to size - 1 below turns this into the last byte.
    last = UINT64_MAX;
  } else if (!ParseNumber(b, last) || last < first) {
    return r;
  }
  if (first >= size) return {Range::Kind::Unsatisfiable};
  // first < size holds here, so size is at least 1 and size - 1 cannot wrap. "bytes=0-99" of 50
  // bytes gives last 49 and length 50, as both ends are included.
  last = std::min(last, size - 1);
  return {Range::Kind::Satisfiable, first, last - first + 1};
}

}  // namespace

std::optional<fs::path> Resolve(const fs::path& root, const std::string& requestPath) {
  // System calls end a path at a null byte, so what they open would differ from what was checked.
  if (requestPath.find('\0') != std::string::npos) return std::nullopt;
  fs::path relative;
  size_t start = 0;
  // The comparison includes the size, so the last segment is handled when no slash follows; start
  // then becomes size + 1 and ends the loop.
  while (start <= requestPath.size()) {
    size_t end = requestPath.find('/', start);
    if (end == std::string::npos) end = requestPath.size();
    const std::string segment = requestPath.substr(start, end - start);
    // Refused even where the path would stay inside the root, so "/a/../b" gives nothing.
    if (segment == ".." || segment.find('\\') != std::string::npos) return std::nullopt;
    // A segment holds no slash, so appending it cannot replace the path as an absolute one would.
    // "//a/./b" becomes "a/b".
    if (!segment.empty() && segment != ".") relative /= segment;
    start = end + 1;
  }
  std::error_code ec;
  // Follows links in the part that exists and accepts a missing tail, so a missing file still gets
  // a path and its caller can answer that it was not found.
  const fs::path full = fs::weakly_canonical(root / relative, ec);
  if (ec) return std::nullopt;
  // Compares whole path elements: "/srv/up2" is not under "/srv/up", as a comparison of text would
  // say. A link that leads out of the root fails here too.
  auto [rootEnd, fullEnd] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
  if (rootEnd != root.end()) return std::nullopt;
  return full;
}

bool CanonicalRoot(const fs::path& root, fs::path& canonical, std::string& error) {
  std::error_code ec;
  // Resolve compares against this path element by element, so its links and dots have to be gone
  // first. It fails for a path that does not exist.
  canonical = fs::canonical(root, ec);
  if (ec || !fs::is_directory(canonical)) {
    error = "not a folder: " + root.string();
    return false;
  }
  return true;
}

// Stops with the wake-up for waiting responses, which the listener's own destructor would not
// give.
UpdateServer::~UpdateServer() { Stop(); }

bool UpdateServer::Start(const fs::path& root, const UpdateServerOptions& options, std::string& error) {
  if (!CanonicalRoot(root, m_root, error)) return false;
  // The options and folders are set before the listener starts, because connection threads read
  // them without a lock.
  m_options = options;
  // By default logs go beside the root, not into it, so uploads are not served back: "/srv/up"
  // gives "/srv/up.logs".
  m_logDir = options.logDir.empty() ? m_root.parent_path() / (m_root.filename().string() + ".logs") : options.logDir;
  return m_listener.Start(options.host, options.port, [this](int fd) { Handle(fd); }, error);
}

void UpdateServer::Stop() {
  m_listener.Stop([this] {
    // Under the lock, so a Pause about to wait cannot miss the wake-up.
    std::lock_guard lock(m_mutex);
    m_stopped.notify_all();
  });
}

UpdateServer::PathStats UpdateServer::Stats(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  // An unknown path gives zeros and adds no entry.
  const auto it = m_stats.find(path);
  return it == m_stats.end() ? PathStats{} : it->second;
}

void UpdateServer::Count(const std::string& path, uint64_t requests, uint64_t bytes) {
  std::lock_guard lock(m_mutex);
  auto& stats = m_stats[path];
  // Serve adds one request and no bytes, SendBody adds bytes and no request, so one response with
  // several chunks still counts once.
  stats.requests += requests;
  stats.bodyBytes += bytes;
}

bool UpdateServer::Pause(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(m_mutex);
  // wait_until returns the state of the flag, so true means the time has passed and false means
  // the server is stopping. The test inside also handles early wake-ups.
  return !m_stopped.wait_until(lock, until, [this] { return m_listener.stopping(); });
}

void UpdateServer::Handle(int fd) {
  Serve(fd);
  // Closing with unread input resets the connection, which can throw away the response on its way to the
  // client; so the sending side ends first and what the client still sends is read off for a moment.
  ::shutdown(fd, SHUT_WR);
  timeval linger{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &linger, sizeof linger);
  char buffer[4096];
  // At most 16 reads of up to a second each, so a client that keeps sending cannot hold the thread
  // for long. The listener closes the socket afterwards.
  for (int i = 0; i < 16 && ::recv(fd, buffer, sizeof buffer, 0) > 0; ++i) {
  }
}

// One request, one response, then the connection closes: every HTTP/1.0 and 1.1 client reads that, and
// a cut or throttled body stays the only thing on the wire.
void UpdateServer::Serve(int fd) {
  // Applies to each recv, not to the request as a whole.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  std::string head;
  char buffer[4096];
  size_t headerEnd = std::string::npos;
  while ((headerEnd = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > kMaxHeaderBytes) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // A client that closes or goes silent before the head is complete gets no response.
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }

  // Each line in `extra` has to bring its own line break, because the blank line that ends the
  // head follows it directly.
  auto reply = [&](int status, const std::string& extra, const std::string& body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    out += "Server: corvid\r\nConnection: close\r\nContent-Type: text/plain\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
    SendAll(fd, out.data(), out.size());
  };
  if (headerEnd == std::string::npos) return reply(400, "", "request head too large\n");

  // Request line and headers.
  std::string_view view(head.data(), headerEnd);
  const size_t lineEnd = view.find("\r\n");
  const std::string_view requestLine = view.substr(0, lineEnd);
  // The target is what lies between the first and the last space. When both are the same space,
  // the version or the target is missing.
  const size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return reply(400, "", "bad request line\n");
  const std::string_view method = requestLine.substr(0, sp1);
  const std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = requestLine.substr(sp2 + 1);
  if (version != "HTTP/1.0" && version != "HTTP/1.1") return reply(400, "", "unsupported version\n");
  std::map<std::string, std::string> headers;
  // A request line without headers starts the loop at the end, so it does not run.
  for (size_t at = lineEnd == std::string_view::npos ? view.size() : lineEnd + 2; at < view.size();) {
    size_t end = view.find("\r\n", at);
    if (end == std::string_view::npos) end = view.size();
    const std::string_view line = view.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return reply(400, "", "bad header\n");
    // Names are stored in lower case for the lookups below. When a header is repeated, the last
    // value stays.
    headers[Lower(Trim(line.substr(0, colon)))] = std::string(Trim(line.substr(colon + 1)));
    at = end + 2;
  }
  if (version == "HTTP/1.1" && !headers.contains("host")) return reply(400, "", "missing Host\n");
  // Tested before the check for GET and HEAD, which would refuse a POST.
  if (method == "POST" && target.substr(0, target.find('?')) == kLogUploadPath) {
    Count(kLogUploadPath, 1, 0);
    // Reads may have gone past the head, so what follows the blank line is passed on as the start
    // of the body.
    return ReceiveLog(fd, head.substr(headerEnd + 4), headers, reply);
  }
  const bool headOnly = method == "HEAD";
  if (method != "GET" && !headOnly) return reply(405, "Allow: GET, HEAD\r\n", "only GET and HEAD\n");
  if (!target.starts_with('/')) return reply(400, "", "bad request target\n");

  // The query is cut off before decoding, so an encoded question mark stays in the path:
  // "/a%3Fb?x=1" gives "/a?b".
  const auto decoded = PercentDecode(target.substr(0, target.find_first_of("?#")));
  if (!decoded) return reply(400, "", "bad percent-encoding\n");
  const std::string& path = *decoded;
  // Counted before the file is looked up, so missing, failing and stalled paths show as well. The
  // key is the decoded path as requested, not the resolved one.
  Count(path, 1, 0);
  if (m_options.stall.contains(path)) {
    // Holds the connection open without a response until Stop makes Pause return false. The 60
    // seconds just start the next wait.
    while (Pause(std::chrono::steady_clock::now() + std::chrono::seconds(60))) {
    }
    return;
  }

  // Comes before the file lookup, so a path can be made to fail whether or not it exists.
  if (const auto it = m_options.fail.find(path); it != m_options.fail.end())
    return reply(it->second, "", "failure asked for on the command line\n");
  const auto file = Resolve(m_root, path);
  if (!file) return reply(403, "", "forbidden\n");
  std::error_code ec;
  if (!fs::is_regular_file(*file, ec)) return reply(404, "", "not found\n");
  const uint64_t size = fs::file_size(*file, ec);
  if (ec) return reply(404, "", "not found\n");

  Range range;
  if (const auto it = headers.find("range"); it != headers.end() && !m_options.ignoreRanges)
    range = ParseRange(it->second, size);
  // The header gives the real size, from which a client can tell that its offset is too large.
  if (range.kind == Range::Kind::Unsatisfiable)
    return reply(416, "Content-Range: bytes */" + std::to_string(size) + "\r\n", "range not satisfiable\n");

  const bool partial = range.kind == Range::Kind::Satisfiable;
  const uint64_t first = partial ? range.first : 0;
  const uint64_t length = partial ? range.length : size;
  const int status = partial ? 206 : 200;
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  out += "Server: corvid\r\nConnection: close\r\nContent-Type: " + ContentType(*file) + "\r\n";
  out += "Content-Length: " + std::to_string(length) + "\r\n";
  if (!m_options.ignoreRanges) out += "Accept-Ranges: bytes\r\n";
  // The end is inclusive: first 1500 and length 500 of 2000 bytes give "bytes 1500-1999/2000".
  // Length is at least 1 here, so the subtraction cannot wrap.
  if (partial)
    out += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" +
           std::to_string(size) + "\r\n";
  out += "\r\n";
  // HEAD gets the same head as GET, Content-Length included, without the body.
  if (!SendAll(fd, out.data(), out.size()) || headOnly) return;

  uint64_t limit = UINT64_MAX;
  // A limit for this path takes the place of the general one, even when it is larger.
  if (const auto it = m_options.dropAfterPath.find(path); it != m_options.dropAfterPath.end()) {
    limit = it->second;
  } else if (m_options.dropAfter) {
    limit = *m_options.dropAfter;
  }
  // A cut body ends with a plain close: the client sees exactly `limit` bytes and a short Content-Length.
  SendBody(fd, *file, first, length, limit, path);
}

void UpdateServer::ReceiveLog(int fd, std::string body, const std::map<std::string, std::string>& headers,
                              const Reply& reply) {
  const auto length = headers.find("content-length");
  // The read loop finds the end of the body by this length alone, so a request without it is
  // refused.
  if (length == headers.end()) return reply(411, "", "false");
  uint64_t size = 0;
  const auto [end, ec] = std::from_chars(length->second.data(), length->second.data() + length->second.size(), size);
  if (ec != std::errc() || end != length->second.data() + length->second.size()) return reply(400, "", "false");
  // Refused on the announced size, before the rest of the body is read into memory.
  if (size > kMaxLogUploadBytes) return reply(413, "", "false");
  // Such a client holds back the body until it gets this interim answer, or until it gives up
  // waiting.
  if (const auto expect = headers.find("expect"); expect != headers.end() && Lower(expect->second) == "100-continue") {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    if (!SendAll(fd, kContinue.data(), kContinue.size())) return;
  }
  char buffer[64 * 1024];
  while (body.size() < size) {
    // Asks for no more than what is missing, so the loop does not read past the announced size.
    const ssize_t n = ::recv(fd, buffer, std::min<uint64_t>(sizeof buffer, size - body.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    body.append(buffer, static_cast<size_t>(n));
  }
  // The bytes that came with the head may already exceed the announced size; the surplus is cut
  // off.
  body.resize(static_cast<size_t>(size));
  const auto type = headers.find("content-type");
  // Without a Content-Type the empty view makes FormPart return nothing, so the answer is 400.
  const auto log = FormPart(type == headers.end() ? std::string_view() : std::string_view(type->second), body, "logtext");
  if (!log) return reply(400, "", "false");
  std::string error;
  if (!StoreLogUpload(m_logDir, *log, error)) return reply(500, "", "false");
  reply(200, "", "true");
}

bool UpdateServer::SendBody(int fd, const fs::path& file, uint64_t offset, uint64_t length, uint64_t limit,
                            const std::string& path) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return false;
  uint64_t toSend = std::min(length, limit);
  // Throttled bodies go in slices of about a twentieth of a second, so the rate holds on short bodies too.
  const uint64_t rate = m_options.throttle;
  // At 100000 bytes a second a slice is 5000 bytes. A rate below 20 would divide to 0, so at least
  // 1 byte is sent each time; high rates stop at 64 KiB.
  const size_t slice = rate ? static_cast<size_t>(std::clamp<uint64_t>(rate / 20, 1, 64 * 1024)) : 64 * 1024;
  std::vector<char> chunk(slice);
  const auto start = std::chrono::steady_clock::now();
  uint64_t sent = 0;
  while (toSend > 0) {
    if (m_listener.stopping()) return false;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(toSend, slice));
    in.read(chunk.data(), static_cast<std::streamsize>(want));
    const auto got = static_cast<size_t>(in.gcount());
    // The file is shorter than when its size was taken, so the client gets less than the head
    // announced.
    if (got == 0) return false;
    if (!SendAll(fd, chunk.data(), got)) return false;
    // Counted after a successful send, so a cut transfer shows the chunks that were handed over.
    Count(path, 0, got);
    sent += got;
    toSend -= got;
    if (rate && toSend > 0) {
      // Measured from the start and not from the last slice, so time spent in a slow send is not
      // added again. At 100000 bytes a second, 5000 sent bytes are due at 50 ms and 10000 at 100
      // ms.
      const auto due = start + std::chrono::microseconds(sent * 1'000'000 / rate);
      if (!Pause(due)) return false;
    }
  }
  return true;
}

}  // namespace Corvid::Tools
