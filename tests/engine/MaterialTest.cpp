/*
 * Tests materials at three levels: a Material used by itself, a MeshRenderer that swaps shared
 * materials for instances, and .mat entries read out of an AssetBundle. The fixture runs an engine
 * on a virtual clock, captures its log, and writes each test bundle as a zip into a temporary
 * directory. A bundle load goes from the zip entry's JSON through shader lookup and texture lookup
 * to one Material object, or to one error naming the entry. Asynchronous loads finish only while
 * the test keeps running engine frames.
 */
#include "engine/Material.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/AssetBundle.h"
#include "engine/AssetBundleRequest.h"
#include "engine/EncodedAsset.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/ShaderLibrary.h"
#include "tests/engine/TestSupport.h"
#include "tests/engine/ZipBundle.h"
#include "tests/support/WaitFor.h"

namespace kiln {
namespace {

using testing::HasSubstr;

class MaterialTest : public ::testing::Test {
 protected:
  // Runs while the engine, the log capture and the directory still exist, because gtest calls it
  // before the fixture is destroyed. Bundles are unloaded through static calls, so tests need not
  // keep the pointers they got from Bundle.
  void TearDown() override {
    AssetBundle::UnloadAllAssetBundles(true);
    AssetBundle::UnloadUnusedAssets();
  }
  // Each call writes a new file, b0.kiln3d, then b1.kiln3d and so on, so no earlier bundle's file
  // is overwritten. The loader's result is passed on as it is, so callers assert that it is not
  // null.
  AssetBundle* Bundle(const std::vector<std::pair<std::string, std::string>>& entries) {
    const auto file = dir / ("b" + std::to_string(made++) + ".kiln3d");
    test::WriteZip(file, entries);
    return AssetBundle::LoadFromFile(file);
  }
  Shader* Colored() { return Shader::Find("Unlit/Transparent Colored"); }

