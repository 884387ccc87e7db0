/*
 * Writes integers, floats and strings to stores on temporary files and reads them back, both
 * through the same object and after reopening. A value keeps the kind it was written with, and
 * reading it as another kind gives the caller's default. Writes reach the file at once, so a
 * second store on the same path sees them while the first is still open.
 */
#include "engine/SettingsStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

using test::TempDir;

TEST(SettingsStore, EveryWriteSurvivesReopening) {
  TempDir dir;
  // The nested folder does not exist yet, so opening the store has to create it.
  const auto file = dir / "nested" / "settings.sqlite";
  {
    SettingsStore store(file);
    store.SetInt("coins", 42);
    store.SetFloat("volume", 0.25f);
    // Quotes and statement text have to come back unchanged, as plain data.
    store.SetString("name", "play'er\"; DROP TABLE settings;--");
    // The length is given explicitly because a string made from the literal alone would end at the
    // zero byte.
    store.SetString("binary", std::string("a\0b", 3));
    store.SetInt("coins", 43);  // overwrite
    store.SetInt("gone", 1);
    store.DeleteKey("gone");
    // No Save and no close: the writes are on disk already, which a second connection sees.
    SettingsStore second(file);
    EXPECT_EQ(second.GetInt("coins"), 43);
  }
  SettingsStore store(file);
  EXPECT_EQ(store.GetInt("coins"), 43);
  EXPECT_FLOAT_EQ(store.GetFloat("volume"), 0.25f);
  EXPECT_EQ(store.GetString("name"), "play'er\"; DROP TABLE settings;--");
  EXPECT_EQ(store.GetString("binary"), std::string("a\0b", 3));
  EXPECT_FALSE(store.HasKey("gone"));
  EXPECT_TRUE(store.HasKey("coins"));
}

TEST(SettingsStore, ReadingAnotherKindGivesTheDefault) {
  TempDir dir;
  SettingsStore store(dir / "s.sqlite");
  store.SetString("text", "12");
  store.SetInt("number", 12);
  store.SetFloat("real", 1.5f);
  // Nothing is converted between kinds: the string "12" is not parsed, and below the integer 12 is
  // not widened to a float.
  EXPECT_EQ(store.GetInt("text", -1), -1);
  EXPECT_FLOAT_EQ(store.GetFloat("number", -1), -1);
  EXPECT_EQ(store.GetString("number", "none"), "none");
  EXPECT_EQ(store.GetInt("real", 7), 7);
  EXPECT_EQ(store.GetInt("missing", 5), 5);
  EXPECT_EQ(store.GetString("missing", "d"), "d");
  // Changing a key's kind replaces the value.
  store.SetInt("text", 3);
  EXPECT_EQ(store.GetInt("text"), 3);
  // The string "12" is gone and not merely hidden by the integer.
  EXPECT_EQ(store.GetString("text", "old"), "old");
}

TEST(SettingsStore, DeleteAllEmptiesTheFile) {
  TempDir dir;
  {
    SettingsStore store(dir / "s.sqlite");
    store.SetInt("a", 1);
    store.SetString("b", "x");
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("a"));
    // The store stays usable after DeleteAll, and later writes persist.
    store.SetInt("c", 2);
  }
  SettingsStore store(dir / "s.sqlite");
  EXPECT_FALSE(store.HasKey("a"));
  EXPECT_FALSE(store.HasKey("b"));
  EXPECT_EQ(store.GetInt("c"), 2);
}

TEST(SettingsStore, UnusableFileIsOneClearError) {
  TempDir dir;
  // Filled with the letter x, the file has no database header and cannot be opened as one.
  test::WriteFile(dir / "corrupt.sqlite", std::string(4096, 'x'));
  std::filesystem::create_directories(dir / "a-directory");
  for (const auto& file : {dir / "corrupt.sqlite", dir / "a-directory"}) {
    try {
      SettingsStore store(file);
      FAIL() << "opened " << file;
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_THAT(what, testing::StartsWith("settings store " + file.generic_string() + ": "));
      EXPECT_EQ(what.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kiln
