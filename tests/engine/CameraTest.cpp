#include "engine/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "tests/engine/TestSupport.h"
#include "tests/support/NearVector.h"

namespace kiln {
namespace {

using corvid::test::ExpectNear;

constexpr float kDegrees = 3.14159265358979f / 180.0f;

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { engine.screen().SetResolution(800, 400); }
  // A camera away from the origin and turned, so no axis lines up by chance.
  Camera* Turned(bool orthographic) {
    Node* node = Node::Create("Eye");
    node->transform()->SetLocalPosition({1, 2, -10});
    node->transform()->SetLocalEulerAngles({10, 25, 5});
    auto* camera = node->AddComponent<Camera>();
    camera->orthographic = orthographic;
    camera->fieldOfView = 50;
    camera->orthographicSize = 3;
    return camera;
  }
  Vector3 Forward(const Camera& camera) { return camera.transform()->rotation() * Vector3{0, 0, 1}; }

  Engine engine{test::VirtualClock()};
};

TEST_F(CameraTest, WorldToScreenAndBackGivesThePointAgain) {
  const Vector3 points[] = {{0, 0, 0}, {3, -1, 4}, {-2, 5, 20}, {0.5f, 0.5f, -5}};
  for (bool orthographic : {false, true}) {
    Camera* camera = Turned(orthographic);
    for (const Vector3& world : points) {
      SCOPED_TRACE(testing::Message() << (orthographic ? "orthographic " : "perspective ") << world.x << ","
                                      << world.y << "," << world.z);
      const Vector3 screen = camera->WorldToScreenPoint(world);
      // z is the distance in front of the camera along its forward axis.
      EXPECT_NEAR(screen.z, Vector3::Dot(world - camera->transform()->position(), Forward(*camera)), 1e-3f);
      ExpectNear(camera->ScreenToWorldPoint(screen), world);
    }
  }
}

TEST_F(CameraTest, ScreenPointsArePixelsFromTheBottomLeftOfTheViewport) {
  Node* node = Node::Create("Eye");
  auto* camera = node->AddComponent<Camera>();
  // Looking along +z from the origin: up and right in the world is up and right on the screen.
  ExpectNear(camera->WorldToScreenPoint({0, 0, 10}), {400, 200, 10});
  const Vector3 upRight = camera->WorldToScreenPoint({1, 1, 10});
  EXPECT_GT(upRight.x, 400);
  EXPECT_GT(upRight.y, 200);
  // The top edge of the view at distance 10 is tan(30 degrees) * 10 up.
  EXPECT_NEAR(camera->WorldToScreenPoint({0, std::tan(30 * kDegrees) * 10, 10}).y, 400, 1e-2f);

  camera->rect = {0.5f, 0, 0.5f, 1};  // the right half of the screen
  EXPECT_EQ(camera->pixelRect(), (Rect{400, 0, 400, 400}));
  EXPECT_FLOAT_EQ(camera->aspect(), 1);
  ExpectNear(camera->WorldToScreenPoint({0, 0, 10}), {600, 200, 10});
  ExpectNear(camera->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10});

  camera->orthographic = true;
  camera->orthographicSize = 2;
  // Half the height is 2 units wherever the point is.
  EXPECT_NEAR(camera->WorldToScreenPoint({0, 2, 3}).y, 400, 1e-3f);
  EXPECT_NEAR(camera->WorldToScreenPoint({-2, 0, 50}).x, 400, 1e-3f);
}

TEST_F(CameraTest, RaysGoFromTheNearPlaneThroughTheScreenPoint) {
  const float w = 800, h = 400;
  const Vector3 screenPoints[] = {{w / 2, h / 2, 0}, {0, 0, 0}, {w, 0, 0}, {0, h, 0}, {w, h, 0}};
  for (bool orthographic : {false, true}) {
    Camera* camera = Turned(orthographic);
    for (const Vector3& at : screenPoints) {
      SCOPED_TRACE(testing::Message() << (orthographic ? "orthographic " : "perspective ") << at.x << "," << at.y);
      const Ray ray = camera->ScreenPointToRay(at);
      EXPECT_NEAR(ray.direction.magnitude(), 1, 1e-5f);
      // The origin is on the near plane under the point, and every point of the ray is under it too.
      ExpectNear(camera->WorldToScreenPoint(ray.origin), {at.x, at.y, camera->nearClipPlane});
      const Vector3 far = camera->WorldToScreenPoint(ray.GetPoint(40));
      EXPECT_NEAR(far.x, at.x, 1e-2f);
      EXPECT_NEAR(far.y, at.y, 1e-2f);
      if (orthographic || (at.x == w / 2 && at.y == h / 2)) ExpectNear(ray.direction, Forward(*camera), 1e-5f);
    }
  }
  // Through a corner of a perspective view: tan of half the vertical angle up, times the aspect across.
  Camera* straight = Node::Create("Straight")->AddComponent<Camera>();
  const Vector3 d = straight->ScreenPointToRay({w, h, 0}).direction;
  EXPECT_NEAR(d.y / d.z, std::tan(30 * kDegrees), 1e-5f);
  EXPECT_NEAR(d.x / d.z, std::tan(30 * kDegrees) * 2, 1e-5f);
}

TEST_F(CameraTest, MainIsTheFirstEnabledCameraTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  Node::Create("Untagged")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), nullptr);

  Node* off = Node::Create("Off");
  off->SetTag("MainCamera");
  off->AddComponent<Camera>()->SetEnabled(false);
  Node* hidden = Node::Create("Hidden");
  hidden->SetTag("MainCamera");
  hidden->AddComponent<Camera>();
  hidden->SetActive(false);
  Node* on = Node::Create("On");
  on->SetTag("MainCamera");
  auto* main = on->AddComponent<Camera>();
  Node* later = Node::Create("Later");
  later->SetTag("MainCamera");
  later->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), main);
}

}  // namespace
}  // namespace kiln
