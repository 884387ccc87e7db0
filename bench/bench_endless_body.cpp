// Peak memory of a client that fetches a document from a server sending an endless body: the shell on its
// engine frame loop (real clock, its updater setting the web request defaults) reads the document the way
// the loading scene reads the game configuration. Prints the peak resident size above the idle level
// (VmHWM after resetting it, against VmRSS when idle) beside the goal, and how much the server sent.
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/ShellRegistration.h"
#include "bench/BenchReport.h"
#include "bench/ProcessMemory.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/WebRequest.h"
#include "tools/updateserver/TcpListener.h"

namespace {

constexpr double kGoalMiB = 64;

// Starts a new peak: VmHWM falls back to the current size. False where the kernel does not offer it.
bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// Answers every request with a body of no announced length that never ends, until the client leaves.
class EndlessServer {
 public:
  EndlessServer() {
    std::string error;
    if (!m_listener.Start("127.0.0.1", 0, [this](int fd) { Serve(fd); }, error))
      throw std::runtime_error("cannot listen: " + error);
  }
  ~EndlessServer() { m_listener.Stop(); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_listener.port()) + path;
  }
  uint64_t sent() const { return m_sent.load(); }

 private:
  void Serve(int fd) {
    char head[4096];
    if (::recv(fd, head, sizeof head, 0) <= 0) return;
    static const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n";
    static const std::string kChunk(64 * 1024, 'x');
    if (!Corvid::Tools::SendAll(fd, kHead.data(), kHead.size())) return;
    while (!m_listener.stopping() && Corvid::Tools::SendAll(fd, kChunk.data(), kChunk.size()))
      m_sent.fetch_add(kChunk.size());
  }

  Corvid::Tools::TcpListener m_listener;
  std::atomic<uint64_t> m_sent{0};
};

// Fetches one document as a frame task.
class Fetch : public kiln::Behaviour {
 public:
  std::string url;
  std::string error;
  size_t length = 0;
  bool done = false;

  void Start() override { StartTask(Run()); }

 private:
  kiln::Task Run() {
    auto request = kiln::WebRequest::Get(url);
    co_await *request;
    error = request->error();
    length = request->text().size();
    done = true;
  }
};

struct Result {
  std::string error;
  size_t length = 0;
  double seconds = 0;
};

Result FetchOnFrameLoop(const std::string& url) {
  auto* fetch = kiln::Node::Create("Fetch")->AddComponent<Fetch>();
  fetch->url = url;
  const auto start = std::chrono::steady_clock::now();
  kiln::Engine& engine = *kiln::Engine::Current();
  while (!fetch->done && std::chrono::steady_clock::now() - start < std::chrono::minutes(2)) engine.RunFrame();
  Result result{fetch->done ? fetch->error : "still running after two minutes", fetch->length,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
  kiln::Destroy(fetch->node());
  engine.RunFrame();
  return result;
}

}  // namespace

int main() {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  Corvid::RegisterShell();
  EndlessServer server;
  kiln::Engine engine;  // real clock, 60 frames a second

  // Idle: the engine up and libcurl loaded by one small fetch that the limit stops at once.
  const int64_t limit = engine.webRequestDefaults().maxDocumentBytes;
  engine.webRequestDefaults().maxDocumentBytes = 1;
  FetchOnFrameLoop(server.Url("/warm-up.xml"));
  engine.webRequestDefaults().maxDocumentBytes = limit;
  const long idleKb = ProcessStatusKb("VmRSS");
  const bool peakReset = ResetPeak();

  const uint64_t sentBefore = server.sent();
  const Result result = FetchOnFrameLoop(server.Url("/Android/server_out/gameconfig.xml"));
  const long peakKb = ProcessStatusKb("VmHWM");
  const double aboveMiB = static_cast<double>(peakKb - idleKb) / 1024.0;

  std::printf("endless body, document limit %lld bytes (the engine default)\n", static_cast<long long>(limit));
  std::printf("  request ended after %.2f s with %zu bytes kept: %s\n", result.seconds, result.length,
              result.error.empty() ? "no error" : result.error.c_str());
  std::printf("  server sent %.1f MiB before the client left\n",
              static_cast<double>(server.sent() - sentBefore) / (1024.0 * 1024.0));
  std::printf("  idle VmRSS %.1f MiB, peak VmHWM %.1f MiB%s\n", idleKb / 1024.0, peakKb / 1024.0,
              peakReset ? "" : " (the peak could not be reset: it includes the start-up)");
  PrintFigure("endless body: peak RSS above idle", aboveMiB, "MiB", "under " + std::to_string(static_cast<int>(kGoalMiB)) + " MiB");
  return result.error.empty() ? 1 : 0;
}
