/*
 * Tests ray hits on single box and sphere colliders, then the scene-wide Physics::Raycast that
 * picks among them. The collider tests check distance, point and normal under position, rotation,
 * scale and local centre. The scene test changes one condition at a time (enabled flag, node
 * activity, layer, range, destruction) and watches which collider becomes the nearest.
 */
#include "engine/Physics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/BoxCollider.h"
#include "engine/Node.h"
#include "engine/SphereCollider.h"
#include "engine/Transform.h"
#include "tests/engine/TestSupport.h"
#include "tests/support/NearVector.h"

namespace kiln {
namespace {

using corvid::test::ExpectNear;

class RaycastTest : public ::testing::Test {
 protected:
  // Makes a root node, so the local placement given here is also its world placement, and returns
  // the new collider for the test to adjust.
  template <class C>
  C* Place(const char* name, const Vector3& position, const Vector3& euler = {}, const Vector3& scale = {1, 1, 1}) {
    Node* node = Node::Create(name);
    node->transform()->SetLocalPosition(position);
    node->transform()->SetLocalEulerAngles(euler);
    node->transform()->SetLocalScale(scale);
    return node->AddComponent<C>();
  }
  Engine engine{test::VirtualClock()};
};

TEST_F(RaycastTest, BoxesAreHitUnderTheirWholePlacement) {
  // For a case that must miss, distance and normal are placeholders that are not compared.
  struct Case {
    const char* what;
    Vector3 position, euler, scale, center, size;
    Ray ray;
    bool hits;
    float distance;
    Vector3 normal;
  };
  // About 0.7071. It serves twice: as the reach of a unit box turned by 45 degrees, and as each
  // component of that box's slanted normals.
  const float diagonal = std::sqrt(2.0f) / 2;  // half the diagonal of a unit square
  // In the third case the centre lies at z = 5 + 2 * -1 = 3 and half the depth is 0.5 * 2 / 2 =
  // 0.5, so the front is at 2.5. In the turned case the near edge is at 5 - 0.7071 and the 45
  // degree face recedes by the ray's offset of 0.2, giving about 4.493, just under the unturned
  // 4.5.
  const Case cases[] = {
      {"plain, from the front", {0, 0, 5}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, true, 4.5f, {0, 0, -1}},
      {"scaled along the ray", {0, 0, 5}, {}, {1, 1, 4}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, true, 3, {0, 0, -1}},
      {"size and center in local space, scaled", {0, 0, 5}, {}, {2, 2, 2}, {0, 0, -1}, {1, 1, 0.5f},
       {{0, 0, 0}, {0, 0, 1}}, true, 2.5f, {0, 0, -1}},
      {"turned 45 degrees: a slanted face, nearer than the unturned one", {0, 0, 5}, {0, 45, 0}, {1, 1, 1}, {},
       {1, 1, 1}, {{0.2f, 0, 0}, {0, 0, 1}}, true, 5 - diagonal + 0.2f, {diagonal, 0, -diagonal}},
      {"turned, the ray passes beside it", {0.8f, 0, 5}, {0, 45, 0}, {1, 1, 1}, {}, {1, 1, 1},
       {{0, 0, 0}, {0, 0, 1}}, false, 0, {}},
      {"from the side, hits the side face", {0, 0, 5}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{-5, 0, 5}, {1, 0, 0}}, true, 4.5f,
       {-1, 0, 0}},
      {"negative scale is a mirror, not a hole", {0, 0, 5}, {}, {-1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, true,
       4.5f, {0, 0, -1}},
      {"behind the origin", {0, 0, -5}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, false, 0, {}},
      {"starting inside", {0, 0, 0}, {}, {1, 1, 1}, {}, {2, 2, 2}, {{0, 0, 0}, {0, 0, 1}}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* box = Place<BoxCollider>(c.what, c.position, c.euler, c.scale);
    box->center = c.center;
    box->size = c.size;
    auto hit = box->Raycast(c.ray, 100);
    ASSERT_EQ(hit.has_value(), c.hits);
    if (hit) {
      EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
      ExpectNear(hit->point, c.ray.GetPoint(c.distance), 1e-4f);
      ExpectNear(hit->normal, c.normal, 1e-4f);
      EXPECT_EQ(hit->collider.get(), box);
    }
    // The node is destroyed and a frame run before the next case, so each case has only its own
    // box.
    Destroy(box->node());
    engine.RunFrame();
  }
}

TEST_F(RaycastTest, SpheresScaleByTheirLargestAxis) {
  // The radius takes the largest scale by absolute value: |-3| * 0.5 = 1.5. The rotation must not
  // change it.
  auto* sphere = Place<SphereCollider>("Ball", {0, 0, 10}, {0, 30, 0}, {1, -3, 2});
  sphere->radius = 0.5f;
  sphere->center = {0, 0, 1};  // local: 2 units further along z after the scale and the turn
  // Unlike the radius, the centre is scaled per axis, so local z 1 becomes 2. Turned by 30 degrees
  // and moved, it ends at z = 10 + 2 * cos 30, about 11.73.
  const Vector3 center = sphere->transform()->rotation() * Vector3{0, 0, 2} + Vector3{0, 0, 10};
  EXPECT_FLOAT_EQ(sphere->worldRadius(), 1.5f);
  // Aimed straight at the centre, so the hit comes one radius before it, at about 10.23, with the
  // normal pointing back along the ray.
  const Ray ray{{center.x, center.y, 0}, {0, 0, 1}};
  auto hit = sphere->Raycast(ray, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, center.z - 1.5f, 1e-4f);
  ExpectNear(hit->normal, {0, 0, -1}, 1e-4f);
  // Grazing past the scaled radius misses; from inside there is no hit.
  EXPECT_FALSE(sphere->Raycast({{center.x + 1.6f, center.y, 0}, {0, 0, 1}}, 100));
  EXPECT_TRUE(sphere->Raycast({{center.x + 1.4f, center.y, 0}, {0, 0, 1}}, 100));
  EXPECT_FALSE(sphere->Raycast({center, {0, 0, 1}}, 100));
  // The surface is at center.z - 1.5, so this limit ends 0.1 short of it.
  EXPECT_FALSE(sphere->Raycast(ray, center.z - 1.6f)) << "beyond the maximum distance";
}

TEST_F(RaycastTest, PhysicsFindsTheNearestEnabledColliderOfActiveNodesInTheMask) {
  const Ray ray{{0, 0, 0}, {0, 0, 2}};  // not of unit length: distances are still in world units
  EXPECT_FALSE(Physics::Raycast(ray));

  // Created farthest first, so returning the first collider found would not pass for returning the
  // nearest.
  auto* far = Place<BoxCollider>("Far", {0, 0, 20});
  auto* middle = Place<SphereCollider>("Middle", {0, 0, 10});
  auto* nearest = Place<BoxCollider>("Near", {0, 0, 5});
  // Nearer in z than the others, but it spans x from 4.5 to 5.5 and the ray runs along x = 0, so
  // it must not be chosen.
  Place<BoxCollider>("Aside", {5, 0, 2});
  auto hit = Physics::Raycast(ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider.get(), nearest);
  EXPECT_FLOAT_EQ(hit->distance, 4.5f);

  nearest->enabled = false;
  EXPECT_EQ(Physics::Raycast(ray)->collider.get(), middle);
  middle->node()->SetActive(false);
  EXPECT_EQ(Physics::Raycast(ray)->collider.get(), far);
  // An inactive parent hides its children's colliders too.
  Node* holder = Node::Create("Holder");
  // The near box is disabled and the middle node inactive at this point, so "Far" is the only
  // target left, and hiding its parent leaves the ray with nothing.
  far->node()->SetParent(holder);
  holder->SetActive(false);
  EXPECT_FALSE(Physics::Raycast(ray));
  holder->SetActive(true);
  middle->node()->SetActive(true);
  nearest->enabled = true;

  nearest->node()->SetLayer(3);
  middle->node()->SetLayer(4);
  // Bit n of the mask stands for layer n. "Far" was given no layer and is found through bit 0.
  EXPECT_EQ(Physics::Raycast(ray, Physics::kInfinity, 1 << 4)->collider.get(), middle);
  EXPECT_EQ(Physics::Raycast(ray, Physics::kInfinity, (1 << 3) | (1 << 4))->collider.get(), nearest);
  EXPECT_EQ(Physics::Raycast(ray, Physics::kInfinity, 1 << 0)->collider.get(), far);
  EXPECT_FALSE(Physics::Raycast(ray, Physics::kInfinity, 1 << 7));

  // The near face is at exactly 4.5, so the maximum distance is inclusive.
  EXPECT_EQ(Physics::Raycast(ray, 4.5f)->collider.get(), nearest);
  EXPECT_FALSE(Physics::Raycast(ray, 4.4f));
  EXPECT_FALSE(Physics::Raycast({{0, 0, 0}, {0, 0, 0}})) << "a ray needs a direction";

  Destroy(nearest->node());
  engine.RunFrame();
  EXPECT_EQ(Physics::Raycast(ray)->collider.get(), middle) << "a destroyed node is not hit";
}

}  // namespace
}  // namespace kiln
