/*
 * Sends identical range requests to nginx and to UpdateServer, both serving one folder, and
 * compares the answers, so the expected values come from nginx rather than from constants.
 */
#include <gtest/gtest.h>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/Nginx.h"
#include "tests/support/TestFiles.h"
#include "tests/support/RawHttp.h"
#include "tools/updateserver/UpdateServer.h"

namespace corvid::test {
namespace {

// The development server answers ranges as a widely deployed server does, byte for byte, so what clients
// learn against it holds against the real one.
TEST(NginxTest, RangesMatchTheDevelopmentServer) {
  if (!Nginx::Binary()) GTEST_SKIP() << "nginx is not installed (/usr/sbin/nginx); scripts/deps installs it";
  TempDir dir;
  const auto root = dir / "root";
  const std::string bytes = RandomBytes(10000);
  WriteFile(root / "bundles/a.bin", bytes);

  Nginx nginx(root);
  Corvid::Tools::UpdateServer server;
  std::string error;
  ASSERT_TRUE(server.Start(root, {}, error)) << error;

  // The file's last byte is 9999, so 9000-20000 runs past the end, 10000- starts just beyond it
  // and -0 asks for an empty suffix. The empty string sends no Range header.
  for (const char* range : {"", "bytes=0-99", "bytes=4000-4999", "bytes=-500", "bytes=9999-", "bytes=9000-20000",
                            "bytes=10000-", "bytes=-0"}) {
    SCOPED_TRACE(range);
    const std::string header = *range ? std::string("Range: ") + range + "\r\n" : "";
    for (const char* version : {"1.0", "1.1"}) {
      SCOPED_TRACE(version);
      const std::string request = std::string("GET /bundles/a.bin HTTP/") + version +
                                  "\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + header + "\r\n";
      const RawResponse expected = RawRequest(nginx.port(), request);
      const RawResponse got = RawRequest(server.port(), request);
      // RawResponse has status -1 when no answer came, so without this two silent servers would
      // count as a match.
      ASSERT_GT(expected.status, 0);
      EXPECT_EQ(got.status, expected.status);
      EXPECT_EQ(got.Header("content-range"), expected.Header("content-range"));
      EXPECT_TRUE(got.closed);
      // A 416 carries each server's own error page, so length and body may differ there; its
      // Content-Range is still compared above.
      if (expected.status != 416) {
        EXPECT_EQ(got.Header("content-length"), expected.Header("content-length"));
        EXPECT_TRUE(got.body == expected.body);
      }
    }
  }
}

}  // namespace
}  // namespace corvid::test
