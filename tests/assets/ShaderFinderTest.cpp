#include "assets/ShaderFinder.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/ShaderLibrary.h"
#include "engine/SpriteRenderer.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// Materials as they come out of a bundle built elsewhere: their shaders carry the app's names but are not
// the app's objects (they come from another library), and one shader is unknown to the app.
class ShaderFinderTest : public ::testing::Test {
 protected:
  kiln::Material* Foreign(const std::string& shader) {
    kiln::Shader* found = elsewhere.Find(shader);
    if (!found) found = elsewhere.Register(shader);
    materials.push_back(std::make_unique<kiln::Material>(found, shader));
    return materials.back().get();
  }
  kiln::Shader* App(const std::string& shader) { return host.engine.shaders().Find(shader); }
  template <class R = kiln::MeshRenderer>
  R* Drawn(kiln::Node* node, const std::vector<kiln::Material*>& list) {
    auto* renderer = node->AddComponent<R>();
    renderer->SetSharedMaterials(list);
    return renderer;
  }
  // As a scene or a node template adds it: by its registered name.
  static void AddFinder(kiln::Node& node) {
    const kiln::ComponentType* type = kiln::ComponentRegistry::Instance().Find("ShaderFinder");
    ASSERT_NE(type, nullptr);
    ASSERT_TRUE(type->create);
    node.AddComponent(type->create());
  }

  LogCapture log;
  ScriptHost host;
  kiln::ShaderLibrary elsewhere;
  std::vector<std::unique_ptr<kiln::Material>> materials;
};

TEST_F(ShaderFinderTest, EveryMaterialBelowTheNodeTakesTheAppsShaderOfItsName) {
  // Tableau (mesh: Standard)
  //   Cards (sprite: Sprites/Default)
  //   Hidden, inactive (mesh: Unlit/Texture, nothing, Custom/Felt)
  //     Deep (mesh: UI/Default)
  // Outside (mesh: Standard), beside the tableau
  kiln::Node* tableau = kiln::Node::Create("Tableau");
  kiln::Material* standard = Foreign("Standard");
  Drawn(tableau, {standard});
  kiln::Material* sprite = Foreign("Sprites/Default");
  Drawn<kiln::SpriteRenderer>(kiln::Node::Create("Cards", tableau), {sprite});
  kiln::Node* hidden = kiln::Node::Create("Hidden", tableau);
  hidden->SetActive(false);
  kiln::Material* unlit = Foreign("Unlit/Texture");
  kiln::Material* felt = Foreign("Custom/Felt");
  Drawn(hidden, {unlit, nullptr, felt});
  kiln::Material* deep = Foreign("UI/Default");
  Drawn(kiln::Node::Create("Deep", hidden), {deep});
  kiln::Material* outside = Foreign("Standard");
  Drawn(kiln::Node::Create("Outside"), {outside});
  ASSERT_NE(standard->shader(), App("Standard"));

  AddFinder(*tableau);

  for (auto [material, name] : {std::pair{standard, "Standard"}, {sprite, "Sprites/Default"},
                                {unlit, "Unlit/Texture"}, {deep, "UI/Default"}}) {
    ASSERT_NE(App(name), nullptr) << name;
    EXPECT_EQ(material->shader(), App(name)) << name;
  }
  EXPECT_EQ(felt->shader(), elsewhere.Find("Custom/Felt")) << "a shader the app does not know stays";
  EXPECT_EQ(outside->shader(), elsewhere.Find("Standard")) << "only the finder's own node and those below it";
  EXPECT_FALSE(log.Contains(kiln::LogLevel::Error, "")) << log.Dump();
}

}  // namespace
}  // namespace corvid::test