  // Members are destroyed in reverse order, so the engine goes first, while the log capture and
  // the directory are still there.
  test::TempDir dir;
  test::LogCapture logs;
  Engine engine{test::VirtualClock()};
  int made = 0;
};

TEST_F(MaterialTest, PropertiesAreSetReadAndClearedAndInstancesKeepTheirOwn) {
  for (const char* name : {"Unlit/Texture", "Unlit/Color", "Sprites/Default", "Unlit/Transparent Colored", "Standard"})
    EXPECT_NE(Shader::Find(name), nullptr) << name;
  EXPECT_EQ(Shader::Find("Custom/Glow"), nullptr);
  Shader* glow = engine.shaders().Register("Custom/Glow", {{"_GlowColor", Shader::PropertyKind::Color}});
  EXPECT_EQ(Shader::Find("Custom/Glow"), glow);
  EXPECT_EQ(engine.shaders().Register("Custom/Glow"), glow) << "a known name keeps its shader";

  Material felt(Colored(), "Felt");
  EXPECT_TRUE(felt.HasProperty("_Color"));
  EXPECT_TRUE(felt.HasProperty("_MainTex"));
  EXPECT_FALSE(felt.HasProperty("_GlowColor"));
  EXPECT_EQ(felt.color(), (Color{1, 1, 1, 1})) << "declared colours start white";
  // A colour that is neither declared nor set reads as all zeros, transparent black, unlike a
  // declared one.
  EXPECT_EQ(felt.GetColor("_Never"), (Color{0, 0, 0, 0}));
  EXPECT_EQ(felt.mainTexture(), nullptr);

  // On the heap so that the test can destroy it further down while the material still refers to
  // it.
  auto cloth = std::make_unique<EncodedAsset>("cloth", AssetType::Texture, "Assets/cloth.png", "png");
  EncodedAsset wood("wood", AssetType::Texture, "Assets/wood.png", "png");
  felt.SetColor({0.1f, 0.2f, 0.3f, 0.5f});
  felt.SetMainTexture(cloth.get());
  // The shader does not declare "_Rim", so setting it is what makes HasProperty true.
  felt.SetColor("_Rim", {1, 0, 0, 1});
  EXPECT_TRUE(felt.HasProperty("_Rim")) << "set on the material";
  EXPECT_EQ(felt.GetColor("_Color"), (Color{0.1f, 0.2f, 0.3f, 0.5f}));
  EXPECT_EQ(felt.GetTexture("_MainTex"), cloth.get());

  // Copy construction is how an instance is made: it keeps the shader, adds " (Instance)" to the
  // name and copies the values, "_Rim" included. Later writes on either side must not reach the
  // other.
  Material instance(felt);
  EXPECT_EQ(instance.name(), "Felt (Instance)");
  EXPECT_EQ(instance.shader(), Colored());
  instance.SetColor({0, 0, 0, 1});
  instance.SetMainTexture(&wood);
  EXPECT_EQ(felt.color(), (Color{0.1f, 0.2f, 0.3f, 0.5f})) << "the original keeps its values";
  EXPECT_EQ(felt.mainTexture(), cloth.get());
  EXPECT_EQ(instance.GetColor("_Rim"), (Color{1, 0, 0, 1})) << "an instance starts with every value";

  // Setting null removes the texture but not the property, since HasProperty also counts what the
  // shader declares.
  felt.SetTexture("_MainTex", nullptr);
  EXPECT_EQ(felt.mainTexture(), nullptr);
  EXPECT_TRUE(felt.HasProperty("_MainTex")) << "still declared by the shader";
  // The material does not keep the texture alive. After the reset the lookup must give null and
  // not a dangling pointer.
  felt.SetTexture("_Detail", cloth.get());
  cloth.reset();
  EXPECT_EQ(felt.GetTexture("_Detail"), nullptr) << "a destroyed texture reads as none";
}

TEST_F(MaterialTest, RenderersMakeTheirOwnInstancesOnFirstAccess) {
  Material felt(Colored(), "Felt"), chrome(Shader::Find("Standard"), "Chrome");
  auto* renderer = Node::Create("Table")->AddComponent<MeshRenderer>();
  // With no slots filled, the accessors give null and an empty list; nothing is instanced.
  EXPECT_EQ(renderer->material(), nullptr);
  EXPECT_TRUE(renderer->materials().empty());
  renderer->SetSharedMaterials({&felt, &chrome});
  EXPECT_EQ(renderer->sharedMaterial(), &felt);

  // This first access replaces both slots with instances, so from here on the shared accessors
  // return the instances too.
  const auto own = renderer->materials();
  ASSERT_EQ(own.size(), 2u);
  EXPECT_NE(own[0], &felt);
  EXPECT_NE(own[1], &chrome);
  EXPECT_EQ(own[0]->name(), "Felt (Instance)");
  // Compares pointers: a second access must return the same objects, not instances of the
  // instances.
  EXPECT_EQ(renderer->materials(), own) << "instanced once";
  EXPECT_EQ(renderer->sharedMaterials(), own) << "the instances are in the slots now";
  EXPECT_EQ(renderer->material(), own[0]);
  own[0]->SetColor({1, 0, 0, 1});
  EXPECT_EQ(felt.color(), (Color{1, 1, 1, 1})) << "the shared material is untouched";

  // Another renderer with the same shared material gets instances of its own.
  auto* other = Node::Create("Chair")->AddComponent<MeshRenderer>();
  other->SetSharedMaterial(&felt);
  EXPECT_NE(other->material(), own[0]);
  EXPECT_NE(other->material(), &felt);

  // Assigning puts the given material itself into slot 0, so the slot counts as shared again and
  // the next material() call makes a new instance of it.
  renderer->SetMaterial(&chrome);
  EXPECT_EQ(renderer->sharedMaterials()[0], &chrome);
  EXPECT_NE(renderer->material(), &chrome);
}

TEST_F(MaterialTest, MaterialEntriesOfABundleLoadAsMaterials) {
  // Felt.mat names its texture by the path of another entry in the same bundle. "_Color" has three
  // numbers and "_Rim" four, which covers both accepted lengths: [0.25, 0.5, 1] gets alpha 1,
  // while "_Rim" keeps its 0.5.
  AssetBundle* bundle = Bundle({
      {"Assets/Mat/Felt.mat", R"({"shader": "Unlit/Transparent Colored", "colors": {"_Color": [0.25, 0.5, 1],
          "_Rim": [1, 0, 0, 0.5]}, "textures": {"_MainTex": "Assets/Tex/felt.png"}})"},
      {"Assets/Tex/felt.png", "\x89PNG\r\n\x1a\n"},
      {"Assets/Mat/Plain.mat", R"({"shader": "Unlit/Color"})"},
  });
  ASSERT_NE(bundle, nullptr) << logs.Dump();
  auto* felt = dynamic_cast<Material*>(bundle->LoadAsset("Assets/Mat/Felt.mat", AssetType::Material));
  ASSERT_NE(felt, nullptr) << logs.Dump();
  EXPECT_EQ(felt->name(), "Felt");
  EXPECT_EQ(felt->shader(), Colored());
  EXPECT_EQ(felt->color(), (Color{0.25f, 0.5f, 1, 1})) << "three numbers are opaque";
  EXPECT_EQ(felt->GetColor("_Rim"), (Color{1, 0, 0, 0.5f}));
  // Pointer equality shows that the material's texture and a direct load of that path share one
  // object.
  EXPECT_EQ(felt->mainTexture(), bundle->LoadAsset("Assets/Tex/felt.png", AssetType::Texture))
      << "the bundle's own texture object";
  EXPECT_EQ(bundle->LoadAsset("Felt"), felt) << "loaded once, by any of its names";

