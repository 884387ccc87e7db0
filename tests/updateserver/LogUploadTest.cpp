/*
 * Checks log uploads sent as multipart forms, from the client's side and the server's. The
 * engine's form first goes to a plain httplib server, whose parser judges the format
 * independently. Then httplib's form and the engine's go to UpdateServer, and the stored files are
 * compared with the bytes sent. Refusals are provoked with request text written by hand, and the
 * part lookup is also called directly, with no server, on hand-written bodies.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/WebRequest.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/RawHttp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitFor.h"
#include "tools/updateserver/LogUploads.h"
#include "tools/updateserver/UpdateServer.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Corvid::Tools::FormPart;
using Corvid::Tools::UpdateServer;
using Corvid::Tools::UpdateServerOptions;

constexpr const char* kPath = "/WS/LogInterface.ashx";

// Every byte value, and the sequences a body built by hand would take for a boundary.
std::string AwkwardBytes(size_t size) {
  // These 22 bytes count towards the size, so a smaller size still returns all of them.
  std::string bytes = "\r\n--\r\n\r\n--boundary--\r\n";
  // 131 is odd, so its multiples modulo 256 pass through all 256 values before repeating: 0, 131,
  // 6, 137 and so on.
  for (size_t i = 0; bytes.size() < size; ++i) bytes += static_cast<char>((i * 131) & 0xff);
  return bytes;
}

std::vector<kiln::WebRequest::FormPart> LogForm(const std::string& bytes) {
  return {{"platformType", "1", "", ""}, {"logtext", bytes, "logtext.dat", "application/octet-stream"}};
}

// A request that does not finish in time is recorded as a failure but still returned, so the
// caller's own checks run too.
std::shared_ptr<kiln::WebRequest> Finished(std::shared_ptr<kiln::WebRequest> request) {
  EXPECT_TRUE(WaitFor([&] { return request->isDone(); }));
  return request;
}

TEST(LogUploadForm, TheEnginesFormReadsWithAStandardParser) {
  httplib::Server parser;
  std::mutex mutex;
  httplib::MultipartFormDataMap files;
  std::string contentType;
  parser.Post(kPath, [&](const httplib::Request& req, httplib::Response& res) {
    // The handler runs on a thread of the server's, while the test body reads the same variables.
    std::lock_guard lock(mutex);
    files = req.files;
    contentType = req.get_header_value("Content-Type");
    res.set_content("true", "text/plain");
  });
  // Binding before the thread starts makes the port known here, and the assertion below can leave
  // the test while there is no thread to join.
  const int port = parser.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { parser.listen_after_bind(); });
  while (!parser.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const std::string bytes = AwkwardBytes(70000);
  const auto request = Finished(
      kiln::WebRequest::PostForm("http://127.0.0.1:" + std::to_string(port) + kPath, LogForm(bytes)));
  // Stopping makes listen_after_bind return, so the join can end. The handler holds references to
  // locals of this test, so its thread must be gone before they are.
  parser.stop();
  thread.join();

  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->text(), "true");
  std::lock_guard lock(mutex);
  EXPECT_TRUE(contentType.starts_with("multipart/form-data; boundary=")) << contentType;
  ASSERT_EQ(files.size(), 2u);
  const auto& platform = files.find("platformType")->second;
  EXPECT_EQ(platform.content, "1");
  EXPECT_EQ(platform.filename, "");
  const auto& log = files.find("logtext")->second;
  EXPECT_EQ(log.filename, "logtext.dat");
  EXPECT_EQ(log.content_type, "application/octet-stream");
  EXPECT_EQ(log.content, bytes);
}

class LogUploadServer : public ::testing::Test {
 protected:
  void Start(UpdateServerOptions options = {}) {
    std::filesystem::create_directories(root);
    std::string error;
    ASSERT_TRUE(server.Start(root, options, error)) << error;
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + kPath; }

  // The order matters: root is built from dir, and the server, declared last, is destroyed first,
  // while both still exist.
  TempDir dir;
  fs::path root = dir / "served";
  UpdateServer server;
};

TEST_F(LogUploadServer, KeepsEachUploadByteForByteAndAnswersTrue) {
  UpdateServerOptions options;
  options.logDir = dir / "uploads";
  Start(options);
  // A standard client's form, then the engine's own, large enough for libcurl to ask to continue first.
  const std::string small = AwkwardBytes(5000), large = AwkwardBytes(3 << 20);
  httplib::Client client("127.0.0.1", server.port());
  const auto reply = client.Post(kPath, httplib::MultipartFormDataItems{{"platformType", "1", "", ""},
                                                                        {"logtext", small, "logtext.dat",
                                                                         "application/octet-stream"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "true");
  const auto request = Finished(kiln::WebRequest::PostForm(Url(), LogForm(large)));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->text(), "true");

  const auto files = FilesIn(dir / "uploads");
  // The uploads run one after the other, and the index checks below rely on FilesIn listing them
  // in that order.
  ASSERT_EQ(files.size(), 2u) << "the second upload must not replace the first";
  EXPECT_EQ(ReadBytes(files[0]), small);
  EXPECT_EQ(ReadBytes(files[1]), large);
  EXPECT_EQ(server.Stats(kPath).requests, 2u);
}

TEST_F(LogUploadServer, WithoutAFolderUploadsGoBesideTheServedOne) {
  Start();
  // The default folder is the served folder's name plus ".logs", as its sibling, so logs do not
  // land among the served files. The expected path is made canonical because the temporary folder
  // may be reached through a symlink.
  EXPECT_EQ(server.logDir(), fs::canonical(dir.path()) / "served.logs");
  const auto request = Finished(kiln::WebRequest::PostForm(Url(), LogForm("one line\n")));
  EXPECT_EQ(request->text(), "true");
  const auto files = FilesIn(dir / "served.logs");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadBytes(files[0]), "one line\n");
}

struct BadUpload {
  const char* name;
  std::string request;
  int status;
};
// GoogleTest finds this by argument type and prints the case's name instead of the object's raw
// bytes.
void PrintTo(const BadUpload& c, std::ostream* os) { *os << c.name; }

// Each header passed in must end in its own CRLF, since only the blank line is added here. No
// Content-Length is added either, which lets a case omit it or give a false one.
std::string Post(const std::string& path, const std::string& headers, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n" + body;
}
const std::string kForm = "Content-Type: multipart/form-data; boundary=b\r\n";
// The text filename="logtext" contains name="logtext", so a lookup by plain substring would
// wrongly accept this part, whose name is "other".
const std::string kOtherPart = "--b\r\nContent-Disposition: form-data; name=\"other\"; filename=\"logtext\"\r\n\r\nx\r\n--b--\r\n";

class LogUploadRefused : public LogUploadServer, public ::testing::WithParamInterface<BadUpload> {};

// Only the status and the empty log folder are checked, not the body of the answer.
TEST_P(LogUploadRefused, AnswersFalseAndKeepsNothing) {
  Start();
  const RawResponse r = RawRequest(server.port(), GetParam().request);
  EXPECT_EQ(r.status, GetParam().status) << r.statusLine;
  EXPECT_TRUE(FilesIn(server.logDir()).empty());
}

// TooLarge announces 99999999999 bytes but sends none, so the 413 has to come from the header
// alone. OtherPath expects 405 because uploads are taken at kPath only. The names become test name
// suffixes, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Requests, LogUploadRefused,
    ::testing::Values(
        BadUpload{"NoLength", Post(kPath, kForm, ""), 411},
        BadUpload{"TooLarge", Post(kPath, kForm + "Content-Length: 99999999999\r\n", ""), 413},
        BadUpload{"NotAForm", Post(kPath, "Content-Type: text/plain\r\nContent-Length: 2\r\n", "hi"), 400},
        BadUpload{"NoLogPart", Post(kPath, kForm + "Content-Length: " + std::to_string(kOtherPart.size()) + "\r\n", kOtherPart),
                  400},
        BadUpload{"OtherPath", Post("/upload", kForm + "Content-Length: 0\r\n", ""), 405}),
    [](const auto& info) { return std::string(info.param.name); });

// In logtext, nullopt means that no complete part was found, while an empty string means a part
// that is present but empty.
struct FormCase {
  const char* name;
  std::string contentType;
  std::string body;
  std::optional<std::string> logtext;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class LogUploadParts : public ::testing::TestWithParam<FormCase> {};

TEST_P(LogUploadParts, FindsThePartByItsName) {
  EXPECT_EQ(FormPart(GetParam().contentType, GetParam().body, "logtext"), GetParam().logtext);
}

// In SecondPart the CRLF inside "a\r\nb" is content, but the one before the closing delimiter
// belongs to the delimiter and is dropped. The header name in lower case, the media type in mixed
// case, the quoted boundary with a space and the unquoted name must be understood too. A part with
// no closing delimiter is refused rather than returned short.
INSTANTIATE_TEST_SUITE_P(
    Bodies, LogUploadParts,
    ::testing::Values(
        FormCase{"SecondPart", "multipart/form-data; boundary=b",
                 "--b\r\nContent-Disposition: form-data; name=\"platformType\"\r\n\r\n1\r\n"
                 "--b\r\ncontent-disposition: form-data; name=\"logtext\"; filename=\"logtext.dat\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\na\r\nb\r\n--b--\r\n",
                 "a\r\nb"},
        FormCase{"QuotedBoundaryAndEmptyPart", "Multipart/Form-Data; boundary=\"x y\"",
                 "--x y\r\nContent-Disposition: form-data; name=logtext\r\n\r\n\r\n--x y--\r\n", ""},
        FormCase{"FileNameIsNotTheName", "multipart/form-data; boundary=b", kOtherPart, std::nullopt},
        FormCase{"NoClosingDelimiter", "multipart/form-data; boundary=b",
                 "--b\r\nContent-Disposition: form-data; name=\"logtext\"\r\n\r\ncut short", std::nullopt},
        FormCase{"NoBoundary", "multipart/form-data", "--b\r\n\r\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvid::test
