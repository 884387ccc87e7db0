/*
 * Checks the operations that a panel's component offers to scripts for materials, physics,
 * animation, transforms and texture widgets. The fixtures build engine objects in C++ and publish
 * them as Lua globals; a test then runs a call on `b` and reads the effect back from the engine
 * object. Material changes must land on a renderer's or collider's own copy and leave the shared
 * one as it was, and a refused call comes back from Run as text that names the reason. Texture
 * requests finish some frames later, so their tests wait for the result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "base/AppConst.h"
#include "engine/Animation.h"
#include "engine/Animator.h"
#include "engine/AssetBundle.h"
#include "engine/BoxCollider.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/PhysicMaterial.h"
#include "engine/Rigidbody.h"
#include "engine/Shader.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/ui/Texture.h"
#include "tests/assets/BundleFiles.h"
#include "tests/assets/SceneFixture.h"

namespace corvid::test {
namespace {

using kiln::Color;
using kiln::PhysicMaterialCombine;
using kiln::Vector3;
using testing::HasSubstr;

// The colour expected from a property nobody has set, for _Color and _EmissionColor alike.
constexpr Color kWhite{1, 1, 1, 1};

// "Table" with a mesh renderer on two shared materials, Felt and Rim, and "Sign" with a sprite renderer
// only; the scripts hold them as `board`, `sign` and the colour `red`.
class MaterialTest : public SceneFixture {
 protected:
  // The base set-up starts the script host, so it comes first. The nodes must exist before the Lua
  // line looks them up by name.
  void SetUp() override {
    SceneFixture::SetUp();
    renderer = Table("Table");
    kiln::Node::Create("Sign")->AddComponent<kiln::SpriteRenderer>()->SetSharedMaterials({felt.get()});
    Lua("board, sign = kiln.Node.Find('Table'), kiln.Node.Find('Sign') red = {r = 1, g = 0.5, b = 0, a = 0.25}");
  }
  // Makes one more renderer on the same two shared materials, Felt in slot 0 and Rim in slot 1, so
  // that tests can see whether a change to one renderer leaks into another.
  kiln::MeshRenderer* Table(const std::string& name) {
    auto* mesh = kiln::Node::Create(name)->AddComponent<kiln::MeshRenderer>();
    mesh->SetSharedMaterials({felt.get(), rim.get()});
    return mesh;
  }
  // Reads the slot without asking for copies. Once a renderer has its own copy of a material, that
  // copy is what the slot lists. An index past the end throws.
  kiln::Material* Slot(kiln::Renderer* r, size_t index) const { return r->sharedMaterials().at(index); }

  // The fixture owns both materials; renderers receive plain pointers to them.
  std::unique_ptr<kiln::Material> felt = std::make_unique<kiln::Material>(kiln::Shader::Find("Standard"), "Felt");
  std::unique_ptr<kiln::Material> rim = std::make_unique<kiln::Material>(kiln::Shader::Find("Standard"), "Rim");
  kiln::MeshRenderer* renderer = nullptr;
};

TEST_F(MaterialTest, BothColourOperationsChangeTheRenderersOwnCopyOfMaterialN) {
  for (const char* operation : {"SetMaterialColor", "SetMaterialColorAssetsBundle"}) {
    SCOPED_TRACE(operation);
    // Each operation gets a fresh table, so the second one starts from the shared materials and
    // not from copies made by the first. The table from SetUp is never touched and serves as the
    // control.
    kiln::MeshRenderer* mesh = Table(std::string("Table_") + operation);
    Lua("local t = kiln.Node.Find('Table_" + std::string(operation) + "') b:" + operation +
        "(7, t, 1, red, '_EmissionColor')");
    kiln::Material* changed = Slot(mesh, 1);
    ASSERT_NE(changed, rim.get()) << "the shared material is left as it was";
    EXPECT_EQ(changed->name(), "Rim (Instance)");
    // The components of `red` are exact in binary, so they survive the trip through Lua and can be
    // compared for equality.
    EXPECT_EQ(changed->GetColor("_EmissionColor"), (Color{1, 0.5f, 0, 0.25f}));
    // The next three checks cover what must stay white: another property of the copy, the shared
    // material, and the other slot of the same renderer.
    EXPECT_EQ(changed->GetColor("_Color"), kWhite);
    EXPECT_EQ(rim->GetColor("_EmissionColor"), kWhite);
    EXPECT_EQ(Slot(mesh, 0)->GetColor("_EmissionColor"), kWhite);
    EXPECT_EQ(Slot(renderer, 1), rim.get()) << "another renderer of the material keeps it";
  }
}

TEST_F(MaterialTest, TheMaterialFromARendererIsTheOneTheColourWentOn) {
  Lua("b:SetMaterialColor(0, board, 1, red, '_Color')");
  // The green value 0.5 shows that this is the copy already coloured. The single "(Instance)" in
  // its name shows that asking again did not copy the copy.
  Lua("m = b:GetMaterialFromRenderer(board:GetComponent('kiln.MeshRenderer'), 1)");
  EXPECT_EQ(Run("return m.name .. ' ' .. m:GetColor('_Color').g"), "ok:Rim (Instance) 0.5");
  EXPECT_EQ(Run("return b:GetMaterialFromRenderer(sign:GetComponent('kiln.SpriteRenderer'), 0).name"),
            "ok:Felt (Instance)")
      << "any renderer, not only a mesh renderer";
}

// Every refusal has to happen before any material is copied or any bundle is requested.
TEST_F(MaterialTest, AMissingMaterialOrMeshRendererIsAScriptErrorAndChangesNothing) {
  struct Case {
    const char* call;
    const char* error;
  };
  // The table has slots 0 and 1, so 2 is the first index past the end and -1 lies below the start.
  const Case cases[] = {
      {"b:SetMaterialColor(7, board, 2, red, '_Color')", "Table has no material 2"},
      {"b:SetMaterialColor(7, board, -1, red, '_Color')", "Table has no material -1"},
      {"b:SetMaterialColor(7, sign, 0, red, '_Color')", "Sign has no mesh renderer"},
      {"b:SetMaterialColorAssetsBundle(7, sign, 0, red, '_Color')", "Sign has no mesh renderer"},
      {"b:SetMaterialColor(7, nil, 0, red, '_Color')", "a node is expected"},
      {"b:GetMaterialFromRenderer(board:GetComponent('kiln.MeshRenderer'), 2)", "the renderer has no material 2"},
      {"b:GetMaterialFromRenderer(nil, 0)", "a renderer is expected"},
      {"b:SetMaterialTextureAssetsBundle(7, board, 2, 'felt', '_MainTex')", "Table has no material 2"},
      {"b:SetMaterialTextureAssetsBundle(7, sign, 0, 'felt', '_MainTex')", "Sign has no mesh renderer"},
  };
  for (const Case& c : cases) {
    // Puts the shared materials back, so that a copy made in one case cannot carry over into the
    // next.
    renderer->SetSharedMaterials({felt.get(), rim.get()});
    // Run hands the error text back, whereas Lua would fail the test on anything but "ok:nil".
    const std::string out = Run(c.call);
    EXPECT_THAT(out, testing::StartsWith("error:")) << c.call;
    EXPECT_THAT(out, HasSubstr(c.error)) << c.call;
    // A refused call makes no copies: the renderer still follows the shared materials.
    EXPECT_EQ(renderer->sharedMaterials(), (std::vector<kiln::Material*>{felt.get(), rim.get()})) << c.call;
  }
  EXPECT_EQ(rim->GetColor("_Color"), kWhite);
  // A request logs this line with its address when it starts, so its absence shows that the
  // arguments were checked first.
  EXPECT_FALSE(log.Contains("CreatePanel url:")) << "a refused texture request loads nothing";
}

// Texture requests: a game's bundles live under the shell's data folder, Game_<id>/Prefabs/<name>.kiln3d.
// That folder is the test binary's, so each test takes away the games it wrote.
class MaterialTextureTest : public MaterialTest {
 protected:
  // Games 7 and 8 are the ids these tests use. A folder left behind would let a later test find a
  // bundle that it expects to be missing.
  void TearDown() override {
    for (int game : {7, 8}) std::filesystem::remove_all(Corvid::AppConst::DataPath() + "/Game_" + std::to_string(game));
  }
  static std::string BundleFile(int game, const std::string& name) {
    return Corvid::AppConst::DataPath() + "/Game_" + std::to_string(game) + "/Prefabs/" + name + ".kiln3d";
  }
  // The key under which the bundle manager keeps a loaded bundle. It must equal the address the
  // operation builds itself, or the lookups in these tests find nothing.
  static std::string Address(int game, const std::string& name) { return "file:///" + BundleFile(game, name); }
  // The bundle and the image are named separately, so a test can write a bundle that lacks the
  // texture of its own name.
  static void WriteGameBundle(int game, const std::string& name, const std::string& image) {
    WriteBundle(BundleFile(game, name), {{"Assets/Game/Tables/" + image + ".png", "\x89PNG\r\n\x1a\n" + image}});
  }
  kiln::Object* Texture(kiln::Renderer* r, size_t index, const char* key) const {
    return Slot(r, index)->GetTexture(key);
  }

  kiln::Object old{"old"};
};

TEST_F(MaterialTextureTest, TheTextureOfTheGamesBundleGoesOnTheMaterialAndTheBundleIsLoadedOnce) {
  WriteGameBundle(7, "felt", "felt");
  Lua("b:SetMaterialTextureAssetsBundle(7, board, 1, 'felt', '_MainTex')");
  EXPECT_TRUE(log.Contains("CreatePanel url:" + Address(7, "felt"))) << log.Dump();
  EXPECT_EQ(Texture(renderer, 1, "_MainTex"), nullptr) << "the request returns before the bundle is loaded";
  ASSERT_TRUE(FramesUntil([&] { return Texture(renderer, 1, "_MainTex") != nullptr; })) << log.Dump();

  kiln::AssetBundle* bundle = Corvid::AssetBundleManager::GetAssetBundle(Address(7, "felt"));
  ASSERT_NE(bundle, nullptr) << "kept under its address";
  kiln::Object* texture = Texture(renderer, 1, "_MainTex");
  EXPECT_EQ(texture, bundle->LoadAsset("felt", kiln::AssetType::Texture));
  EXPECT_EQ(rim->GetTexture("_MainTex"), nullptr) << "the shared material is left as it was";
  EXPECT_EQ(Texture(renderer, 0, "_MainTex"), nullptr);

  // Without the file, the second request can only come from the cached bundle.
  std::filesystem::remove(BundleFile(7, "felt"));
  // A different renderer, slot and property are used, so the texture can only match the first one
  // if both came out of the same loaded bundle.
  kiln::MeshRenderer* other = Table("Other");
  Lua("b:SetMaterialTextureAssetsBundle(7, kiln.Node.Find('Other'), 0, 'felt', '_BumpMap')");
  ASSERT_TRUE(FramesUntil([&] { return Texture(other, 0, "_BumpMap") != nullptr; })) << log.Dump();
  EXPECT_EQ(Texture(other, 0, "_BumpMap"), texture);
  // Each request logs its address, including the one served from the cache, so two lines go with a
  // single loaded bundle.
  EXPECT_EQ(log.Count("CreatePanel url:"), 2u);
  EXPECT_EQ(kiln::AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
  EXPECT_FALSE(log.Contains("cannot open")) << log.Dump();
}

TEST_F(MaterialTextureTest, AMissingBundleIsLoggedAndChangesNothing) {
  // The old texture goes on the renderer's own copy, which is also where the operation would
  // write.
  renderer->materials()[1]->SetTexture("_MainTex", &old);
  Lua("b:SetMaterialTextureAssetsBundle(8, board, 1, 'felt', '_MainTex')");
  ASSERT_TRUE(FramesUntil([&] { return log.Contains("AssetBundle: cannot open"); })) << log.Dump();
  EXPECT_TRUE(log.Contains("Game_8/Prefabs/felt.kiln3d")) << "the error names the file: " << log.Dump();
  EXPECT_EQ(Texture(renderer, 1, "_MainTex"), &old);
  // A failed load leaves nothing under the address, which is why the later request tries the file
  // again.
  EXPECT_EQ(Corvid::AssetBundleManager::GetAssetBundle(Address(8, "felt")), nullptr);

  // A later request, once the bundle is there, loads it.
  WriteGameBundle(8, "felt", "felt");
  Lua("b:SetMaterialTextureAssetsBundle(8, board, 1, 'felt', '_MainTex')");
  EXPECT_TRUE(FramesUntil([&] { return Texture(renderer, 1, "_MainTex") != &old; })) << log.Dump();
  // The wait above ends on any change, including a clear to null, so this check makes sure a
  // texture was really set.
  EXPECT_NE(Texture(renderer, 1, "_MainTex"), nullptr);
}

TEST_F(MaterialTextureTest, ABundleWithoutTheTextureClearsTheProperty) {
  // The bundle "chip" holds only the image "other", while the operation looks for a texture named
  // like the bundle. A loaded bundle without it clears the property, unlike a missing bundle,
  // which leaves the old texture in place.
  WriteGameBundle(7, "chip", "other");
  renderer->materials()[1]->SetTexture("_MainTex", &old);
  Lua("b:SetMaterialTextureAssetsBundle(7, board, 1, 'chip', '_MainTex')");
  ASSERT_TRUE(FramesUntil([&] { return Texture(renderer, 1, "_MainTex") == nullptr; })) << log.Dump();
  EXPECT_NE(Corvid::AssetBundleManager::GetAssetBundle(Address(7, "chip")), nullptr);
}

TEST_F(MaterialTextureTest, ANodeDestroyedWhileTheBundleLoadsIsLeftAlone) {
  WriteGameBundle(7, "felt", "felt");
  // Request and destruction share one script run, so the node is already given up when the bundle
  // arrives.
  Lua("b:SetMaterialTextureAssetsBundle(7, board, 1, 'felt', '_MainTex') kiln.Object.Destroy(board)");
  // No material is left to watch, so the wait is for the bundle itself. The three frames after it
  // give the end of the request time to run.
  ASSERT_TRUE(FramesUntil([&] { return Corvid::AssetBundleManager::GetAssetBundle(Address(7, "felt")) != nullptr; }));
  host.Frames(3);
  EXPECT_FALSE(log.Contains(kiln::LogLevel::Error, "")) << log.Dump();
}

// "Body" with a rigid body of mass 2 and a box collider on the shared physics material Felt.
class PhysicsTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    kiln::Node* node = kiln::Node::Create("Body");
    body = node->AddComponent<kiln::Rigidbody>();
    // A mass other than 1 is needed to tell the force modes that divide by it from those that do
    // not.
    body->mass = 2;
    box = node->AddComponent<kiln::BoxCollider>();
    box->SetSharedMaterial(&felt);
    Lua("node = kiln.Node.Find('Body') body = node:GetComponent('kiln.Rigidbody') "
        "box = node:GetComponent('kiln.BoxCollider')");
  }
  // Brings the body back to rest between cases. The physics step uses up the pending forces but
  // turns them into velocity, so the velocity has to be cleared again after it.
  void Reset() {
    body->velocity = {};
    body->FixedUpdate();  // takes the pending forces
    body->velocity = {};
  }

  kiln::PhysicMaterial felt{"Felt"};
  kiln::Rigidbody* body = nullptr;
  kiln::BoxCollider* box = nullptr;
};

TEST_F(PhysicsTest, ConstraintsAreTheEnginesFlags) {
  // 126 is 2 + 4 + 8 + 16 + 32 + 64, the sum of six flags for three position and three rotation
  // axes. The next call uses the two ends, 2 for position X and 64 for rotation Z.
  Lua("b:SetRigidbody(body, 126)");
  EXPECT_EQ(body->constraints, kiln::RigidbodyConstraints::FreezeAll);
  Lua("b:SetRigidbody(body, 2 + 64)");
  EXPECT_EQ(body->constraints, kiln::RigidbodyConstraints::FreezePositionX | kiln::RigidbodyConstraints::FreezeRotationZ);
  EXPECT_THAT(Run("b:SetRigidbody(nil, 0)"), HasSubstr("a rigid body is expected"));
}

TEST_F(PhysicsTest, EachForceModeActsAsTheEnginesAndAnUnknownModeIsAnError) {
  struct Case {
    int mode;
    Vector3 velocity;      // at once
    Vector3 acceleration;  // over the next physics step
  };
  // A force of (4, 0, -2) on a mass of 2.
  const Case cases[] = {
      {0, {}, {2, 0, -1}},
      {1, {2, 0, -1}, {}},
      {2, {4, 0, -2}, {}},
      {5, {}, {4, 0, -2}},
  };
  // Modes 0 and 1 divide by the mass, giving (4, 0, -2) / 2 = (2, 0, -1); modes 2 and 5 take the
  // vector as it is. Modes 1 and 2 change the velocity at once, while 0 and 5 wait for the next
  // step.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Reset();
    Lua("b:AddForce(body, {x = 4, y = 0, z = -2}, " + std::to_string(c.mode) + ")");
    ExpectNear(body->velocity, c.velocity);
    ExpectNear(body->pendingAcceleration(), c.acceleration);
  }
  Reset();
  // 3 and 4 lie between valid modes, so a plain range check from 0 to 5 would wrongly let them
  // through.
  for (const char* mode : {"3", "4", "-1"}) {
    EXPECT_EQ(Run(std::string("b:AddForce(body, {x = 4, y = 0, z = -2}, ") + mode + ")"),
              std::string("error:AddForce: ") + mode + " is no force mode");
  }
  // The refused calls must have added neither velocity nor pending force since the Reset before
  // the loop.
  ExpectNear(body->velocity, {});
  ExpectNear(body->pendingAcceleration(), {});
}

TEST_F(PhysicsTest, CombineModesAndDynamicFrictionGoOnTheCollidersOwnMaterial) {
  using C = PhysicMaterialCombine;
  // Type 0 sets the friction combine, 1 the bounce combine and 2 neither. The dynamic friction is
  // handled apart from the type and is taken only from 0 to 1, both ends included; otherwise the
  // material keeps its 0.6.
  struct Case {
    int type, combine;
    float dynamicFriction;
    C friction, bounce;
    float friction_after;
  };
  const Case cases[] = {
      {0, 3, 0.3f, C::Maximum, C::Average, 0.3f},   // friction combine, then the friction
      {1, 2, 1.5f, C::Average, C::Minimum, 0.6f},   // bounce combine; above 1 leaves the friction
      {2, 1, -1, C::Average, C::Average, 0.6f},     // neither; below 0 leaves the friction
      {2, 1, 0.3f, C::Average, C::Average, 0.3f},   // only the friction
      {0, 1, 0, C::Multiply, C::Average, 0},        // the ends of the range count
      {1, 3, 1, C::Average, C::Maximum, 1},
      {2, 9, 0.5f, C::Average, C::Average, 0.5f},   // the combine of another type is not looked at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "," << c.combine << "," << c.dynamicFriction);
    // Starts each case from Felt again, so the expected values build on Average and 0.6 and not on
    // the copy from the case before.
    box->SetSharedMaterial(&felt);
    Lua("b:SetPhysicMaterialCombine(box, " + std::to_string(c.type) + ", " + std::to_string(c.combine) + ", " +
        std::to_string(c.dynamicFriction) + ")");
    kiln::PhysicMaterial* own = box->sharedMaterial();
    ASSERT_NE(own, &felt);
    EXPECT_EQ(own->name(), "Felt (Instance)");
    EXPECT_EQ(own->frictionCombine, c.friction);
    EXPECT_EQ(own->bounceCombine, c.bounce);
    EXPECT_FLOAT_EQ(own->dynamicFriction, c.friction_after);
  }
  EXPECT_EQ(felt.frictionCombine, C::Average) << "the shared material is left as it was";
  EXPECT_EQ(felt.bounceCombine, C::Average);
  EXPECT_FLOAT_EQ(felt.dynamicFriction, 0.6f);

  // Combine modes run from 0 to 3, so 4 and -1 are the nearest bad values on either side. They are
  // refused for types 0 and 1, although type 2 accepted a 9 above.
  for (const char* call : {"b:SetPhysicMaterialCombine(box, 0, 4, 0.3)", "b:SetPhysicMaterialCombine(box, 1, -1, 0.3)"})
    EXPECT_THAT(Run(call), HasSubstr("is no combine mode")) << call;
  EXPECT_THAT(Run("b:SetPhysicMaterialCombine(nil, 0, 1, 0.3)"), HasSubstr("a collider is expected"));
}

TEST_F(PhysicsTest, AColliderWithoutAMaterialGetsOneOfItsOwn) {
  box->SetSharedMaterial(nullptr);
  // With no shared material to copy, the operation has to create one before it can set the bounce
  // combine to 1, Multiply, and the friction to 0.2.
  Lua("b:SetPhysicMaterialCombine(box, 1, 1, 0.2)");
  ASSERT_NE(box->sharedMaterial(), nullptr);
  EXPECT_EQ(box->sharedMaterial()->bounceCombine, PhysicMaterialCombine::Multiply);
  EXPECT_FLOAT_EQ(box->sharedMaterial()->dynamicFriction, 0.2f);
}

// "Door" with a legacy animation whose state Open lasts a second, and an animator whose controller has two
// clips named Deal; on the virtual clock a frame is a quarter of a second.
class AnimationTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    kiln::Node* node = kiln::Node::Create("Door");
    animation = node->AddComponent<kiln::Animation>();
    // The state is kept so that tests can read its time and speed directly while the clip plays.
    open = animation->AddClip("Open", 1);
    animator = node->AddComponent<kiln::Animator>();
    // The text lists clips as name:length. The two Deals differ in length, 0.5 and 1, so a test
    // can tell which of them was found.
    ASSERT_TRUE(kiln::ConvertField(kiln::FieldValue(std::string("Deal:0.5,Deal:1,Spin:2")), animator->controller));
    // An animator that gets no controller, for the lookup that has no clips to search.
    kiln::Node::Create("Plain")->AddComponent<kiln::Animator>();
    host.Frames(1);  // the components start
    Lua("anim = kiln.Node.Find('Door'):GetComponent('kiln.Animation') "
        "animator = kiln.Node.Find('Door'):GetComponent('kiln.Animator')");
  }

  kiln::Animation* animation = nullptr;
  kiln::AnimationState* open = nullptr;
  kiln::Animator* animator = nullptr;
};

TEST_F(AnimationTest, AReversedStatePlaysBackwardsFromItsEnd) {
  // Reversing only places the state at its end, 1 second, and sets the speed. Playback starts with
  // the separate Play call.
  Lua("b:SetAnimationReverse(anim, 'Open', true, -1)");
  EXPECT_FLOAT_EQ(open->time, 1);
  EXPECT_FLOAT_EQ(open->speed, -1);
  Lua("anim:Play('Open')");
  std::vector<float> times;
  for (int i = 0; i < 3; ++i) {
    host.Frames(1);
    times.push_back(open->time);
  }
  // Each frame moves the state by 0.25 * -1, so it goes from 1 to 0.75, 0.5 and 0.25. Quarters are
  // exact in binary, which is why exact matching works; the fourth frame reaches 0 and stops the
  // clip.
  EXPECT_THAT(times, testing::ElementsAre(0.75f, 0.5f, 0.25f));
  EXPECT_TRUE(animation->IsPlaying("Open"));
  host.Frames(1);
  EXPECT_FALSE(animation->IsPlaying("Open")) << "a once clip played backwards stops at its start";
  EXPECT_FLOAT_EQ(open->time, 0);
}

TEST_F(AnimationTest, ForwardsStartsTheStateAtZeroAtTheGivenSpeed) {
  // Time and speed start from values left by other playback, so the test shows that both are
  // overwritten.
  open->time = 0.6f;
  open->speed = -1;
  Lua("b:SetAnimationReverse(anim, 'Open', false, 2)");
  EXPECT_FLOAT_EQ(open->time, 0);
  EXPECT_FLOAT_EQ(open->speed, 2);
  Lua("anim:Play('Open')");
  host.Frames(1);
  // One frame of 0.25 seconds at speed 2 advances the state by 0.5.
  EXPECT_FLOAT_EQ(open->time, 0.5f);

  EXPECT_EQ(Run("b:SetAnimationReverse(anim, 'Shut', true, -1)"),
            "error:SetAnimationReverse: no animation state Shut");
  EXPECT_THAT(Run("b:SetAnimationReverse(nil, 'Open', true, -1)"), HasSubstr("an animation is expected"));
}

TEST_F(AnimationTest, TheClipByNameIsTheFirstOfThatName) {
  // Lua arrays count from 1, so animationClips[1] is the first clip, the Deal of 0.5. The
  // comparison is by identity: the script gets the controller's own clip.
  EXPECT_EQ(Run("local c = b:GetAnimationClip(animator, 'Deal') "
                "return tostring(c == animator.runtimeAnimatorController.animationClips[1]) .. ' ' .. c.length"),
            "ok:true 0.5");
  EXPECT_EQ(Run("return b:GetAnimationClip(animator, 'Spin').length"), "ok:2");
  // An unknown clip name gives nil, whereas an unknown state name in SetAnimationReverse is an
  // error.
  EXPECT_EQ(Run("return b:GetAnimationClip(animator, 'Fold')"), "ok:nil");
  EXPECT_EQ(Run("return b:GetAnimationClip(kiln.Node.Find('Plain'):GetComponent('kiln.Animator'), 'Deal')"), "ok:nil")
      << "an animator without a controller has no clips";
}

using SmallOperationsTest = SceneFixture;

TEST_F(SmallOperationsTest, LerpClampsItsParameter) {
  struct Case {
    const char* t;
    Vector3 expected;
  };
  // At 0.25 the result is (0 + 0.25 * 10, 1 + 0.25 * 20, 0 - 0.25 * 4) = (2.5, 6, -1). Parameters
  // of -1 and 1.5 give the same points as 0 and 1.
  const Case cases[] = {
      {"0.25", {2.5f, 6, -1}}, {"0", {0, 1, 0}}, {"1", {10, 21, -4}}, {"-1", {0, 1, 0}}, {"1.5", {10, 21, -4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    ExpectNear(LuaVector(std::string("b:Lerp({x = 0, y = 1, z = 0}, {x = 10, y = 21, z = -4}, ") + c.t + ")"),
               c.expected);
  }
}

TEST_F(SmallOperationsTest, LocalRotationIsSetFromEulerDegreesUnderTheParent) {
  kiln::Node* parent = kiln::Node::Create("Turntable");
  // The parent's quarter turn separates local from world rotation. With the child's own 90 degrees
  // about y the forward axis points along +x locally, and along -z in the world after 180 degrees
  // in all.
  parent->transform()->SetLocalEulerAngles({0, 90, 0});
  kiln::Node* child = kiln::Node::Create("Card", parent);
  child->transform()->SetLocalPosition({0, 0, 1});
  const Vector3 forward{0, 0, 1};

  Lua("b:SetLocalRotation(kiln.Node.Find('Turntable/Card'), {x = 0, y = 90, z = 0})");
  ExpectNear(child->transform()->localRotation() * forward, {1, 0, 0});
  // Turned once more by the parent.
  ExpectNear(child->transform()->rotation() * forward, {0, 0, -1});
  ExpectNear(child->transform()->localPosition(), {0, 0, 1});

  // The new angles replace the earlier turn about y: forward now points along -y, which it would
  // not do if the two rotations were added up.
  Lua("b:SetLocalRotation(kiln.Node.Find('Turntable/Card'), {x = 90, y = 0, z = 0})");
  ExpectNear(child->transform()->localRotation() * forward, {0, -1, 0});
  EXPECT_THAT(Run("b:SetLocalRotation(nil, {x = 0, y = 0, z = 0})"), HasSubstr("a node is expected"));
}

TEST_F(SmallOperationsTest, ATextureWidgetTakesTheAppsShaderByName) {
  auto* texture = kiln::Node::Create("Picture")->AddComponent<kiln::ui::Texture>();
  Lua("picture = kiln.Node.Find('Picture'):GetComponent('kiln.ui.Texture')");
  Lua("b:SetShaderForUITexture(picture, 'Unlit/Transparent Colored')");
  ASSERT_NE(texture->shader(), nullptr);
  EXPECT_EQ(texture->shader(), kiln::Shader::Find("Unlit/Transparent Colored"));
  EXPECT_EQ(Run("return picture.shader.name"), "ok:Unlit/Transparent Colored");
  // An unknown name is no error. It replaces the shader set before with null, so the earlier one
  // does not linger.
  Lua("b:SetShaderForUITexture(picture, 'No/Such Shader')");
  EXPECT_EQ(texture->shader(), nullptr) << "an unknown name finds no shader";
  EXPECT_THAT(Run("b:SetShaderForUITexture(nil, 'Unlit/Texture')"), HasSubstr("a texture widget is expected"));
}

TEST_F(SmallOperationsTest, IsNaNTellsOnlyNotANumber) {
  // In Lua 0/0 gives NaN and math.huge is infinity, so the infinities of both signs must come back
  // as false.
  EXPECT_EQ(Run("return tostring(b:IsNaN(0/0)) .. tostring(b:IsNaN(1)) .. tostring(b:IsNaN(math.huge)) .. "
                "tostring(b:IsNaN(-math.huge))"),
            "ok:truefalsefalsefalse");
}

}  // namespace
}  // namespace corvid::test
