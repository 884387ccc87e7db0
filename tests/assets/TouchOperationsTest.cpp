#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "base/AppConst.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/SphereCollider.h"
#include "engine/Transform.h"
#include "tests/assets/SceneFixture.h"

namespace corvid::test {
namespace {

using kiln::Vector3;

// The camera "Eye" at the origin looking along +z (60 degrees, 800x600 pixels); on its middle ray the sphere
// "Chip" (radius 0.5 at 5) in front of the box "Table" (8 wide at 10); far along the ray through (400, 580)
// the box "Near", within 10000 units, and along the ray through (700, 300) the box "Far", beyond them; on
// the ray through (400, 100) the box "Lid" in front of the sphere "Ball". Colliders are made farthest first,
// so that their order is not their distance. Input reaches the engine through its frame hook, as a
// platform's does, at the start of a frame.
class TouchTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    eye = kiln::Node::Create("Eye")->AddComponent<kiln::Camera>();
    Box("Far", eye->ScreenPointToRay({700, 300, 0}).GetPoint(10500), {10, 10, 10});
    Box("Near", eye->ScreenPointToRay({400, 580, 0}).GetPoint(9500), {10, 10, 10});
    Box("Table", {0, 0, 10}, {8, 8, 1});
    Sphere("Chip", {0, 0, 5}, 0.5f);
    Sphere("Ball", eye->ScreenPointToRay({400, 100, 0}).GetPoint(7), 1);
    Box("Lid", eye->ScreenPointToRay({400, 100, 0}).GetPoint(3), {1, 1, 1});
    host.engine.SetFrameHook([this](kiln::Engine& engine) {
      if (feed) std::exchange(feed, nullptr)(engine.input());
    });
    Lua("eye = kiln.Node.Find('Eye'):GetComponent('kiln.Camera') chip = kiln.Node.Find('Chip') "
        "board = kiln.Node.Find('Table')");
  }
  static void Box(const std::string& name, const Vector3& at, const Vector3& size) {
    kiln::Node* node = kiln::Node::Create(name);
    node->transform()->SetPosition(at);
    node->AddComponent<kiln::BoxCollider>()->size = size;
  }
  static void Sphere(const std::string& name, const Vector3& at, float radius) {
    kiln::Node* node = kiln::Node::Create(name);
    node->transform()->SetPosition(at);
    node->AddComponent<kiln::SphereCollider>()->radius = radius;
  }
  // One frame whose input holds these touches (and the mouse, not pressed, where it is).
  void Frame(std::vector<kiln::Touch> touches, float mouseX = 0, float mouseY = 0) {
    feed = [=](kiln::Input& input) {
      input.SetTouches(touches);
      input.SetMouse(0, false, mouseX, mouseY);
    };
    host.Frames(1);
  }
  static kiln::Touch At(float x, float y, int finger = 0) { return {.fingerId = finger, .x = x, .y = y}; }
  std::string HitName() { return Run("local n = b:getTouchCollideObj(eye) return n and n.name"); }

  kiln::Camera* eye = nullptr;
  std::function<void(kiln::Input&)> feed;
};

TEST_F(TouchTest, TheTouchPointIsTheFirstTouchOrInEditorModeTheMouse) {
  // A camera away from the origin and turned, so that the node's depth is not its z.
  kiln::Node* side = kiln::Node::Create("Side");
  side->transform()->SetPosition({-5, 1, -2});
  side->transform()->SetLocalEulerAngles({10, 30, 0});
  kiln::Camera* camera = side->AddComponent<kiln::Camera>();
  kiln::Node* card = kiln::Node::Create("Card");
  card->transform()->SetPosition({2, 1, 10});
  const float depth = camera->WorldToScreenPoint({2, 1, 10}).z;
  Lua("side = kiln.Node.Find('Side'):GetComponent('kiln.Camera') card = kiln.Node.Find('Card')");

  struct Case {
    bool editorMode;
    Vector3 screen;  // where the card is taken to
  };
  const Case cases[] = {{false, {700, 500, depth}}, {true, {100, 150, depth}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editorMode ? "editor" : "device");
    Corvid::AppConst::m_bEditorMode = c.editorMode;
    Frame({At(700, 500, 3), At(50, 50, 4)}, 100, 150);
    const Vector3 moved = LuaVector("b:getTouchPositionForGameObject(side, card)");
    ExpectNear(camera->WorldToScreenPoint(moved), c.screen, 1e-2f);
  }
  ExpectNear(card->transform()->position(), {2, 1, 10});  // the node itself stays
}

