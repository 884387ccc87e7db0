/*
 * Builds nodes from JSON component descriptions and checks the values that arrive on the
 * components. The fixture writes a small zip bundle with a material, an image and a sound, so
 * asset fields have real paths to resolve against; Build wraps a component list in a node
 * template, parses it and builds it in a new scene. One test holds the built node and its
 * Instantiate copy to the same expectations, and the other feeds in values that cannot be found or
 * converted and expects an exception. Loaded bundles are released through static calls, so
 * teardown must clear them between tests.
 */
#include "engine/SceneComponents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Animation.h"
#include "engine/Animator.h"
#include "engine/AssetBundle.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/NodeCopy.h"
#include "engine/Rigidbody.h"
#include "engine/SceneFile.h"
#include "engine/SphereCollider.h"
#include "engine/SpriteRenderer.h"
#include "tests/engine/TestSupport.h"
#include "tests/engine/ZipBundle.h"
#include "tests/support/AudioFiles.h"

namespace kiln {
namespace {

using testing::HasSubstr;

class SceneComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Templates name component types by string, such as "kiln.Camera", so the types have to be
    // registered before Build runs.
    RegisterSceneComponents();
    const auto file = dir / "table.kiln3d";
    // The image entry is just the three letters "png", which is enough because the tests compare
    // the sprite by identity and do not look at pixels. The sound is real audio of 0.25 s, since
    // its length is read back later.
    test::WriteZip(file, {{"Assets/Mat/Felt.mat", R"({"shader": "Unlit/Texture"})"}, {"Assets/UI/chip.png", "png"},
                          {"Assets/Audio/deal.wav", corvid::test::MakeAudio(corvid::test::AudioFormat::Wav, 0.25)}});
    bundle = AssetBundle::LoadFromFile(file);
    // A fatal failure in SetUp makes the framework skip the test body, so tests may use the bundle
    // without a null check.
    ASSERT_NE(bundle, nullptr);
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the engine and the bundle's file still
    // exist while the assets are unloaded.
    AssetBundle::UnloadAllAssetBundles(true);
    AssetBundle::UnloadUnusedAssets();
  }
  // Takes the inside of a JSON array: one component object, or several separated by commas. Parse
  // and build errors leave as exceptions, which the refusal test relies on. The scene made here
  // belongs to the engine, so the returned node must not be used after the engine is gone.
  Node* Build(const std::string& components) {
    const auto description =
        ParseNodeTemplate(R"({"name": "Table", "components": [)" + components + "]}", "Table.prefab");
    return BuildNode(description, engine.CreateScene("Table"), nullptr);
  }

  // Members are destroyed in reverse order, so the engine goes first and the directory holding the
  // bundle last.
  test::TempDir dir;
  test::LogCapture logs;
  Engine engine{test::VirtualClock()};
  AssetBundle* bundle = nullptr;
};

