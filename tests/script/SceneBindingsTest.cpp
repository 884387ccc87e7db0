/*
 * Drives scene components from Lua and compares the outcome with the native objects or with values
 * read back by scripts. The fixture builds a camera and a table node with a collider, a renderer,
 * a body and animations, and keeps pointers to the table's components. Scripts reach the same
 * components by name, so a change made in Lua can be checked in C++. The expected numbers follow
 * from the fixture's layout: an 800 by 600 screen and a table 10 units in front of the camera.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Animation.h"
#include "engine/Animator.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Rigidbody.h"
#include "engine/SceneComponents.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

using testing::HasSubstr;

class SceneBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    kiln::RegisterSceneComponents();  // scripts find the pieces by their registered names
    host.engine.screen().SetResolution(800, 600);
    kiln::Node* eye = kiln::Node::Create("Eye");
    eye->SetTag("MainCamera");
    eye->AddComponent<kiln::Camera>();
    kiln::Node* table = kiln::Node::Create("Table");
    table->transform()->SetLocalPosition({0, 0, 10});
    box = table->AddComponent<kiln::BoxCollider>();
    renderer = table->AddComponent<kiln::MeshRenderer>();
    body = table->AddComponent<kiln::Rigidbody>();
    door = table->AddComponent<kiln::Animation>();
    animator = table->AddComponent<kiln::Animator>();
    // The controller is built from its text form: two clips, both called Deal, of 0.5 and 1
    // second. The animator test reads them back in this order.
    ASSERT_TRUE(kiln::ConvertField(kiln::FieldValue(std::string("Deal:0.5,Deal:1")), animator->controller));
    ASSERT_TRUE(host.Start());
    // This global takes the place of Lua's own table library, so snippets in these tests cannot
    // use table.insert and the like.
    Lua("table = kiln.Node.Find('Table')");
  }
  // For snippets that return nothing. A failed assert leaves just this helper, so the calling test
  // goes on.
  void Lua(std::string_view code) { ASSERT_EQ(host.Run(code), "ok:nil") << code; }

  LogCapture log;
  ScriptHost host;
  kiln::BoxCollider* box = nullptr;
  kiln::MeshRenderer* renderer = nullptr;
  kiln::Rigidbody* body = nullptr;
  kiln::Animation* door = nullptr;
  kiln::Animator* animator = nullptr;
};

TEST_F(SceneBindings, ATouchBecomesARayThatHitsTheTable) {
  Lua("cam = kiln.Camera.main");
  // A point straight ahead lands in the middle of the screen, 800 / 2 and 600 / 2, and z carries
  // its depth.
  EXPECT_EQ(host.Run("local p = cam:WorldToScreenPoint({x = 0, y = 0, z = 10}) return p.x .. ',' .. p.y .. ',' .. p.z"),
            "ok:400,300,10");
  EXPECT_EQ(host.Run("local w = cam:ScreenToWorldPoint({x = 400, y = 300, z = 4}) return w.z"), "ok:4");
  Lua("hit = kiln.Physics.Raycast(cam:ScreenPointToRay({x = 400, y = 300, z = 0}), 10000)");
  // From the near plane (0.3) to the box's front face (9.5).
  EXPECT_EQ(host.Run("return hit.collider.node.name .. string.format(' %.2f ', hit.distance) .. hit.normal.z"),
            "ok:Table 9.20 -1");
  // Both sides are fetched separately, so script objects for the same transform must compare
  // equal.
  EXPECT_EQ(host.Run("return hit.transform == table.transform"), "ok:true");
  // A ray through the screen corner passes beside the box.
  EXPECT_EQ(host.Run("return kiln.Physics.Raycast(cam:ScreenPointToRay({x = 0, y = 0, z = 0}), 10000)"), "ok:nil");
  // The direction has length 5, but the limit counts in world units: the box's face is 9.5 away,
  // past 9. Scaling the limit by the direction would reach 45 and hit.
  EXPECT_EQ(host.Run("return kiln.Physics.Raycast(kiln.Ray.New({x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 5}), 9)"),
            "ok:nil")
      << "beyond the maximum distance";
  EXPECT_THAT(host.Run("cam:WorldToScreenPoint('centre')"),
              HasSubstr("bad argument #1 to 'WorldToScreenPoint' (Vector3 expected, got string)"));
}

TEST_F(SceneBindings, BodiesAndPhysicsMaterialsAreSetFromScripts) {
  // The push changes the velocity at once by force over mass: 4 / 2 = 2 and 2 / 2 = 1. With these
  // constraints set, the 6 along z has no effect.
  Lua("local b = table:GetComponent('kiln.Rigidbody') b.mass = 2 b.constraints = 8 "
      "b:AddForce({x = 4, y = 2, z = 6}, 1)");
  EXPECT_EQ(body->velocity, (kiln::Vector3{2, 1, 0}));
  EXPECT_EQ(host.Run("return table:GetComponent('kiln.Rigidbody').velocity.x"), "ok:2");

  // c.material is read twice and both settings must land on the same material, the one that
  // sharedMaterial returns afterwards.
  Lua("local c = table:GetComponent('kiln.BoxCollider') c.material.dynamicFriction = 0.25 "
      "c.material.bounceCombine = 3 c.size = {x = 2, y = 2, z = 2}");
  ASSERT_NE(box->sharedMaterial(), nullptr);
  EXPECT_FLOAT_EQ(box->sharedMaterial()->dynamicFriction, 0.25f);
  EXPECT_EQ(box->sharedMaterial()->bounceCombine, kiln::PhysicMaterialCombine::Maximum);
  EXPECT_EQ(box->size, (kiln::Vector3{2, 2, 2}));
  EXPECT_EQ(host.Run("return table:GetComponent('kiln.BoxCollider').material == "
                     "table:GetComponent('kiln.BoxCollider').sharedMaterial"),
            "ok:true");
}

TEST_F(SceneBindings, RendererMaterialsAreAnArrayOfMaterials) {
  // The same material fills both slots, so a change to one slot alone shows that the slot got a
  // copy.
  Lua("felt = kiln.Material.New(kiln.Shader.Find('Unlit/Color')) felt.color = {r = 0, g = 1, b = 0} "
      "r = table:GetComponent('kiln.MeshRenderer') r.sharedMaterials = {felt, felt}");
  ASSERT_EQ(renderer->sharedMaterials().size(), 2u);
  EXPECT_EQ(host.Run("return #r.materials"), "ok:2");
  Lua("r.material:SetColor('_Color', {r = 1, g = 0, b = 0, a = 1})");
  // Slot one now has its own red copy, while felt and slot two are still green. The three ones are
  // felt's green, the copy's red and slot two's green.
  EXPECT_EQ(host.Run("return felt.color.g .. ' ' .. r.material.color.r .. ' ' .. r.materials[2].color.g"), "ok:1 1 1");
  EXPECT_EQ(host.Run("return r.materials[1] ~= felt and r.sharedMaterials[1] == r.materials[1]"), "ok:true");
  EXPECT_EQ(host.Run("return felt:HasProperty('_Color') and not felt:HasProperty('_MainTex')"), "ok:true");
  EXPECT_EQ(host.Run("return felt:GetTexture('_MainTex')"), "ok:nil");
  // A copy takes the source's name with a suffix; felt itself carries the name of its shader.
  EXPECT_EQ(host.Run("return kiln.Material.New(felt).name"), "ok:Unlit/Color (Instance)");
  EXPECT_THAT(host.Run("kiln.Material.New(kiln.Shader.Find('Unlit/Nothing'))"), HasSubstr("a shader or a material"));
}

TEST_F(SceneBindings, AnimationStatesAndAnimatorClipsFromScripts) {
  // Starting at the end with speed -1 plays the clip backwards, from 1 second down to 0.
  Lua("door = table:GetComponent('kiln.Animation') door:AddClip('Open', 1) "
      "local s = door:GetState('Open') s.time = s.length s.speed = -1 door:Play('Open')");
  host.Frames(3);  // the first frame has no time; then two of a quarter second
  // Two steps of a quarter second take the time from 1 to 0.5.
  EXPECT_EQ(host.Run("return door:GetState('Open').time"), "ok:0.5");
  EXPECT_EQ(host.Run("return door:IsPlaying('Open')"), "ok:true");
  host.Frames(2);
  // Lua counts 0 as true, so "or" reaches the time only when IsPlaying is false. One result thus
  // shows that the clip has stopped and that it stands at 0.
  EXPECT_EQ(host.Run("return door:IsPlaying('Open') or door:GetState('Open').time"), "ok:0");
  EXPECT_EQ(host.Run("return door:GetState('Shut')"), "ok:nil");

  // Both clips share a name, so they are told apart by position: the second is the one with length
  // 1.
  EXPECT_EQ(host.Run("local clips = table:GetComponent('kiln.Animator').runtimeAnimatorController.animationClips "
                     "return #clips .. ' ' .. clips[1].name .. ' ' .. clips[2].length"),
            "ok:2 Deal 1");
}

}  // namespace
}  // namespace corvid::test
