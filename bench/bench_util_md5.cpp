// Corvid.Util.md5 of 1 MiB called from Lua against OpenSSL's own MD5 of the same bytes, and against the
// `openssl dgst -md5` command on a file of them.
#include <lua.hpp>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "bench/BenchReport.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "script/LuaManager.h"

extern char** environ;

namespace {

constexpr size_t kBytes = size_t{1} << 20;
constexpr double kGoal = 0.9;  // at least this share of OpenSSL's own throughput

std::string RandomBytes() {
  std::string bytes(kBytes, '\0');
  // The fixed seed gives the same bytes in each run; one 64-bit draw is made per byte and its low
  // 8 bits are kept.
  std::mt19937_64 random(42);
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A script state with the shell's bindings, the bytes in a global and a function that digests them.
struct Fixture {
  kiln::Engine engine{kiln::EngineOptions{.clock = kiln::ClockKind::Virtual}};
  Corvid::LuaManager* manager = nullptr;
  lua_State* L = nullptr;
  int function = LUA_NOREF;
  std::string bytes = RandomBytes();

  Fixture() {
    kiln::LogOutput::Instance().SetConsoleEnabled(false);
    Corvid::RegisterShell();
    manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::LuaManager>();
    L = manager->state()->L();
    // The length is passed because random bytes contain zeros, which would end a C string early.
    // Lua keeps its own copy.
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, "data");
    // The lookup of Corvid.Util.md5 happens once, here; the returned function holds it as an
    // upvalue, so a timed call adds little beyond fetching the global data.
    luaL_dostring(L, "local md5 = Corvid.Util.md5 return function() return md5(data) end");
    // Takes the function off the stack and keeps it from being collected; the benchmark fetches it
    // by this number.
    function = luaL_ref(L, LUA_REGISTRYINDEX);
  }
};

// Built on the first call. The benchmarks call it ahead of their loops, so the setup is not timed,
// and main reuses the same bytes for the file.
Fixture& F() {
  static Fixture fixture;
  return fixture;
}

void BM_OpenSslEvpMd5(benchmark::State& state) {
  const std::string& bytes = F().bytes;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_UtilMd5FromLua(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    lua_rawgeti(f.L, LUA_REGISTRYINDEX, f.function);
    // 32 is the length of a 16-byte digest in hex. A failed call leaves its error message in the
    // result's place, so the single pop below keeps the stack level either way.
    if (lua_pcall(f.L, 0, 1, 0) != 0 || lua_objlen(f.L, -1) != 32) state.SkipWithError("Util.md5 failed");
    lua_pop(f.L, 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_OpenSslEvpMd5);
BENCHMARK(BM_UtilMd5FromLua);

// Median wall time of `openssl dgst -md5 FILE`, its output dropped; a process start and a file read included.
double OpensslCommandSeconds(const std::filesystem::path& file, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without this the digests would land among the printed figures.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The argument array takes pointers to writable characters, hence named strings that live
    // through the spawn instead of literals.
    std::string program = "openssl", dgst = "dgst", md5 = "-md5", path = file.string();
    char* argv[] = {program.data(), dgst.data(), md5.data(), path.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // Starts as a failure, so a spawn that never happened is caught by the same check as a
    // non-zero exit.
    int status = -1;
    if (posix_spawnp(&child, "openssl", &actions, nullptr, argv, environ) == 0) waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    // One failed run gives up the whole measurement; 0 tells main that there is no time to show.
    if (status != 0) return 0;
    times.push_back(std::chrono::duration<double>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  // With 21 runs this is index 10, with ten runs on either side; an even count would give the
  // upper of the middle two.
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  reporter.RunAll(argc, argv);
  const auto evp = reporter.Rate("BM_OpenSslEvpMd5");
  const auto lua = reporter.Rate("BM_UtilMd5FromLua");
  if (evp && lua && *evp > 0) {
    std::printf("\n");
    PrintFigure("Util.md5 from Lua, 1 MiB", *lua / 1e6, "MB/s");
    PrintFigure("OpenSSL EVP MD5, 1 MiB", *evp / 1e6, "MB/s");
    PrintFigure("Util.md5 from Lua / OpenSSL EVP (throughput)", *lua / *evp, "x", AtLeast(kGoal));
  }
  // The process id keeps two runs at the same time from sharing a file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("bench_util_md5-" + std::to_string(getpid()));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before openssl reads it.
  std::ofstream(file, std::ios::binary) << F().bytes;
  if (const double seconds = OpensslCommandSeconds(file, 21); seconds > 0 && lua) {
    // Turns the time into a rate: 2 ms would give 1048576 / 0.002 / 1e6, about 524 MB/s.
    PrintFigure("openssl dgst -md5 of a 1 MiB file (process included)", kBytes / seconds / 1e6, "MB/s");
    PrintFigure("Util.md5 from Lua / openssl dgst -md5 (throughput)", *lua / (kBytes / seconds), "x");
  } else {
    std::printf("openssl dgst -md5 could not be run\n");
  }
  std::filesystem::remove(file);
  benchmark::Shutdown();
  return 0;
}
