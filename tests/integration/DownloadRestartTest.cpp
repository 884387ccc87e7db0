// A client killed in the middle of a batch download and started again: what was whole is not fetched
// again, what was cut off resumes with a range request, and every bundle ends as its manifest says.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "strata/Crc32.h"
#include "strata/Manifest.h"
#include "tests/integration/CorvidProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitFor.h"
#include "tools/pack/Pack.h"
#include "tools/updateserver/UpdateServer.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 40;
constexpr size_t kBundleBytes = 64 * 1024;
// Per connection: a bundle takes about a quarter of a second, so a kill finds some whole and some cut.
constexpr uint64_t kThrottle = 256 * 1024;

// The client's scripts by path: Main asks what is missing and downloads it as one batch, logging as it goes.
std::map<std::string, std::string> ClientScripts(const std::string& downloadUrl) {
  return {
      {"Main.lua", "local url = '" + downloadUrl + "'\n" + R"(local Util = Corvid.Util

local function await(op)
  while not op.isDone do coroutine.step(1) end
  return op
end

function Main()
  coroutine.start(function()
    await(Strata.Versions.InitializeAsync())
    Strata.Versions.DownloadURL = url
    local size = await(Strata.Versions.GetDownloadSizeAsync({}))
    Util.Log("dl: " .. #size.result .. " files to fetch, " .. size.totalSize .. " bytes")
    local batch = Strata.Versions.DownloadAsync(size.result)
    local tenth = -1
    while not batch.isDone do
      if math.floor(batch.progress * 10) > tenth then
        tenth = math.floor(batch.progress * 10)
        Util.Log("dl: progress " .. tenth * 10 .. "%")
      end
      coroutine.step(1)
    end
    Util.Log("dl: done, status " .. batch.status .. ", error '" .. batch.error .. "'")
    kiln.Application.Quit()
  end)
end
)"},
      {"Logic/HallManager.lua", "require \"Logic/SDKHandler\"\nHallManager = {}\nfunction HallManager.OnInitOK() end\n"},
      {"Logic/SDKHandler.lua", "SDKHandler = {}\nfunction SDKHandler.HandlerTDStart() end\n"},
      {"Logic/NetZServer.lua", "NetZServer = NetZServer or {}\n"},
      {"Logic/NetGServer.lua", "NetGServer = NetGServer or {}\n"},
      {"Logic/NetFServer.lua", "NetFServer = NetFServer or {}\n"},
  };
}

class DownloadRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string groups = R"({"version": "1.0.0", "manifests": [{"name": "main", "version": 1, "packaged": true, "bundles": [)";
    for (int i = 0; i < kBundles; ++i) {
      const std::string name = "b" + std::to_string(i);
      WriteFile(dir / "project/Assets/Bundles" / (name + ".bytes"), RandomBytes(kBundleBytes, 100 + i));
      groups += std::string(i ? "," : "") + R"({"name": ")" + name + R"(", "assets": ["Assets/Bundles/)" + name +
                R"(.bytes"], "packaged": false})";
    }
    WriteFile(dir / "groups.json", groups + "]}]}");

    // The server comes first: the scripts carry its address.
    fs::create_directories(out() / "server");
    Corvid::Tools::UpdateServerOptions options;
    options.throttle = kThrottle;
    std::string error;
    ASSERT_TRUE(server.Start(out() / "server", options, error)) << error;
    for (const auto& [path, text] : ClientScripts("http://127.0.0.1:" + std::to_string(server.port()) + "/"))
      WriteFile(dir / "lua" / path, text);

    Corvid::Pack::PackOptions pack;
    pack.assets = dir / "project";
    pack.groups = dir / "groups.json";
    pack.out = out();
    ASSERT_EQ(Corvid::Pack::PackContent(pack), "");
    WriteFile(package() / "app.json", R"({"name": "dl-app", "version": "1.0.0", "versionCode": 1,
      "platform": "Android", "screen": {"width": 640, "height": 360}, "scenes": ["Main"]})");
    WriteFile(package() / "Scenes/Main.kiln",
              R"({"name": "Main", "nodes": [{"name": "GameManager", "components": [{"type": "Corvid.Main"}]}]})");
    ASSERT_EQ(manifest.Load(out() / "server/Android/main"), "");
    ASSERT_EQ(manifest.bundles().size(), static_cast<size_t>(kBundles));
  }

  fs::path out() const { return dir / "out"; }
  fs::path package() const { return out() / "app"; }
  // The real clock: the transfers run at the server's pace, and frames should not spin meanwhile. The
  // scripts are read from their folder as written.
  std::vector<std::string> RunArgs() const {
    return {"run", "--content", package().string(), "--data", (dir / "data").string(), "--scripts",
            (dir / "lua").string(), "--clock", "real", "--seconds", "60"};
  }
  fs::path Saved(const Strata::ManifestBundle& bundle) const { return dir / "data/Bundles" / bundle.nameWithAppendHash; }
  // Bytes on disk, -1 when missing.
  int64_t LengthOnDisk(const Strata::ManifestBundle& bundle) const {
    std::error_code ec;
    const auto length = fs::file_size(Saved(bundle), ec);
    return ec ? -1 : static_cast<int64_t>(length);
  }
  // Body bytes the server has sent of each bundle so far.
  std::map<std::string, uint64_t> SentBytes() const {
    std::map<std::string, uint64_t> sent;
    for (const auto& bundle : manifest.bundles())
      sent[bundle.nameWithAppendHash] = server.Stats("/Android/" + bundle.nameWithAppendHash).bodyBytes;
    return sent;
  }

  TempDir dir;
  Corvid::Tools::UpdateServer server;
  Strata::Manifest manifest;
};

