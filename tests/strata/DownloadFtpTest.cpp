#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "strata/Crc32.h"
#include "strata/Download.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitFor.h"
#include "tools/updateserver/FtpServer.h"

namespace corvid::test {
namespace {

using Corvid::Tools::FtpServer;
using Corvid::Tools::FtpServerOptions;
using Strata::Download;
using Strata::DownloadStatus;

constexpr const char* kUser = "bundle-user-7f3a";
constexpr const char* kPassword = "pw-9c41e2d07b";

// Downloads over ftp:// from the development FTP server, logged in with the class-wide credentials.
class DownloadFtpTest : public ::testing::Test {
 protected:
  DownloadFtpTest() {
    Corvid::RegisterShell();
    engine = std::make_unique<kiln::Engine>(VirtualClock(10));
    Download::FtpUserID = kUser;
    Download::FtpPassword = kPassword;
  }
  // The settings are class-wide: leave them as found for a case run after this one in the same process.
  ~DownloadFtpTest() override {
    Download::ClearAllDownloads();
    Download::MaxRetryTimes = 3;
    Download::FtpUserID.clear();
    Download::FtpPassword.clear();
  }
  void Start(FtpServerOptions options = {}) {
    options.user = kUser;
    options.password = kPassword;
    std::filesystem::create_directories(dir / "served");
    std::string error;
    ASSERT_TRUE(server.Start(dir / "served", options, error)) << error;
  }
  std::string Url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(server.port()) + path;
  }
  std::string Path(const std::string& name) { return (dir / "saved" / name).string(); }
  bool RunUntil(const std::function<bool()>& condition) {
    return WaitFor([&] {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return condition();
    });
  }
  // Neither half of the login may reach the log, whatever the outcome.
  void ExpectNoCredentialsLogged() {
    EXPECT_FALSE(log.Contains(kUser)) << log.Dump();
    EXPECT_FALSE(log.Contains(kPassword)) << log.Dump();
  }

  LogCapture log;
  TempDir dir;
  FtpServer server;
  std::unique_ptr<kiln::Engine> engine;
};

// Size and CRC are checked over FTP as over HTTP: the right file is kept, a wrong one fails with the check's
// error and is deleted.
TEST_F(DownloadFtpTest, FetchesAndChecksSizeAndCrc) {
  const std::string body = RandomBytes(300000, 31);
  Start();
  struct Case {
    const char* name;  // also the file's name, under a folder the client changes into
    int64_t size;
    uint32_t crc;
    const char* error;  // empty: success
  };
  const uint32_t crc = Strata::Crc32(body);
  const std::string wrongCrc = "Download crc " + std::to_string(crc) + " mismatch to " + std::to_string(crc ^ 1);
  const std::vector<Case> cases = {
      {"right", 300000, crc, ""},
      {"unknown-size", 0, crc, ""},
      {"wrong-crc", 300000, crc ^ 1, wrongCrc.c_str()},
      {"too-short", 310000, crc, "Download lenght 300000 mismatch to 310000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string("/Android/bundles/") + c.name + ".kiln3d";
    WriteFile(dir / ("served" + file), body);
    auto download = Download::DownloadAsync(Url(file), Path(c.name), {}, c.size, c.crc);
    download->retryEnabled = false;
    ASSERT_TRUE(RunUntil([&] { return download->isDone(); })) << log.Dump();
    if (*c.error == '\0') {
      EXPECT_EQ(download->status(), DownloadStatus::Success) << download->error();
      EXPECT_TRUE(ReadBytes(Path(c.name)) == body);
      EXPECT_EQ(download->size(), 300000);
    } else {
      EXPECT_EQ(download->status(), DownloadStatus::Failed);
      EXPECT_EQ(download->error(), c.error);
      EXPECT_FALSE(std::filesystem::exists(Path(c.name)));
    }
    EXPECT_EQ(server.Stats(file).offsets, std::vector<uint64_t>{0});
  }
  ExpectNoCredentialsLogged();
}

// A transfer cut short keeps its bytes; the retry restarts at the last byte present and ends with the
// whole file.
TEST_F(DownloadFtpTest, CutTransferResumesWithRest) {
  const std::string body = RandomBytes(3000, 32);
  WriteFile(dir / "served/f.bin", body);
  FtpServerOptions options;
  options.dropAfter = 2000;
  Start(options);
  Download::MaxRetryTimes = 1;  // the one retry the resume needs, whatever an earlier case left
  auto download = Download::DownloadAsync(Url("/f.bin"), Path("f.bin"), {}, 3000, Strata::Crc32(body));
  ASSERT_TRUE(RunUntil([&] { return download->isDone(); })) << log.Dump();
  EXPECT_EQ(download->status(), DownloadStatus::Success) << download->error();
  EXPECT_TRUE(ReadBytes(Path("f.bin")) == body);
  EXPECT_EQ(download->retryTimes(), 1);
  const auto stats = server.Stats("/f.bin");
  EXPECT_EQ(stats.offsets, (std::vector<uint64_t>{0, 1999}));
  EXPECT_EQ(stats.bodyBytes, 3001u);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "Failed to download " + Url("/f.bin") + " with error"));
  ExpectNoCredentialsLogged();
}

// A refused login fails the transfer with its error, without retrieving anything and without naming the
// credentials.
TEST_F(DownloadFtpTest, WrongCredentialsFailTheTransfer) {
  WriteFile(dir / "served/f.bin", RandomBytes(1000, 33));
  Start();
  Download::FtpPassword = "not-the-password-5d";
  auto download = Download::DownloadAsync(Url("/f.bin"), Path("f.bin"), {}, 1000);
  download->retryEnabled = false;
  ASSERT_TRUE(RunUntil([&] { return download->isDone() && !Download::Working(); })) << log.Dump();
  EXPECT_EQ(download->status(), DownloadStatus::Failed);
  EXPECT_NE(download->error().find("530"), std::string::npos) << download->error();
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "Unable to download " + Url("/f.bin") + " with error"));
  EXPECT_GE(server.refusedLogins(), 1u);
  EXPECT_EQ(server.Stats("/f.bin").retrievals, 0u);
  EXPECT_FALSE(log.Contains("not-the-password-5d")) << log.Dump();
  ExpectNoCredentialsLogged();
}

}  // namespace
}  // namespace corvid::test
