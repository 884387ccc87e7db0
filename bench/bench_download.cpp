// The downloader against curl: 500 bundles of 64 KiB and 5 of 32 MiB from the development update server on
// loopback, fetched by a batch download (at most ten in flight) and by `curl --parallel --parallel-max 10` in
// the same run. Prints both wall times and their ratio.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/ShellComponents.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "tools/updateserver/UpdateServer.h"
#include "update/strata/Crc32.h"
#include "update/strata/DownloadVersions.h"
#include "update/strata/Versions.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Served {
  std::string name;
  int64_t size;
  uint32_t crc;
};

std::vector<Served> MakeFiles(const fs::path& root) {
  std::vector<Served> files;
  std::mt19937_64 random(7);
  auto make = [&](const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    std::ofstream(root / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    files.push_back({name, static_cast<int64_t>(size), Strata::Crc32(bytes)});
  };
  for (int i = 0; i < 500; ++i) make("small_" + std::to_string(i), 64 * 1024);
  for (int i = 0; i < 5; ++i) make("large_" + std::to_string(i), 32 * 1024 * 1024);
  return files;
}

double Shell(const std::vector<Served>& files, const std::string& base, const fs::path& into) {
  std::vector<Strata::DownloadInfo> items;
  for (const auto& f : files) items.push_back({base + f.name, (into / f.name).string(), f.size, f.crc});
  kiln::Engine engine(kiln::EngineOptions{.clock = kiln::ClockKind::Virtual});
  const auto start = Clock::now();
  auto batch = Strata::Versions::DownloadAsync(items);
  while (!batch->isDone()) {
    engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!batch->error.empty()) std::fprintf(stderr, "batch failed: %s\n", batch->error.c_str());
  return seconds;
}

double Curl(const std::vector<Served>& files, const std::string& base, const fs::path& into) {
  const fs::path config = into / "curl.config";
  {
    std::ofstream out(config);
    for (const auto& f : files) out << "url = \"" << base << f.name << "\"\noutput = \"" << (into / f.name).string() << "\"\n";
  }
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("curl", "curl", "--silent", "--no-progress-meter", "--fail", "--parallel", "--parallel-max", "10", "--config", config.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "curl failed\n");
  return seconds;
}

}  // namespace

int main() {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  Corvid::RegisterShellComponents();
  const fs::path root = fs::temp_directory_path() / ("bench_download." + std::to_string(getpid()));
  fs::create_directories(root / "served");
  const auto files = MakeFiles(root / "served");
  Corvid::Tools::UpdateServer server;
  std::string error;
  if (!server.Start(root / "served", {}, error)) {
    std::fprintf(stderr, "update server: %s\n", error.c_str());
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";

  std::vector<double> shell, curl;
  for (int run = 0; run < 3; ++run) {
    for (const char* who : {"shell", "curl"}) {
      const fs::path into = root / (std::string(who) + std::to_string(run));
      fs::create_directories(into);
      (who == std::string("shell") ? shell : curl).push_back(who == std::string("shell") ? Shell(files, base, into)
                                                                                          : Curl(files, base, into));
      fs::remove_all(into);
    }
  }
  std::sort(shell.begin(), shell.end());
  std::sort(curl.begin(), curl.end());
  std::printf("500 x 64 KiB + 5 x 32 MiB over loopback, median of 3:\n");
  std::printf("  batch download (10 in flight)     %8.3f s\n", shell[1]);
  std::printf("  curl --parallel --parallel-max 10 %8.3f s\n", curl[1]);
  std::printf("  ratio                             %8.2fx   (goal: at most 1.2x)\n", shell[1] / curl[1]);
  server.Stop();
  fs::remove_all(root);
  return 0;
}
