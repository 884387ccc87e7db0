/*
 * Feeds small XML documents to GameConfig::Apply and GameConfig::SelfUrls and checks the static
 * settings, return values and exceptions that result. Config() wraps child elements in the root
 * element, so most cases spell out only the elements they are about. Settings outlive a call, so
 * within one case a later Apply works on what the earlier ones left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/AppConst.h"
#include "base/Debug.h"
#include "base/ProcessState.h"
#include "script/LuaConst.h"
#include "services/LogManager.h"
#include "strata/Logger.h"
#include "update/GameConfig.h"
#include "engine/Engine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

using Corvid::AppConst;
using Corvid::GameConfig;
using Corvid::Language;
using testing::HasSubstr;

std::string Config(const std::string& children) { return "<GameConfig>" + children + "</GameConfig>"; }

// The settings a configuration sets are the process's; with no engine here to shut down, each case puts
// them back itself, as an engine's shutdown would.
class GameConfigTest : public ::testing::Test {
 protected:
  void TearDown() override { Corvid::ProcessState::ResetAll(); }
};

TEST_F(GameConfigTest, EveryElementSetsItsSettings) {
  // The last two elements have no expectation of their own: the case needs only that Apply does
  // not throw on them.
  GameConfig::Apply(Config(R"(
    <ZServer ip="10.0.0.5" port="9300"/>
    <HttpUrl url="http://api.example.test/?a=1&amp;b=2"/>
    <LogUrl url="http://log.example.test" IsOpenWriteLog="true" IsOpenUploadLog="True"/>
    <LogEnable enable="false"/>
    <Language>English</Language>
    <TDAppId><Item Channel="A" AppId="1"/><Item Channel="" AppId="skipped"/><Item Channel="B" AppId="2"/></TDAppId>
    <TDEnable IsTDEnable="true"/>
    <APKUpdateUrl><Item Channel="A"/></APKUpdateUrl>
    <Unknown anything="at all"/>)"));
  EXPECT_EQ(AppConst::ZSocketAddress, "10.0.0.5");
  EXPECT_EQ(AppConst::ZSocketPort, 9300);
  EXPECT_EQ(AppConst::HTTP_URL, "http://api.example.test/?a=1&b=2") << "entities are decoded";
  EXPECT_EQ(LogManager::LOG_URL, "http://log.example.test");
  EXPECT_TRUE(LogManager::IsOpenWriteLog);
  EXPECT_FALSE(LogManager::IsOpenUploadLog) << "only the exact lower-case word is true";
  // One LogEnable element drives three switches: the logger's, Debug's and the Lua flag.
  EXPECT_FALSE(Strata::Logger::Loggable);
  EXPECT_FALSE(Debug::EnableLog);
  EXPECT_FALSE(Corvid::LuaConst::useLog);
  EXPECT_EQ(AppConst::Language, Language::English);
  // The Item with an empty Channel is left out, so three items give two entries.
  EXPECT_EQ(*AppConst::TDAppIds, (std::map<std::string, std::string>{{"A", "1"}, {"B", "2"}}));
  EXPECT_TRUE(AppConst::IsTDEnable);
}

// The log manager is made before its switches are set, so its first file opens with writing on.
TEST_F(GameConfigTest, TheLogElementMakesTheLogManagerFirst) {
  // The order of declarations matters: the engine is destroyed first, then its data folder is
  // removed, and the capture goes last, so it still listens while the engine shuts down.
  LogCapture log;
  TempDir data;
  kiln::EngineOptions options = VirtualClock();
  options.persistentData = data.path();
  kiln::Engine engine(options);
  GameConfig::Apply(Config(R"(<LogUrl url="http://log.example.test" IsOpenWriteLog="false" IsOpenUploadLog="true"/>)"));
  LogManager* manager = LogManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(std::filesystem::exists(manager->logFilePath)) << manager->logFilePath;
  EXPECT_FALSE(LogManager::IsOpenWriteLog);
  EXPECT_EQ(LogManager::LOG_URL, "http://log.example.test");
}

// The later element wins; an empty language keeps the setting; a number names a language too.
TEST_F(GameConfigTest, LaterElementsWinAndEmptyLanguageKeepsTheSetting) {
  // Set beforehand so that an empty element that changed or reset the language would show.
  AppConst::Language = Language::French;
  GameConfig::Apply(Config(R"(<Language></Language>
    <TDAppId><Item Channel="A" AppId="1"/><Item Channel="B" AppId="2"/></TDAppId>
    <TDAppId><Item Channel="C" AppId="3"/></TDAppId>
    <HttpUrl url="first"/><HttpUrl/>)"));
  EXPECT_EQ(AppConst::Language, Language::French);
  // The second TDAppId replaces the whole map instead of adding to it: A and B are gone and only C
  // remains.
  EXPECT_EQ(*AppConst::TDAppIds, (std::map<std::string, std::string>{{"C", "3"}}));
  EXPECT_EQ(AppConst::HTTP_URL, "") << "a missing url stores an empty value";
  AppConst::TDAppIds.reset();
  GameConfig::Apply(Config("<Language>14</Language><TDAppId/>"));
  EXPECT_EQ(AppConst::Language, Language::English);
  ASSERT_TRUE(AppConst::TDAppIds.has_value()) << "the map is made again when it was cleared";
  EXPECT_TRUE(AppConst::TDAppIds->empty());
  GameConfig::Apply("<Root/>");  // no children: nothing to do
}

// What cannot be applied stops the walk with a message; what came before stays applied.
TEST_F(GameConfigTest, FailuresNameTheFaultAndKeepEarlierSettings) {
  // Each xml must throw a runtime_error whose text contains the message. The port "93x" shows that
  // leading digits are not enough, "english" that language names are case-sensitive, and the
  // TDAppId row that the names of its children do not matter: a and b both count as entries for
  // channel A.
  const struct {
    std::string xml;
    std::string message;
  } cases[] = {
      {"<GameConfig><ZServer ip='1.2.3.4'", "gameconfig.xml"},
      {"", "gameconfig.xml"},
      {Config(R"(<ZServer ip="9.9.9.9" port="93x"/>)"), "\"port\" is not an integer"},
      {Config(R"(<ZServer ip="9.9.9.9"/>)"), "\"port\" is missing"},
      {Config(R"(<LogUrl url="x" IsOpenUploadLog="true"/>)"), "\"IsOpenWriteLog\" is missing"},
      {Config(R"(<LogEnable/>)"), "\"enable\" is missing"},
      {Config(R"(<TDEnable/>)"), "\"IsTDEnable\" is missing"},
      {Config(R"(<Language>english</Language>)"), "names no language"},
      {Config(R"(<Language>999</Language>)"), "names no language"},
      {Config(R"(<TDAppId><a Channel="A" AppId="1"/><b Channel="A" AppId="2"/></TDAppId>)"), "listed twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    try {
      GameConfig::Apply(c.xml);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  // The third and fourth rows both store this address before they fail on the port. No later row
  // has a ZServer and nothing is reset between rows, so it is still there.
  EXPECT_EQ(AppConst::ZSocketAddress, "9.9.9.9") << "the address before the bad port stays";
}

TEST_F(GameConfigTest, SelfUrlsInDocumentOrder) {
  // The Other element has a url as well but is passed over.
  EXPECT_EQ(GameConfig::SelfUrls(R"(<config><Other url="x"/><SelfUrl url="http://a"/><SelfUrl url="http://b"/></config>)"),
            (std::vector<std::string>{"http://a", "http://b"}));
  EXPECT_TRUE(GameConfig::SelfUrls("<config/>").empty());
  // An unclosed root throws instead of giving an empty list, so broken XML can be told from a
  // document without entries.
  EXPECT_THROW(GameConfig::SelfUrls("<config>"), std::runtime_error);
}

}  // namespace
}  // namespace corvid::test
