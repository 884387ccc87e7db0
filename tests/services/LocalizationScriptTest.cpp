/*
 * Runs Lua snippets against LocalizationManager to check what scripts see of it: lookups, string
 * building, faults raised as script errors, and the shared instance. SetUp loads two tables and
 * keeps the instance in the Lua global l10n, which the later snippets rely on. Run turns each
 * outcome into one string, "ok:" with the result or "error:" with the message, so the checks are
 * plain text comparisons.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Node.h"
#include "script/LuaManager.h"
#include "services/LocalizationManager.h"
#include "tests/script/ScriptedContent.h"

namespace corvid::test {
namespace {

// Scripts on a packed app: opening strings in the package's resources, a client table in a bundle.
class LocalizationScript : public ScriptedContent {
 protected:
  void SetUp() override {
    WriteFile(dir / "project/Assets/Config/strings.json", R"({"gold": "Gold:", "hello": "Hello {0}, {1:N0} gold"})");
    Open();
    WriteFile(dir / "app/Resources/Localization/ChineseSimplified/OpeningString.json", R"({"确定": "OK", "tip": "{0}%"})");
    // A fatal failure inside StartScripts returns only from that function. The wrapper makes SetUp
    // stop too, before it runs code in a script state that never started.
    ASSERT_NO_FATAL_FAILURE(StartScripts());
    // l10n is assigned without "local", so it outlives this chunk. The Lua asserts turn a failed
    // load into an error result; a chunk that returns nothing gives "ok:nil".
    ASSERT_EQ(Run(R"(
      l10n = LocalizationManager.Instance
      assert(l10n:LoadOpeningString('Localization/ChineseSimplified/OpeningString'))
      assert(l10n:LoadClientStringTable('Assets/Config/strings.json')))"),
              "ok:nil")
        << log.Dump();
  }
};

TEST_F(LocalizationScript, ScriptsLookUpAndBuildStrings) {
  struct Case {
    const char* code;
    const char* result;
  };
  // No server table is loaded here, so its lookup is empty. The width in '{1,6}' pads "True" with
  // two spaces, and a nil argument adds nothing. New() makes a manager apart from the shared one,
  // so it knows no "gold".
  const Case cases[] = {
      {"return l10n:GetOpeningStr('确定')", "ok:OK"},
      {"return l10n:GetString('gold')", "ok:Gold:"},
      {"return l10n:GetString('nope') == ''", "ok:true"},
      {"return l10n:GetServerString('gold') == ''", "ok:true"},
      {"return l10n:ClientStrAppend('gold', 12, 'x')", "ok:Gold:12x"},
      {"return l10n:ClientStrAppendFormat('hello', 'Ann', 1234567)", "ok:Hello Ann, 1,234,567 gold"},
      {"return l10n:FormatOpeningStr('tip', 12.5)", "ok:12.5%"},
      {"return l10n:ClientExcAppendFormat('{0}/{1,6}', 1, true)", "ok:1/  True"},
      {"return l10n:ClientExcAppend('a', 0.25, 'b')", "ok:a0.25b"},
      {"return l10n:Append('a', 1.5, nil, false)", "ok:a1.5False"},
      {"return l10n:Require() == ''", "ok:true"},
      {"return l10n:Require('x', 2)", "ok:x2"},
      {"return l10n:LoadServerStringTable('Assets/Config/missing.json')", "ok:false"},
      {"return LocalizationManager.New():GetString('gold') == ''", "ok:true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.result) << c.code;
}

TEST_F(LocalizationScript, FaultsAreScriptErrors) {
  struct Case {
    const char* code;
    const char* message;
  };
  // The last row calls with a dot instead of a colon, so 'a' lands where the manager is expected
  // and the binding must notice it.
  const Case cases[] = {
      {"return l10n:ClientExcAppendFormat('{1}', 'a')", "placeholder {1} has no argument (1 argument given)"},
      {"return l10n:ClientExcAppendFormat('{x}')", "argument number is expected"},
      {"return l10n:FormatOpeningStr('tip')", "placeholder {0} has no argument"},
      {"return l10n:Append('a', {})", "string, number or boolean expected, got table"},
      {"return l10n:ClientStrAppend()", "string expected"},
      {"return l10n.Append('a')", "LocalizationManager expected, got string"},
  };
  for (const Case& c : cases) {
    const std::string result = Run(c.code);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(result.rfind("error:", 0), 0u) << c.code << " -> " << result;
    EXPECT_NE(result.find(c.message), std::string::npos) << c.code << " -> " << result;
  }
  EXPECT_EQ(Run("return l10n:Require('still', 'fine')"), "ok:stillfine") << "a fault leaves the manager usable";
}

// The instance is shared: scripts, the base class and C++ see one object, and SetNull makes a new one
// while a script that held the old one can still use it.
TEST_F(LocalizationScript, TheSingletonIsSharedAndSetNullStartsAFreshOne) {
  // The name of the base class table contains '<' and '>', which no Lua identifier can, so scripts
  // reach it through _G.
  const auto base = std::string("_G['Singleton1<LocalizationManager>']");
  EXPECT_EQ(Run("return " + base + ".Instance == l10n and LocalizationManager.Instance == l10n"), "ok:true");
  EXPECT_EQ(Corvid::Singleton1<Corvid::LocalizationManager>::Instance().GetString("gold"), "Gold:");
  ASSERT_EQ(Run(base + ".SetNull()"), "ok:nil");
  // The instance is fetched anew after SetNull, and the empty lookup shows that it is a different
  // object without tables.
  EXPECT_EQ(Corvid::Singleton1<Corvid::LocalizationManager>::Instance().GetString("gold"), "");
  EXPECT_EQ(Run("return LocalizationManager.Instance ~= l10n and LocalizationManager.Instance:GetString('gold') == ''"),
            "ok:true");
  // The old manager lives on through the script's global, with its strings intact.
  EXPECT_EQ(Run("return l10n:GetString('gold')"), "ok:Gold:");
  EXPECT_EQ(Run("LocalizationManager.SetNull() return LocalizationManager.Instance:GetOpeningStr('确定') == ''"), "ok:true");
}

}  // namespace
}  // namespace corvid::test
