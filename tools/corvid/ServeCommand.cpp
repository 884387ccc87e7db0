#include "tools/corvid/ServeCommand.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace Corvid::Tools {

namespace {

std::string ContentType(const fs::path& file) {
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

// The file under the root that the request path names; nothing for a path that climbs out of the root,
// directly or through a link.
std::optional<fs::path> Resolve(const fs::path& root, const std::string& requestPath) {
  if (requestPath.find('\0') != std::string::npos) return std::nullopt;
  fs::path relative;
  size_t start = 0;
  while (start <= requestPath.size()) {
    size_t end = requestPath.find('/', start);
    if (end == std::string::npos) end = requestPath.size();
    const std::string segment = requestPath.substr(start, end - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") relative /= segment;
    start = end + 1;
  }
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(root / relative, ec);
  if (ec) return std::nullopt;
  auto [rootEnd, fullEnd] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
  if (rootEnd != root.end()) return std::nullopt;
  return full;
}

}  // namespace

void AddServeOptions(CLI::App& command, ServeOptions& options) {
  command.add_option("--root", options.root, "the folder whose files are served")->required();
  command.add_option("--port", options.port, "the port; 0 picks a free one")->check(CLI::Range(0, 65535));
  command.add_option("--host", options.host, "the address to listen on");
}

int Serve(const ServeOptions& options) {
  std::error_code ec;
  const fs::path root = fs::canonical(options.root, ec);
  if (ec || !fs::is_directory(root)) {
    std::cerr << "corvid serve update: not a folder: " << options.root << std::endl;
    return 1;
  }

  httplib::Server server;
  server.Get(R"(/.*)", [root](const httplib::Request& req, httplib::Response& res) {
    const auto file = Resolve(root, req.path);
    if (!file) {
      res.status = 403;
      res.set_content("forbidden\n", "text/plain");
      return;
    }
    std::error_code err;
    if (!fs::is_regular_file(*file, err)) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    const auto size = fs::file_size(*file, err);
    auto in = std::make_shared<std::ifstream>(*file, std::ios::binary);
    if (err || !*in) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    // Reads on demand, so large files and byte ranges cost no more than the bytes sent.
    res.set_content_provider(static_cast<size_t>(size), ContentType(*file),
                             [in](size_t offset, size_t length, httplib::DataSink& sink) {
                               char buffer[64 * 1024];
                               in->clear();
                               in->seekg(static_cast<std::streamoff>(offset));
                               while (length > 0) {
                                 const size_t want = std::min(length, sizeof buffer);
                                 in->read(buffer, static_cast<std::streamsize>(want));
                                 const auto got = static_cast<size_t>(in->gcount());
                                 if (got == 0 || !sink.write(buffer, got)) return false;
                                 length -= got;
                               }
                               return true;
                             });
  });

  // The signals are taken by sigwait below; the server's threads, made after this, inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "corvid serve update: cannot listen on " << options.host << ":" << options.port << std::endl;
    return 1;
  }

  std::atomic<bool> ended{false};
  std::thread listener([&] {
    server.listen_after_bind();
    ended.store(true);
  });
  // stop() is ignored until the accept loop runs, so neither the line nor a signal may come earlier.
  while (!server.is_running() && !ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (ended.load()) {
    listener.join();
    std::cerr << "corvid serve update: cannot listen on " << options.host << ":" << port << std::endl;
    return 1;
  }
  std::cout << "serving " << options.root << " on http://" << options.host << ":" << port << "/" << std::endl;

  const timespec tick{0, 200'000'000};
  while (!ended.load()) {
    if (sigtimedwait(&signals, nullptr, &tick) > 0) break;
  }
  if (!ended.load()) server.stop();
  listener.join();
  return 0;
}

}  // namespace Corvid::Tools