  // The request completes through engine frames, so the wait condition itself has to run them.
  auto request = bundle->LoadAssetAsync("Assets/Mat/Plain.mat");
  ASSERT_TRUE(corvid::test::WaitFor([&] {
    engine.RunFrame();
    return request->isDone();
  }));
  auto* plain = request->asset<Material>();
  ASSERT_NE(plain, nullptr) << request->error();
  EXPECT_EQ(plain->shader(), Shader::Find("Unlit/Color"));
  EXPECT_EQ(logs.Count(LogLevel::Error, ""), 0u) << logs.Dump();
}

TEST_F(MaterialTest, AMalformedMaterialIsOneErrorAndNoObject) {
  // Each pair is a material's text and a fragment its error must contain. The last two fail inside
  // the texture lookup, one on a path with no entry and one on the material's own path, so only
  // the prefix naming the property is checked.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"shader": )", "malformed JSON at line 1"},
      {R"(["Unlit/Color"])", "the material must be an object"},
      {R"({"colors": {}})", "\"shader\" must be given as a string"},
      {R"({"shader": "Unlit/Nothing"})", "no shader 'Unlit/Nothing'"},
      {R"({"shader": "Unlit/Color", "glow": 1})", "unknown member 'glow'"},
      {R"({"shader": "Unlit/Color", "shader": "Standard"})", "member 'shader' given twice"},
      {R"({"shader": "Unlit/Color", "colors": {"_Color": [1, 0]}})", "colour '_Color' must be an array"},
      {R"({"shader": "Unlit/Color", "colors": {"_Color": [1, 0, "red"]}})", "colour '_Color' must hold numbers"},
      {R"({"shader": "Unlit/Color", "colors": [1, 1, 1]})", "\"colors\" must be an object"},
      {R"({"shader": "Unlit/Texture", "textures": {"_MainTex": 7}})", "texture '_MainTex' must be an asset path"},
      {R"({"shader": "Unlit/Texture", "textures": {"_MainTex": "Assets/Tex/none.png"}})",
       "texture '_MainTex': "},
      {R"({"shader": "Unlit/Texture", "textures": {"_MainTex": "Assets/Mat/Bad.mat"}})", "texture '_MainTex': "},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    AssetBundle* bundle = Bundle({{"Assets/Mat/Bad.mat", text}});
    ASSERT_NE(bundle, nullptr);
    // Cleared after the bundle is opened, so that the count below covers the asset load alone.
    logs.Clear();
    EXPECT_EQ(bundle->LoadAsset("Assets/Mat/Bad.mat"), nullptr);
    const auto messages = logs.messages();
    // Exactly one message, even where a texture lookup failed underneath: the inner failure must
    // be folded into the material's error, not logged as well.
    ASSERT_EQ(messages.size(), 1u) << logs.Dump();
    EXPECT_EQ(messages[0].level, LogLevel::Error);
    EXPECT_THAT(messages[0].text, HasSubstr("material 'Assets/Mat/Bad.mat': "));
    EXPECT_THAT(messages[0].text, HasSubstr(reason));

    // Asked for again, it is read again and refused again; a request reports it and logs nothing.
    logs.Clear();
    auto request = bundle->LoadAssetAsync("Assets/Mat/Bad.mat");
    ASSERT_TRUE(corvid::test::WaitFor([&] {
      engine.RunFrame();
      return request->isDone();
    }));
    EXPECT_EQ(request->asset(), nullptr);
    EXPECT_THAT(request->error(), HasSubstr(reason));
    EXPECT_EQ(logs.Count(""), 0u) << logs.Dump();
    // Every round uses the same entry path, so the round's bundle goes before the next one is
    // opened.
    bundle->Unload(true);
  }
}

}  // namespace
}  // namespace kiln
