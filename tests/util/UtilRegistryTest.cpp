/*
 * Exercises the list in Util that gives scene nodes integer handles, and the transform calls that
 * take either a handle or a node. A handle is the node's position in the list, so it stays valid
 * until the list is cleared. The list is static and outlasts a single test, which is why numbering
 * from 0 depends on clearing it first. Lookups that find no node yield null or a zero vector.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Transform.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NearVector.h"
#include "tests/support/VirtualClock.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

using Corvid::Util;
using kiln::Node;
using kiln::Vector3;

// Clears the list on both sides of a test, so handles start at 0 and no pointer to a node of a
// finished engine stays behind. The log is declared before the engine, so it is built first and
// destroyed last.
class UtilRegistry : public ::testing::Test {
 protected:
  void SetUp() override { Util::ClearGameObject(); }
  void TearDown() override { Util::ClearGameObject(); }
  size_t Errors(std::string_view text) { return log.Count(kiln::LogLevel::Error, text); }

  LogCapture log;
  kiln::Engine engine{VirtualClock(4)};
};

TEST_F(UtilRegistry, HandlesArePositionsAndBadInputIsLogged) {
  Node* table = Node::Create("Table");
  Node* seat = Node::Create("Seat");
  EXPECT_EQ(Util::AddGameObject(nullptr), -1);
  EXPECT_EQ(Errors("GameObjectDic add obj is null"), 1u);
  EXPECT_EQ(Util::AddGameObject(table), 0);
  EXPECT_EQ(Util::AddGameObject(seat), 1);
  EXPECT_EQ(Util::AddGameObject(table), 2) << "the same node again gets a second handle";
  EXPECT_EQ(Util::GetGameObject(0), table);
  EXPECT_EQ(Util::GetGameObject(1), seat);
  EXPECT_EQ(Util::GetGameObject(2), table);

  EXPECT_EQ(Util::GetGameObject(-1), nullptr);
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "index => -1"), 1u);
  // Drops the errors logged so far; otherwise the check for an empty log below would fail on them.
  log.Clear();
  EXPECT_EQ(Util::GetGameObject(3), nullptr);
  EXPECT_EQ(Util::GetGameObject(1 << 30), nullptr);
  EXPECT_TRUE(log.messages().empty()) << "past the end is quiet: " << log.Dump();
}

// The parent stands at x = 10 and is not turned, so world and local positions differ by 10 in x:
// world 1 is local -9, and local 1 is world 11. Setters are tried through the handle and through
// the node, and must act on the same transform.
TEST_F(UtilRegistry, PositionsRotationsAndMovesGoThroughHandlesOrNodes) {
  Node* parent = Node::Create("Parent");
  parent->transform()->SetLocalPosition({10, 0, 0});
  Node* chip = Node::Create("Chip", parent);
  const int handle = Util::AddGameObject(chip);

  Util::SetPosition(handle, 1, 2, 3);
  ExpectNear(Util::GetPosition(handle), {1, 2, 3});
  {
    SCOPED_TRACE("world, under a moved parent");
    ExpectNear(Util::GetLocalPosition(handle), {-9, 2, 3});
  }
  Util::SetLocalPosition(handle, 1, 0, 0);
  ExpectNear(Util::GetPosition(handle), {11, 0, 0});
  Util::SetLocalPosition(chip, 0, 0, 0);
  Util::SetPosition(chip, 10, 5, 0);
  ExpectNear(Util::GetLocalPosition(handle), {0, 5, 0});

  // A quarter turn about the vertical axis: the node's own x axis points along the world's -z.
  Util::SetRotation(handle, 0, 90, 0);
  ExpectNear(chip->transform()->localEulerAngles(), {0, 90, 0});
  // The last argument scales the step: 1 along the node's own x, times 2, moves it from (10, 5, 0)
  // to (10, 5, -2).
  Util::Translate(handle, 1, 0, 0, 2);
  ExpectNear(Util::GetPosition(handle), {10, 5, -2});
  Util::SetRotation(chip, 0, 0, 0);
  Util::Translate(chip, 0, 1, 0, 0.5f);
  ExpectNear(Util::GetPosition(handle), {10, 5.5f, -2});
}

TEST_F(UtilRegistry, MissingNodesGiveZerosAndChangeNothing) {
  Node* chip = Node::Create("Chip");
  chip->transform()->SetLocalPosition({1, 2, 3});
  const int handle = Util::AddGameObject(chip);
  kiln::Destroy(chip);
  // The node is expected to be gone after a frame has run, not right after Destroy.
  engine.RunFrame();
  EXPECT_EQ(Util::GetGameObject(handle), nullptr) << "a destroyed node reads as missing";
  EXPECT_EQ(Util::GetPosition(handle), (Vector3{}));
  // Four kinds of missing node follow: destroyed, past the end, negative and null. The calls must
  // return quietly, and the negative handle is logged once.
  Util::SetPosition(handle, 1, 1, 1);
  Util::SetLocalPosition(5, 1, 1, 1);
  Util::SetRotation(-2, 1, 1, 1);
  Util::Translate(nullptr, 1, 1, 1, 1);
  EXPECT_EQ(Errors("index => -2"), 1u);

  Node* live = Node::Create("Live");
  live->transform()->SetLocalPosition({4, 5, 6});
  // The destroyed node still occupies position 0, so the next handle is 1; slots are not reused
  // before the list is cleared.
  ASSERT_EQ(Util::AddGameObject(live), 1);
  Util::ClearGameObject();
  EXPECT_EQ(Util::GetLocalPosition(0), (Vector3{})) << "the handles went with the list";
  EXPECT_EQ(Util::GetGameObject(1), nullptr);
  EXPECT_EQ(Util::AddGameObject(live), 0) << "numbering starts again";
}

}  // namespace
}  // namespace corvid::test
