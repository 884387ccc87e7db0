#include "engine/WebRequest.h"

#include "engine/CurlLibrary.h"
#include "engine/Engine.h"
#include "engine/NoProgressTimer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace kiln {

struct WebRequest::State {
  std::string url;
  std::filesystem::path file;
  bool toFile = false;
  Headers headers;
  bool post = false;  // of body
  std::string body;
  WebRequestOptions options;
  ProgressCallback onProgress;
  std::vector<FormPart> form;
  bool formPost = false;

  std::atomic<bool> done{false};
  std::atomic<bool> aborted{false};
  std::atomic<long> responseCode{0};
  std::atomic<int64_t> received{0};
  std::atomic<float> progress{0};
  mutable std::mutex errorMutex;
  std::string error;
  // Written by the transfer thread only, read after done.
  std::string text;
  // Held around each progress call so that Abort can promise that none starts afterwards; recursive so a
  // callback may abort its own request.
  std::recursive_mutex callbackMutex;

  // The transfer thread's own.
  std::ofstream out;
  bool opened = false;
  std::string writeError;
  // Set when a limit ends the transfer; it names the cause better than libcurl's own text.
  std::string limitError;
  NoProgressTimer stall{std::chrono::milliseconds(0)};
  CURL* curl = nullptr;
  // Dropped once the request is done.
  ClockHold hold;

  void SetError(std::string text) {
    std::lock_guard lock(errorMutex);
    error = std::move(text);
  }
  void Report(double value, int64_t got, int64_t total) {
    if (!onProgress) return;
    std::lock_guard lock(callbackMutex);
    if (!aborted.load()) onProgress(value, got, total);
  }
};

namespace {

// Keeps one received chunk; `total` is the announced size, -1 when unknown. Fewer than n bytes taken ends the
// transfer.
size_t Accept(WebRequest::State& s, const char* data, size_t n, int64_t total) {
  if (s.aborted.load()) return 0;
  const int64_t limit = s.options.maxBodyBytes;
  if (limit >= 0) {
    // An announced length over the limit fails before any of the body is kept.
    if (total > limit || s.received.load() + static_cast<int64_t>(n) > limit) {
      s.limitError = s.url + ": the body is over its limit of " + std::to_string(limit) + " bytes";
      return 0;
    }
  }
  if (!s.toFile) {
    s.text.append(data, n);
  } else {
    if (!s.opened) {
      std::error_code ec;
      if (s.file.has_parent_path()) std::filesystem::create_directories(s.file.parent_path(), ec);
      s.out.open(s.file, std::ios::binary | std::ios::trunc);
      if (!s.out) {
        s.writeError = "cannot write " + s.file.string();
        return 0;
      }
      s.opened = true;
    }
    if (!s.out.write(data, static_cast<std::streamsize>(n))) {
      s.writeError = "cannot write " + s.file.string();
      return 0;
    }
  }
  const int64_t got = s.received.fetch_add(static_cast<int64_t>(n)) + static_cast<int64_t>(n);
  const double value = total > 0 ? static_cast<double>(got) / static_cast<double>(total) : 0.0;
  s.progress.store(static_cast<float>(value));
  // The completing call waits until the file is closed.
  if (total < 0 || got < total) s.Report(value, got, total);
  return n;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto& s = *static_cast<WebRequest::State*>(user);
  if (s.aborted.load()) return 0;
  curl_off_t length = -1;
  CurlLibrary::Get()->easy_getinfo(s.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);  // loaded: a transfer runs
  return Accept(s, data, size * count, length >= 0 ? static_cast<int64_t>(length) : -1);
}

int OnTransferInfo(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& s = *static_cast<WebRequest::State*>(user);
  if (s.aborted.load()) return 1;
  // Any byte either way counts as progress; a server that accepts and stays silent does not.
  if (s.stall.Expired(static_cast<int64_t>(received + sent))) {
    s.limitError = s.stall.Describe(s.url);
    return 1;
  }
  return 0;
}

// A path as it stands in a file address, which is how libcurl's messages name it.
std::string PercentEncoded(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// "." and ".." segments resolved by their text, as a URL's path is (RFC 3986, 5.2.4), before the file opens.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  const auto dropLastSegment = [&out] { out.erase(std::min(out.size(), out.rfind('/'))); };
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./") || in == "/.") {
      in.remove_prefix(2);
      if (in.empty()) in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in.remove_prefix(3);
      if (in.empty()) in = "/";
      dropLastSegment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const size_t end = in.find('/', 1);
      out += in.substr(0, end);
      in.remove_prefix(std::min(end, in.size()));
    }
  }
  return out;
}

