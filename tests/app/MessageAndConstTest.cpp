/*
 * Checks how a message prints itself and how the application constants are derived from their
 * settings, both from C++ and from scripts. The settings are static, and some tests expect
 * starting values, such as an empty update URL or the Windows platform, so these must be in place
 * when such a test begins.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>

#include "base/AppConst.h"
#include "base/Message.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

using Corvid::AppConst;

struct ToStringCase {
  const char* label;
  std::any body;
  const char* expected;
};

TEST(Message, ToStringShowsNameAndBody) {
  // std::any matches exact types only, so int and int64_t, like std::string and const char*, need
  // rows of their own.
  const ToStringCase cases[] = {
      {"none", {}, "Notification Name: x\nBody:null"},
      {"text", std::string("hello"), "Notification Name: x\nBody:hello"},
      {"c text", static_cast<const char*>("plain"), "Notification Name: x\nBody:plain"},
      {"int", 42, "Notification Name: x\nBody:42"},
      {"int64", int64_t{-7}, "Notification Name: x\nBody:-7"},
      {"double", 2.5, "Notification Name: x\nBody:2.5"},
      {"bool", true, "Notification Name: x\nBody:True"},
  };
  for (const auto& c : cases) {
    // The rows share one assertion, so the label tells which of them failed.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Corvid::Message("x", c.body).ToString(), c.expected);
  }
}

TEST(Message, BodyAndTypeCanBeChanged) {
  Corvid::Message message("m", std::string("a"), "t1");
  // The new body may have another type than the old one. The message's own type changes as well
  // but does not appear in the printed text.
  message.SetBody(3);
  message.SetType("t2");
  EXPECT_EQ(message.Name(), "m");
  EXPECT_EQ(message.Type(), "t2");
  EXPECT_EQ(message.ToString(), "Notification Name: m\nBody:3");
}

TEST(AppConstUrls, DerivedUrlsBeforeTheConfiguration) {
  EXPECT_EQ(AppConst::UpdateURL, "");
  EXPECT_EQ(AppConst::WebUrl(), "/Android/");
  EXPECT_EQ(AppConst::ServerStr(), "Server_Out");
  EXPECT_EQ(AppConst::ServerConfigUrl(), "/Android/server_out/gameconfig.xml");
  EXPECT_EQ(AppConst::ServerListUrl(), "/Android/server_out/ih_servers_Quillbrook.json");
}

TEST(AppConstUrls, DerivedUrlsFollowTheUpdateUrlAsGiven) {
  // The setting is joined as it stands, so its final slash and the one before "Android" both
  // remain; without a final slash there is just one.
  AppConst::UpdateURL = "http://updates.example:8080/";
  EXPECT_EQ(AppConst::WebUrl(), "http://updates.example:8080//Android/");
  AppConst::UpdateURL = "http://updates.example:8080";
  EXPECT_EQ(AppConst::ServerConfigUrl(), "http://updates.example:8080/Android/server_out/gameconfig.xml");
}

TEST(AppConstTd, AppIdByChannel) {
  // A known channel gives its id, even an empty one, and an unknown channel gives no value. Once
  // the whole table is absent, the answer is an empty string and not a missing value.
  AppConst::TDAppIds = std::map<std::string, std::string>{{"PLATFORM_TEST", "td-1"}, {"EMPTY", ""}};
  EXPECT_EQ(AppConst::GetTDAppId("PLATFORM_TEST"), "td-1");
  EXPECT_EQ(AppConst::GetTDAppId("EMPTY"), "");
  EXPECT_EQ(AppConst::GetTDAppId("OTHER"), std::nullopt);
  AppConst::TDAppIds.reset();
  EXPECT_EQ(AppConst::GetTDAppId("PLATFORM_TEST"), "");
}

TEST(AppConstPlatform, InitPlatformSetsAndroidAndSaysSo) {
  LogCapture log;
  // Starting from Windows makes the change to Android visible.
  ASSERT_EQ(AppConst::Platform, Corvid::PLATFORM_OS_WINDOWS);
  AppConst::initPlatform();
  EXPECT_EQ(AppConst::Platform, Corvid::PLATFORM_OS_ANDROID);
  EXPECT_EQ(log.Count(kiln::LogLevel::Warning, "运行在安卓平台"), 1u) << log.Dump();
}

TEST(AppConstFromScripts, SharedFieldsAreTheSameOnBothSides) {
  ScriptHost host;
  EXPECT_EQ(host.Run("Corvid.AppConst.UpdateURL = 'http://x' return Corvid.AppConst.WebUrl"), "ok:http://x/Android/");
  EXPECT_EQ(AppConst::UpdateURL, "http://x");
  // The other direction: set in C++ and read by the script, where the frame rate of 30 is appended
  // to give "CH30".
  AppConst::Channel = "CH";
  EXPECT_EQ(host.Run("return Corvid.AppConst.Channel .. Corvid.AppConst.GameFrameRate"), "ok:CH30");
  // Assigning to a constant has to come back as an error that says so.
  EXPECT_NE(host.Run("Corvid.AppConst.DebugMode = true").find("read-only"), std::string::npos);
  EXPECT_EQ(host.Run("return Corvid.AppConst.FrameworkRoot"), "ok:" + AppConst::FrameworkRoot());
}

}  // namespace
}  // namespace corvid::test