TEST_F(DownloadRestartTest, KilledClientResumesWithoutFetchingWholeFilesAgain) {
  std::map<std::string, int64_t> atKill;
  {
    BackgroundCorvid client(RunArgs());
    const bool cutMidway = WaitFor([&] {
      int whole = 0, partial = 0;
      for (const auto& bundle : manifest.bundles()) {
        const int64_t length = LengthOnDisk(bundle);
        whole += length == bundle.size;
        partial += length > 0 && length < bundle.size;
      }
      return whole >= kBundles / 4 && partial >= 1;
    });
    client.Stop(SIGKILL);
    ASSERT_TRUE(cutMidway) << "no moment with whole and partial files before the deadline";
  }
  for (const auto& bundle : manifest.bundles()) atKill[bundle.nameWithAppendHash] = LengthOnDisk(bundle);
  // The server notices the dead connections on its next throttled slice.
  auto before = SentBytes();
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto now = SentBytes();
    if (now == before) break;
    before = std::move(now);
  }

  const RunResult second = RunCorvid(RunArgs());
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_EQ(second.Count("dl: done, status 2, error ''"), 1u) << second.out;

  int whole = 0, partial = 0;
  for (const auto& bundle : manifest.bundles()) {
    const std::string& name = bundle.nameWithAppendHash;
    SCOPED_TRACE(name + ", " + std::to_string(atKill[name]) + " bytes at the kill");
    const auto stats = server.Stats("/Android/" + name);
    const int64_t length = atKill[name];
    if (length == bundle.size) {
      ++whole;
      EXPECT_EQ(stats.requests, 1u) << "a whole file fetched again";
    } else if (length > 0) {
      ++partial;
      // The second request is a range from the last byte present: the rest of the file and that byte.
      EXPECT_EQ(stats.requests, 2u);
      const uint64_t resumed = stats.bodyBytes - before[name];
      EXPECT_EQ(resumed, static_cast<uint64_t>(bundle.size - length + 1));
      EXPECT_LT(resumed, static_cast<uint64_t>(bundle.size));
    } else {
      EXPECT_LE(stats.requests, 2u);
    }
    EXPECT_EQ(LengthOnDisk(bundle), bundle.size);
    EXPECT_EQ(Strata::Crc32OfFile(Saved(bundle)), bundle.crc);
  }
  EXPECT_GE(whole, kBundles / 4);
  EXPECT_GE(partial, 1);
  EXPECT_EQ(second.Count("dl: " + std::to_string(kBundles - whole) + " files to fetch"), 1u) << second.out;
}

}  // namespace
}  // namespace corvid::test
