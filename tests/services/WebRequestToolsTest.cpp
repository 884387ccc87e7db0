/*
 * Drives the web request component from Lua against a local HTTP server and checks both ends: what
 * the server received and what the script's callback was given. SetUp starts the script host,
 * creates the component with its key and defines `keep`. A request test then serves a path, starts
 * a call through `WebRequestTools.Instance`, pumps frames with AwaitAnswers and inspects the
 * recorded request or the log. The Lua counter `answers` runs on for the whole test, so a wait
 * names the total so far and not the number of new answers.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ComponentRegistry.h"
#include "engine/Node.h"
#include "services/WebRequestTools.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"

namespace corvid::test {
namespace {

constexpr const char* kKey = "k3y-for-tests";  // 13 characters, as the service's keys are

// A started script host with the component on a node of its own, its key given as `--set` gives it; the
// scripts record each answer in `got` and count them in `answers`.
class WebRequestToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Start());
    // The override must be in place before AddComponent, because the headers are built from the
    // key at creation. It is cleared right after, so that components created later do not get this
    // key from the shared registry.
    kiln::ComponentRegistry::Instance().SetFieldOverride("WebRequestTools", "sKey", std::string(kKey));
    tools = kiln::Node::Create("Web")->AddComponent<WebRequestTools>();
    kiln::ComponentRegistry::Instance().ClearFieldOverrides("WebRequestTools");
    ASSERT_EQ(host.Run("answers = 0 function keep(text) got = text answers = answers + 1 end"), "ok:nil");
  }
  // Runs frames until the scripts have heard `n` answers; the virtual clock waits for each request.
  void AwaitAnswers(int n) {
    // Gives up after 200 frames, so a lost answer fails the test instead of hanging it. The loop
    // stops only on equality, so a count that has overshot `n` also ends in the assertion below.
    for (int i = 0; i < 200 && host.Run("return answers") != "ok:" + std::to_string(n); ++i) host.Frames(1);
    ASSERT_EQ(host.Run("return answers"), "ok:" + std::to_string(n)) << log.Dump();
  }
  // The result keeps the host's "ok:" prefix: a body of "hello" reads as "ok:hello".
  std::string Got() { return host.Run("return got"); }

  // Members are destroyed in reverse order: the host goes before the server its requests talk to,
  // and the log capture outlasts both.
  LogCapture log;
  LocalHttpServer server;
  ScriptHost host;
  WebRequestTools* tools = nullptr;
};

TEST_F(WebRequestToolsTest, ServiceCallsSendTheHeadersTakenAtCreation) {
  server.Serve("/info", "hello");
  // A later key does not reach the headers.
  ASSERT_EQ(host.Run("WebRequestTools.Instance.sKey = 'changed'"), "ok:nil");
  ASSERT_EQ(host.Run("WebRequestTools.Instance:Get('" + server.Url("/info") + "', keep)"), "ok:nil");
  AwaitAnswers(1);
  EXPECT_EQ(Got(), "ok:hello");
  ASSERT_EQ(server.requests().size(), 1u);
  const auto seen = server.requests()[0];
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.Header("Content-Type"), "application/json");
  EXPECT_EQ(seen.Header("sKey"), kKey);
}

TEST_F(WebRequestToolsTest, PostSendsExactlyTheJsonTextWithBothHeaders) {
  server.Serve("/post", "accepted");
  ASSERT_EQ(host.Run("WebRequestTools.Instance:Post('" + server.Url("/post") + "', '{}', keep)"), "ok:nil");
  AwaitAnswers(1);
  EXPECT_EQ(Got(), "ok:accepted");
  ASSERT_EQ(server.requests().size(), 1u);
  const auto seen = server.requests()[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, "{}");
  EXPECT_EQ(seen.Header("Content-Type"), "application/json");
  EXPECT_EQ(seen.Header("sKey"), kKey);
}

TEST_F(WebRequestToolsTest, GetUrlSendsNeitherServiceHeader) {
  server.Serve("/plain", "plain");
  ASSERT_EQ(host.Run("WebRequestTools.Instance:GetUrl('" + server.Url("/plain") + "', keep)"), "ok:nil");
  AwaitAnswers(1);
  EXPECT_EQ(Got(), "ok:plain");
  ASSERT_EQ(server.requests().size(), 1u);
  // The component holds a key here too, so its absence shows that GetUrl leaves it out, not that
  // there was none to send.
  EXPECT_FALSE(server.requests()[0].Has("sKey"));
  EXPECT_FALSE(server.requests()[0].Has("Content-Type"));
}

TEST_F(WebRequestToolsTest, FailuresLogTheErrorAndBodyAndAnswerAsEachCallSays) {
  server.Serve("/busy", "busy", 500);
  const std::string url = server.Url("/busy");
  const std::string error = "HTTP 500 from " + url;
  struct Case {
    const char* call;
    std::string answer;
  };
  // Get and GetUrl hand the script the fixed word "error", while Post hands it the error text with
  // the URL. The response body "busy" is expected in the log, not in the answer.
  const Case cases[] = {
      {"Get", "ok:error"},
      {"GetUrl", "ok:error"},
      {"Post", "ok:" + error},
  };
  // Follows the Lua counter, which is not reset between cases: the waits are for 1, 2 and 3.
  int answers = 0;
  for (const Case& c : cases) {
    log.Clear();
    // Closes the quote opened before the URL. Post takes its body ahead of the callback, so its
    // call ends in "', '{}', keep)".
    const std::string args = std::string(c.call) == "Post" ? "', '{}', keep)" : "', keep)";
    ASSERT_EQ(host.Run(std::string("WebRequestTools.Instance:") + c.call + "('" + url + args), "ok:nil");
    AwaitAnswers(++answers);
    EXPECT_EQ(Got(), c.answer) << c.call;
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, error + "\nbusy"), 1u) << c.call << "\n" << log.Dump();
    EXPECT_FALSE(log.Contains(kKey)) << c.call;
  }
}

TEST_F(WebRequestToolsTest, MissingOrFailingCallbacksEndTheCallQuietly) {
  server.Serve("/ok", "fine");
  const std::string url = server.Url("/ok");
  ASSERT_EQ(host.Run("WebRequestTools.Instance:Get('" + url + "', nil)"), "ok:nil");
  ASSERT_EQ(host.Run("WebRequestTools.Instance:Post('" + url + "', '{}')"), "ok:nil");
  // `keep` runs before the error is raised, so this call still counts as answered. The two calls
  // above have no callback to count, hence one awaited answer for three requests.
  ASSERT_EQ(host.Run("WebRequestTools.Instance:GetUrl('" + url + "', function(t) keep(t) error('boom') end)"), "ok:nil");
  AwaitAnswers(1);
  // Calls without a callback leave no mark in the script, so their arrival is watched at the
  // server. The frames after it give their completion a chance to log something before the errors
  // are counted.
  ASSERT_TRUE(WaitFor([&] { return server.requests().size() == 3; }));
  host.Frames(3);
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "boom"), 1u) << log.Dump();
  // The failing callback left nothing running: a next call is answered as usual.
  ASSERT_EQ(host.Run("WebRequestTools.Instance:Get('" + url + "', keep)"), "ok:nil");
  AwaitAnswers(2);
  EXPECT_EQ(Got(), "ok:fine");
}

TEST_F(WebRequestToolsTest, InstanceIsTheLastComponentCreatedAndNilOnceGone) {
  auto* later = kiln::Node::Create("Later")->AddComponent<WebRequestTools>();
  EXPECT_EQ(WebRequestTools::Instance(), later);
  kiln::Destroy(later->node());
  host.Frames(1);
  log.Clear();
  // The component from SetUp was not destroyed, yet Instance does not fall back to it.
  EXPECT_EQ(host.Run("return WebRequestTools.Instance"), "ok:nil");
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "WebRequest error"));
}

}  // namespace
}  // namespace corvid::test