// Each piece is checked on the built node and on its copy: the file's values reach both.
TEST_F(SceneComponentsTest, FieldsFromAFileTravelThroughANodeCopy) {
  // Vectors, rectangles and colours are written as comma-separated text, and materials are
  // separated by semicolons. A clip is name, length and an optional mode: "Open:0.5,Spin:2:loop"
  // gives Open at 0.5 and a looping Spin at 2.
  Node* built = Build(R"(
    {"type": "kiln.Camera", "fields": {"orthographic": true, "orthographicSize": 4, "fieldOfView": 40,
      "nearClipPlane": 0.5, "farClipPlane": 90, "depth": 2, "cullingMask": 24, "rect": "0.5, 0, 0.5, 1"}},
    {"type": "kiln.BoxCollider", "fields": {"center": "0,1,0", "size": "2,0.5,3", "isTrigger": true}},
    {"type": "kiln.SphereCollider", "fields": {"radius": 1.5, "enabled": false}},
    {"type": "kiln.Rigidbody", "fields": {"mass": 3, "drag": 0.5, "useGravity": false, "isKinematic": true,
      "constraints": 112, "velocity": "1,2,3"}},
    {"type": "kiln.MeshRenderer", "fields": {"materials": "Assets/Mat/Felt.mat;Unlit/Color"}},
    {"type": "kiln.SpriteRenderer", "fields": {"sprite": "Assets/UI/chip.png", "color": "1,0,0", "flipX": true}},
    {"type": "kiln.Animation", "fields": {"clips": "Open:0.5,Spin:2:loop", "clip": "Open",
      "playAutomatically": false}},
    {"type": "kiln.Animator", "fields": {"clips": "Deal:0.5,Deal:1", "speed": 2}},
    {"type": "kiln.AudioSource", "fields": {"clip": "Assets/Audio/deal.wav", "volume": 0.5, "pitch": 1.5,
      "loop": true, "playOnAwake": false}})");
  ASSERT_NE(built, nullptr);
  Node* copy = Instantiate(built);
  // Loading a path again has to return the object that the field already resolved to; the pointer
  // comparisons below rest on that.
  auto* felt = dynamic_cast<Material*>(bundle->LoadAsset("Assets/Mat/Felt.mat"));
  auto* chip = bundle->LoadAsset("Assets/UI/chip.png", AssetType::Sprite);
  auto* deal = bundle->LoadAsset("Assets/Audio/deal.wav", AssetType::AudioClip);
  for (Node* node : {built, copy}) {
    SCOPED_TRACE(node == built ? "built" : "copy");
    auto* camera = node->GetComponent<Camera>();
    // A fatal check leaves the whole test, so a component missing on the built node means the copy
    // is not examined.
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->orthographic);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 4);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 40);
    EXPECT_FLOAT_EQ(camera->nearClipPlane, 0.5f);
    EXPECT_FLOAT_EQ(camera->farClipPlane, 90);
    EXPECT_FLOAT_EQ(camera->depth, 2);
    EXPECT_EQ(camera->cullingMask, 24);
    EXPECT_EQ(camera->rect, (Rect{0.5f, 0, 0.5f, 1}));

    auto* box = node->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->center, (Vector3{0, 1, 0}));
    EXPECT_EQ(box->size, (Vector3{2, 0.5f, 3}));
    EXPECT_TRUE(box->isTrigger);
    // The file does not mention "enabled" for the box, so this is the default; the sphere below
    // turns it off explicitly.
    EXPECT_TRUE(box->enabled);
    auto* sphere = node->GetComponent<SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->radius, 1.5f);
    EXPECT_FALSE(sphere->enabled);

    auto* body = node->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 3);
    EXPECT_FLOAT_EQ(body->drag, 0.5f);
    EXPECT_FALSE(body->useGravity);
    EXPECT_TRUE(body->isKinematic);
    // The file holds the plain number 112, so this shows an integer being converted to the
    // enumerator of the same value.
    EXPECT_EQ(body->constraints, RigidbodyConstraints::FreezeRotation);
    EXPECT_EQ(body->velocity, (Vector3{1, 2, 3}));

    auto* mesh = node->GetComponent<MeshRenderer>();
    ASSERT_NE(mesh, nullptr);
    const auto materials = mesh->sharedMaterials();
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0], felt) << "the bundle's material, shared";
    // "Unlit/Color" is a shader's name and not a path in the bundle, so the field makes a material
    // for that shader.
    ASSERT_NE(materials[1], nullptr);
    EXPECT_EQ(materials[1]->shader(), Shader::Find("Unlit/Color"));

    auto* sprite = node->GetComponent<SpriteRenderer>();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->sprite(), chip);
    // Only three numbers were given; the missing alpha becomes 1.
    EXPECT_EQ(sprite->color, (Color{1, 0, 0, 1}));
    EXPECT_TRUE(sprite->flipX);
    EXPECT_FALSE(sprite->flipY);
    // With no "materials" field the list stays empty instead of receiving a default material.
    EXPECT_TRUE(sprite->sharedMaterials().empty());

    auto* animation = node->GetComponent<Animation>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetClipCount(), 2);
    ASSERT_NE((*animation)["Spin"], nullptr);
    EXPECT_FLOAT_EQ((*animation)["Spin"]->length, 2);
    EXPECT_EQ((*animation)["Spin"]->wrapMode, WrapMode::Loop);
    EXPECT_EQ(animation->clip, "Open");
    EXPECT_FALSE(animation->playAutomatically);

    auto* animator = node->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->runtimeAnimatorController(), nullptr);
    // Both clips are called Deal, and both are kept: a repeated name neither replaces the earlier
    // clip nor fails.
    EXPECT_EQ(animator->runtimeAnimatorController()->animationClips().size(), 2u);
    EXPECT_FLOAT_EQ(animator->speed, 2);
    auto* source = node->GetComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->clip(), deal);
    ASSERT_NE(ClipAudio(source->clip()), nullptr);
    EXPECT_DOUBLE_EQ(ClipAudio(source->clip())->length(), 0.25);
    EXPECT_FLOAT_EQ(source->volume, 0.5f);
    EXPECT_FLOAT_EQ(source->pitch, 1.5f);
    EXPECT_TRUE(source->loop);
    EXPECT_FALSE(source->playOnAwake);
  }
  // The copy shares the made material and the controller, as assets, but has animation states of its own.
  EXPECT_EQ(copy->GetComponent<MeshRenderer>()->sharedMaterials()[1], built->GetComponent<MeshRenderer>()->sharedMaterials()[1]);
  EXPECT_NE((*copy->GetComponent<Animation>())["Open"], (*built->GetComponent<Animation>())["Open"]);
}

