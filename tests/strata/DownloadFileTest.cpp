#include <gtest/gtest.h>

#include <string>

#include "strata/Crc32.h"
#include "strata/DownloadFile.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

using Strata::DownloadFile;

// Blocks of a transfer reach the file whole and in order; the CRC it keeps is the file's only when it wrote
// all of the file.
TEST(DownloadFileTest, WritesEveryBlockAndKnowsTheCrcOnlyOfWhatItWroteWhole) {
  TempDir dir;
  const std::string body = RandomBytes(300000, 3);
  struct Case {
    const char* name;
    std::string present;  // on disk before the transfer
    int64_t offset;
    bool restart;  // the server ignored the range
    bool crcKnown;
  };
  const Case cases[] = {
      {"empty", "", 0, false, true},
      {"one byte left", "x", 0, false, true},
      {"resumed", body.substr(0, 1000), 999, false, false},
      {"restarted", body.substr(0, 1000), 999, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = (dir / c.name).string();
    WriteFile(path, c.present);
    DownloadFile file;
    ASSERT_TRUE(file.Open(path, c.offset));
    if (c.restart) {
      ASSERT_TRUE(file.Restart());
    }
    const size_t from = c.restart ? 0 : static_cast<size_t>(c.offset);
    for (size_t at = from; at < body.size(); at += 4096) {
      const std::string block = body.substr(at, 4096);
      ASSERT_TRUE(file.Write(block.data(), block.size()));
    }
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(ReadBytes(path) == body) << "the file differs from what was sent";
    ASSERT_EQ(file.crc().has_value(), c.crcKnown);
    if (c.crcKnown) {
      EXPECT_EQ(*file.crc(), Strata::Crc32(body));
    }
  }
}

// A transfer that stops early leaves on disk every block it was given, for the next attempt to resume.
TEST(DownloadFileTest, AnEarlyCloseKeepsEveryBlockWritten) {
  TempDir dir;
  const std::string body = RandomBytes(10000, 5);
  const auto path = (dir / "partial").string();
  WriteFile(path, "");
  DownloadFile file;
  ASSERT_TRUE(file.Open(path, 0));
  ASSERT_TRUE(file.Write(body.data(), 4096));
  ASSERT_TRUE(file.Write(body.data() + 4096, 1000));
  ASSERT_TRUE(file.Close());
  EXPECT_TRUE(ReadBytes(path) == body.substr(0, 5096));
}

// A file that cannot be opened is reported, not written.
TEST(DownloadFileTest, AMissingFileDoesNotOpen) {
  TempDir dir;
  DownloadFile file;
  EXPECT_FALSE(file.Open((dir / "missing/f").string(), 0));
  EXPECT_FALSE(file.isOpen());
}

}  // namespace
}  // namespace corvid::test