// The platform's web requests read packaged files by their plain paths, here as libcurl reads a file address
// (chunks of its size, the file's size announced, a failing read ends the body), with libcurl and its TLS
// stack left unloaded. Returns libcurl's text for a file that cannot be opened or read, else empty.
std::string ReadLocalFile(WebRequest::State& s) {
  const std::string path = RemoveDotSegments(s.url);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "Couldn't open file " + PercentEncoded(path);
  struct stat info {};
  const int64_t total = ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
  std::vector<char> chunk(16 * 1024);
  ssize_t n = 0;
  while ((n = ::read(fd, chunk.data(), chunk.size())) > 0)
    if (Accept(s, chunk.data(), static_cast<size_t>(n), total) != static_cast<size_t>(n)) break;
  ::close(fd);
  // A read that fails (a folder in the file's place, an I/O error) is not the end of a good body.
  return n < 0 ? "Couldn't read file " + PercentEncoded(path) : std::string();
}

// libcurl's form of the parts; null when one cannot be built. libcurl copies the data.
curl_mime* Form(const CurlLibrary& curl, CURL* c, const std::vector<WebRequest::FormPart>& parts) {
  curl_mime* mime = curl.mime_init(c);
  if (!mime) return nullptr;
  for (const auto& part : parts) {
    curl_mimepart* p = curl.mime_addpart(mime);
    bool ok = p && curl.mime_name(p, part.name.c_str()) == CURLE_OK &&
              curl.mime_data(p, part.data.data(), part.data.size()) == CURLE_OK;
    if (ok && !part.fileName.empty()) ok = curl.mime_filename(p, part.fileName.c_str()) == CURLE_OK;
    if (ok && !part.contentType.empty()) ok = curl.mime_type(p, part.contentType.c_str()) == CURLE_OK;
    if (!ok) {
      curl.mime_free(mime);
      return nullptr;
    }
  }
  return mime;
}

void Transfer(WebRequest::State& s) {
  char curlError[CURL_ERROR_SIZE] = {};
  CURLcode rc = CURLE_FAILED_INIT;
  const bool local = !s.url.empty() && s.url.front() == '/';
  const CurlLibrary* curl = local ? nullptr : CurlLibrary::Get();
  if (local) {
    const std::string failure = ReadLocalFile(s);
    std::snprintf(curlError, sizeof curlError, "%s", failure.c_str());
    rc = failure.empty() ? CURLE_OK : CURLE_READ_ERROR;
  } else if (!curl) {
    std::snprintf(curlError, sizeof curlError, "libcurl (libcurl.so.4) cannot be loaded");
  }
  s.curl = curl ? curl->easy_init() : nullptr;
  if (s.curl) {
    CURL* c = s.curl;
    s.stall = NoProgressTimer(s.options.noProgressTimeout);
    curl->easy_setopt(c, CURLOPT_URL, s.url.c_str());
    curl->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // signals cannot reach a worker thread safely
    curl->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl->easy_setopt(c, CURLOPT_USERAGENT, "corvid");
    // A download must not leave an error page in the file.
    curl->easy_setopt(c, CURLOPT_FAILONERROR, s.toFile ? 1L : 0L);
    curl->easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
    curl->easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl->easy_setopt(c, CURLOPT_WRITEDATA, &s);
    curl->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
    curl->easy_setopt(c, CURLOPT_XFERINFODATA, &s);
    curl_mime* mime = s.formPost ? Form(*curl, c, s.form) : nullptr;
    if (mime) curl->easy_setopt(c, CURLOPT_MIMEPOST, mime);
    if (s.post) {
      curl->easy_setopt(c, CURLOPT_POST, 1L);
      curl->easy_setopt(c, CURLOPT_POSTFIELDS, s.body.data());
      curl->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size()));
    }
    curl_slist* headerList = nullptr;
    for (const auto& [name, value] : s.headers) {
      curl_slist* grown = curl->slist_append(headerList, (name + ": " + value).c_str());
      if (grown) headerList = grown;
    }
    // A body's size is known: no waiting for the server's go-ahead.
    if (s.post) headerList = curl->slist_append(headerList, "Expect:");
    if (headerList) curl->easy_setopt(c, CURLOPT_HTTPHEADER, headerList);
    rc = s.formPost && !mime ? CURLE_OUT_OF_MEMORY : curl->easy_perform(c);
    curl->slist_free_all(headerList);
    long code = 0;
    curl->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    s.responseCode.store(code);
    curl->easy_cleanup(c);
    if (mime) curl->mime_free(mime);
    s.curl = nullptr;
  }

  std::string error;
  if (s.aborted.load()) {
    error = "aborted: " + s.url;
  } else if (!s.limitError.empty()) {
    error = s.limitError;
    std::string().swap(s.text);  // a cut document is of no use to anyone
  } else if (!s.writeError.empty()) {
    error = s.writeError;
  } else if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && s.responseCode.load() >= 400)) {
    error = "HTTP " + std::to_string(s.responseCode.load()) + " from " + s.url;
  } else if (rc != CURLE_OK) {
    error = s.url + ": " + (curlError[0] || !curl ? std::string(curlError) : std::string(curl->easy_strerror(rc)));
  }

  if (s.toFile) {
    if (error.empty() && !s.opened) {
      // An empty body still yields the file.
      std::error_code ec;
      if (s.file.has_parent_path()) std::filesystem::create_directories(s.file.parent_path(), ec);
      s.out.open(s.file, std::ios::binary | std::ios::trunc);
      s.opened = static_cast<bool>(s.out);
      if (!s.opened) error = "cannot write " + s.file.string();
    }
    if (s.opened) {
      s.out.close();
      if (s.out.fail() && error.empty()) error = "cannot write " + s.file.string();
      if (!error.empty()) {
        std::error_code ec;
        std::filesystem::remove(s.file, ec);
      }
    }
  }

  if (error.empty()) {
    const int64_t got = s.received.load();
    s.progress.store(1.0f);
    s.Report(1.0, got, got);
  } else {
    s.SetError(std::move(error));
  }
  s.done.store(true);
  s.hold.Release();
}

}  // namespace

