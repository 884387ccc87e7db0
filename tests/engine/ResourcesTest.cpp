#include "engine/Resources.h"

#include <gtest/gtest.h>

#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

TEST(Resources, LoadsByPathWithoutExtensionAndCaches) {
  Resources resources(test::Fixture("engine-app") / "Resources");
  TextAsset* hello = resources.LoadText("Texts/Hello");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->text(), "hello resources");
  EXPECT_EQ(hello->name(), "Hello");
  EXPECT_EQ(resources.LoadText("Texts/Hello"), hello);
  ASSERT_NE(resources.LoadText("Config"), nullptr);
  EXPECT_EQ(resources.LoadText("Config")->text(), R"({"k": 1})");
  // Extensions are tried in a fixed order: .txt before .json.
  ASSERT_NE(resources.LoadText("Texts/Both"), nullptr);
  EXPECT_EQ(resources.LoadText("Texts/Both")->text(), "first");
}

TEST(Resources, MissingOrEscapingPathsGiveNull) {
  Resources resources(test::Fixture("engine-app") / "Resources");
  for (const char* path : {"Texts/Nope", "Texts/Hello.txt", "Texts", "", "../Outside", "Texts/../../Outside",
                           "/etc/hostname", "Texts\\..\\..\\Outside"})
    EXPECT_EQ(resources.LoadText(path), nullptr) << path;
  // The package root itself holds Outside.txt, so the rejection above is what kept it out.
  EXPECT_TRUE(std::filesystem::exists(test::Fixture("engine-app") / "Outside.txt"));
  // Without a package there are no resources, whatever the working directory holds.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(test::Fixture("engine-app") / "Resources");
  EXPECT_EQ(Resources({}).LoadText("Config"), nullptr);
  std::filesystem::current_path(cwd);
}

TEST(Resources, UnloadUnusedForgetsOnlyUnheldAssets) {
  Resources resources(test::Fixture("engine-app") / "Resources");
  Handle<TextAsset> held = resources.LoadText("Texts/Hello");
  const int64_t unheldId = resources.LoadText("Config")->instanceId();
  resources.UnloadUnused();
  ASSERT_TRUE(held);
  EXPECT_EQ(resources.LoadText("Texts/Hello"), held.get());
  EXPECT_NE(resources.LoadText("Config")->instanceId(), unheldId) << "an unheld asset is read again";
}

}  // namespace
}  // namespace kiln