TEST_F(SceneComponentsTest, ValuesThatNameNothingAreRefused) {
  // Each row pairs a component with the field its error must name. The trailing semicolon in
  // "Unlit/Color;" leaves an empty second entry, which is refused and not skipped. The chip image
  // exists but is no audio clip, "1,2" is one number short of a vector, and "Open" lacks a length.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type": "kiln.MeshRenderer", "fields": {"materials": "Unlit/Nothing"}})", "field 'materials'"},
      {R"({"type": "kiln.MeshRenderer", "fields": {"materials": "Assets/Mat/None.mat"}})", "field 'materials'"},
      {R"({"type": "kiln.MeshRenderer", "fields": {"materials": "Unlit/Color;"}})", "field 'materials'"},
      {R"({"type": "kiln.SpriteRenderer", "fields": {"sprite": "Assets/UI/none.png"}})", "field 'sprite'"},
      {R"({"type": "kiln.AudioSource", "fields": {"clip": "Assets/Audio/none.wav"}})", "field 'clip'"},
      {R"({"type": "kiln.AudioSource", "fields": {"clip": "Assets/UI/chip.png"}})", "field 'clip'"},
      {R"({"type": "kiln.BoxCollider", "fields": {"size": "1,2"}})", "field 'size'"},
      {R"({"type": "kiln.BoxCollider", "fields": {"center": "1,2,x"}})", "field 'center'"},
      {R"({"type": "kiln.Camera", "fields": {"rect": 1}})", "field 'rect'"},
      {R"({"type": "kiln.Animation", "fields": {"clips": "Open"}})", "field 'clips'"},
      {R"({"type": "kiln.Animator", "fields": {"clips": "Deal:soon"}})", "field 'clips'"},
  };
  for (const auto& [component, field] : cases) {
    SCOPED_TRACE(component);
    try {
      Build(component);
      // This failure is not fatal, so the remaining rows still run.
      ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(field));
      EXPECT_THAT(e.what(), HasSubstr("does not fit"));
    }
  }
}

}  // namespace
}  // namespace kiln