WebRequest::WebRequest(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::shared_ptr<WebRequest> WebRequest::Start(std::shared_ptr<State> state) {
  state->hold = Engine::HoldCurrentClock("web request " + state->url);
  std::shared_ptr<WebRequest> request(new WebRequest(state));
  request->m_thread = std::thread([state] { Transfer(*state); });
  return request;
}

WebRequestDefaults WebRequest::Defaults() {
  Engine* engine = Engine::Current();
  return engine ? engine->webRequestDefaults() : WebRequestDefaults{};
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) { return Get(std::move(url), Defaults().ForDocument()); }

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, const WebRequestOptions& options) {
  auto state = std::make_shared<State>();
  state->url = std::move(url);
  state->options = options;
  return Start(std::move(state));
}

std::shared_ptr<WebRequest> WebRequest::PostForm(std::string url, std::vector<FormPart> parts) {
  return PostForm(std::move(url), std::move(parts), Defaults().ForDocument());
}

std::shared_ptr<WebRequest> WebRequest::PostForm(std::string url, std::vector<FormPart> parts,
                                                 const WebRequestOptions& options) {
  auto state = std::make_shared<State>();
  state->url = std::move(url);
  state->form = std::move(parts);
  state->formPost = true;
  state->options = options;
  return Start(std::move(state));
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, Headers headers) {
  auto state = std::make_shared<State>();
  state->url = std::move(url);
  state->options = Defaults().ForDocument();
  state->headers = std::move(headers);
  return Start(std::move(state));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, Headers headers) {
  auto state = std::make_shared<State>();
  state->url = std::move(url);
  state->options = Defaults().ForDocument();
  state->headers = std::move(headers);
  state->post = true;
  state->body = std::move(body);
  return Start(std::move(state));
}

std::shared_ptr<WebRequest> WebRequest::Download(std::string url, std::filesystem::path filePath,
                                                 ProgressCallback onProgress) {
  return Download(std::move(url), std::move(filePath), Defaults().ForFile(), std::move(onProgress));
}

std::shared_ptr<WebRequest> WebRequest::Download(std::string url, std::filesystem::path filePath,
                                                 const WebRequestOptions& options, ProgressCallback onProgress) {
  auto state = std::make_shared<State>();
  state->url = std::move(url);
  state->file = std::move(filePath);
  state->toFile = true;
  state->options = options;
  state->onProgress = std::move(onProgress);
  return Start(std::move(state));
}

WebRequest::~WebRequest() {
  if (!m_thread.joinable()) return;
  if (m_state->done.load() && m_thread.get_id() != std::this_thread::get_id()) {
    m_thread.join();  // only the thread's return is left
    return;
  }
  // The transfer thread keeps the shared state alive and notices the abort at its next callback.
  Abort();
  m_thread.detach();
}

bool WebRequest::isDone() const { return m_state->done.load(); }

std::string WebRequest::error() const {
  std::lock_guard lock(m_state->errorMutex);
  return m_state->error;
}

long WebRequest::responseCode() const { return m_state->responseCode.load(); }
const std::string& WebRequest::text() const { return m_state->text; }
int64_t WebRequest::downloadedBytes() const { return m_state->received.load(); }
float WebRequest::progress() const { return m_state->progress.load(); }
const std::string& WebRequest::url() const { return m_state->url; }

void WebRequest::Abort() {
  if (m_state->done.load()) return;
  m_state->aborted.store(true);
  // Waits for a progress call in flight.
  std::lock_guard lock(m_state->callbackMutex);
}

}  // namespace kiln