TEST_F(TouchTest, WithoutATouchTheNodeStaysWhereItIsAndNothingIsHit) {
  Corvid::AppConst::m_bEditorMode = false;
  Frame({}, 400, 300);
  ExpectNear(LuaVector("b:getTouchPositionForGameObject(eye, chip)"), {0, 0, 5});
  EXPECT_EQ(Run("return b:getTouchCollide(eye, chip)"), "ok:false");
  EXPECT_EQ(HitName(), "ok:nil");

  // In editor mode there is always a point: the mouse, over the chip.
  Corvid::AppConst::m_bEditorMode = true;
  Frame({}, 400, 300);
  EXPECT_EQ(Run("return b:getTouchCollide(eye, chip)"), "ok:true");
  EXPECT_EQ(HitName(), "ok:Chip");
}

TEST_F(TouchTest, TheRayThroughTheTouchTakesTheNearestColliderWithin10000Units) {
  struct Case {
    float x, y;
    const char* hit;  // the node hit first, as Lua prints it
  };
  const Case cases[] = {
      {400, 300, "ok:Chip"},   // the sphere in front of the box
      {500, 300, "ok:Table"},  // beside the chip, on the table
      {400, 100, "ok:Lid"},    // the box in front of the sphere
      {400, 580, "ok:Near"},
      {700, 300, "ok:nil"},  // Far is beyond the ray's reach
      {20, 20, "ok:nil"},
  };
  Corvid::AppConst::m_bEditorMode = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Frame({At(c.x, c.y)});
    EXPECT_EQ(HitName(), c.hit);
    const bool chip = std::string(c.hit) == "ok:Chip", table = std::string(c.hit) == "ok:Table";
    EXPECT_EQ(Run("return b:getTouchCollide(eye, chip)"), chip ? "ok:true" : "ok:false");
    EXPECT_EQ(Run("return b:getTouchCollide(eye, board)"), table ? "ok:true" : "ok:false");
  }
  EXPECT_EQ(Run("return b:getTouchCollide(eye, nil)"), "ok:false");
  EXPECT_THAT(Run("return b:getTouchCollideObj(nil)"), testing::HasSubstr("a camera is expected"));
}

// The screen position is taken across from one camera to another: x from the source as the source camera
// sees it, y and depth from the destination as the destination camera sees it.
TEST_F(TouchTest, AScreenPositionIsCarriedFromOneCameraToAnother) {
  kiln::Node* ui = kiln::Node::Create("UiCamera");
  kiln::Camera* flat = ui->AddComponent<kiln::Camera>();
  flat->orthographic = true;
  flat->orthographicSize = 3;  // 4 units either side on 800x600
  kiln::Node* world = kiln::Node::Create("WorldCamera");
  world->transform()->SetPosition({0, 0, -10});
  world->AddComponent<kiln::Camera>();
  kiln::Node::Create("Badge")->transform()->SetPosition({1.5f, 0, 5});  // x 550 on the flat camera
  kiln::Node::Create("Seat")->transform()->SetPosition({0, 2, 0});      // depth 10 before the world camera
  Lua("flat = kiln.Node.Find('UiCamera'):GetComponent('kiln.Camera') "
      "world = kiln.Node.Find('WorldCamera'):GetComponent('kiln.Camera') "
      "badge, seat = kiln.Node.Find('Badge'), kiln.Node.Find('Seat')");

  // At depth 10 the world camera sees tan(30 degrees) * 10 * 4/3 units either side: x 550 is 0.375 of that.
  ExpectNear(LuaVector("b:ConvertScreenPositionForGameObject(flat, world, badge, seat)"), {2.8868f, 2, 0});
  EXPECT_THAT(Run("return b:ConvertScreenPositionForGameObject(flat, nil, badge, seat)"),
              testing::HasSubstr("a camera is expected"));
}

}  // namespace
}  // namespace corvid::test
