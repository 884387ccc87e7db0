/*
 * Checks which modules scripts can require, and that print reaches the log. Each module in the
 * table is loaded in a fresh host and tried with a small Lua expression. The tests after it cover
 * the refusals: unknown names raise an error that names the module, and a file on disk is not
 * loaded even when package.cpath points at it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

struct ModuleCase {
  const char* module;
  const char* probe;  // evaluated with the module as `m`; must return true
};
// Googletest finds this overload by argument type and prints the module name for a case instead of
// its raw bytes.
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.module; }

class NativeModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(NativeModule, ResolvesWithRequireAndWorks) {
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  const ModuleCase& c = GetParam();
  // The probe is pasted behind "return", so it has to be one expression, and a result that is
  // merely truthy does not pass: the text must be "ok:true".
  EXPECT_EQ(host.Run(std::string("local m = require('") + c.module + "') return " + c.probe), "ok:true");
}

INSTANTIATE_TEST_SUITE_P(
    Modules, NativeModule,
    ::testing::Values(ModuleCase{"cjson", "m.encode({1, 2}) == '[1,2]' and m.decode('{\"a\":3}').a == 3"},
                      ModuleCase{"cjson.safe", "m.decode('{broken') == nil"},
                      ModuleCase{"socket.core", "type(m.gettime) == 'function'"},
                      ModuleCase{"socket", "type(m.tcp) == 'function'"},
                      ModuleCase{"ltn12", "type(m.pump) == 'table'"},
                      ModuleCase{"lpeg", "m.match(m.C(m.R('az')^1), 'abc1') == 'abc'"},
                      ModuleCase{"bit", "m.band(0xff, 0x0f) == 15 and m == bit"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "cjson.safe" becomes
      // "cjson_safe".
      std::string name = info.param.module;
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

TEST(NativeModules, UnknownModulesRaise) {
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  for (const char* module : {"no_such_module", "pb", "sproto.core", "protobuf.c"}) {
    SCOPED_TRACE(module);
    const std::string result = host.Run(std::string("return require('") + module + "')");
    EXPECT_EQ(result.rfind("error:", 0), 0u) << result;
    EXPECT_NE(result.find(module), std::string::npos) << result;
  }
}

// The file exists but holds plain text, so an attempt to load it would fail with Lua's "error
// loading module" message.
void WriteBytes(const std::filesystem::path& file) { std::ofstream(file) << "not a library"; }

// Even a script that points package.cpath at a library file cannot make the runtime load it.
TEST(NativeModules, NoNativeLibraryIsLoadedFromDisk) {
  TempDir dir;
  WriteBytes(dir.path() / "evil.so");
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  EXPECT_EQ(host.Run("return package.cpath"), "ok:");
  EXPECT_EQ(host.Run("return package.path"), "ok:");
  const std::string result = host.Run("package.cpath = '" + dir.path().string() + "/?.so' return require('evil')");
  EXPECT_EQ(result.rfind("error:", 0), 0u) << result;
  // Without that message, the error means the module was not found, not that the file was opened
  // and rejected.
  EXPECT_EQ(result.find("loading module"), std::string::npos) << result;
  // loadlib could open a library without going through require, so it must be absent too.
  EXPECT_EQ(host.Run("return package.loadlib"), "ok:nil");
}

// print is the scripts' log line: arguments by their text forms, tab-joined; a failing __tostring is the
// script's error and the host goes on.
TEST(ScriptPrint, WritesOneLogLineAndRaisesOnlyForItsCaller) {
  LogCapture log;
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  EXPECT_EQ(host.Run("print('a', 1, nil, true)"), "ok:nil");
  // The bracket ties the match to the end of the log prefix, so nothing may stand before the first
  // argument.
  EXPECT_EQ(log.Count(kiln::LogLevel::Info, "]a\t1\tnil\ttrue"), 1u) << log.Dump();
  const std::string failed = host.Run("print(setmetatable({}, {__tostring = function() error('no text') end}))");
  EXPECT_EQ(failed.rfind("error:", 0), 0u) << failed;
  EXPECT_NE(failed.find("no text"), std::string::npos) << failed;
  EXPECT_EQ(host.Run("print() return 7"), "ok:7");
}

}  // namespace
}  // namespace corvid::test
