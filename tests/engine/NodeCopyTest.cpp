#include <gtest/gtest.h>

#include "engine/ComponentRegistry.h"
#include "engine/NodeCopy.h"
#include "engine/Transform.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

// Registered: its field travels; its Awake checks that the copy's children already exist.
struct Marker : Behaviour {
  std::string label = "none";
  size_t childrenAtAwake = 0;
  void Awake() override { childrenAtAwake = node()->children().size(); }
};
struct Unlisted : Behaviour {};

class NodeCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { ComponentRegistry::Instance().Register<Marker>("Test.Marker").Field("label", &Marker::label); }
  Engine engine{test::VirtualClock()};
};

TEST_F(NodeCopyTest, CopiesTheTreeWithFieldsFlagsAndPlacement) {
  Node* original = Node::Create("Card");
  original->SetTag("Deck");
  original->SetLayer(5);
  original->transform()->SetLocalPosition({1, 2, 3});
  original->transform()->SetLocalScale({2, 2, 2});
  auto* marker = original->AddComponent<Marker>();
  marker->label = "ace";
  marker->SetEnabled(false);
  Node* face = Node::Create("Face", original);
  face->SetActive(false);
  Node::Create("Back", original)->AddComponent<Marker>()->label = "back";
  Node* shelf = Node::Create("Shelf");
  shelf->transform()->SetLocalPosition({10, 0, 0});

  Node* copy = Instantiate(original, shelf);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original);
  EXPECT_EQ(copy->parent(), shelf);
  EXPECT_EQ(copy->name(), "Card");
  EXPECT_EQ(copy->tag(), "Deck");
  EXPECT_EQ(copy->layer(), 5);
  EXPECT_EQ(copy->transform()->localPosition(), (Vector3{1, 2, 3})) << "local coordinates kept";
  EXPECT_EQ(copy->transform()->localScale(), (Vector3{2, 2, 2}));
  auto* copied = copy->GetComponent<Marker>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->label, "ace");
  EXPECT_FALSE(copied->enabled());
  EXPECT_EQ(copied->childrenAtAwake, 2u) << "awake once the whole copy exists";
  ASSERT_NE(copy->FindChild("Face"), nullptr);
  EXPECT_FALSE(copy->FindChild("Face")->activeSelf());
  EXPECT_EQ(copy->FindChild("Back")->GetComponent<Marker>()->label, "back");
  EXPECT_EQ(Instantiate(nullptr), nullptr);
}

TEST_F(NodeCopyTest, UnregisteredComponentsAreLeftOutAndACopyIntoItselfStops) {
  test::LogCapture logs;
  Node* original = Node::Create("Box");
  original->AddComponent<Unlisted>();
  Node::Create("Lid", original);
  Node* copy = Instantiate(original, original);
  EXPECT_EQ(copy->parent(), original);
  EXPECT_EQ(copy->GetComponent<Unlisted>(), nullptr);
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "not registered"));
  EXPECT_EQ(original->children().size(), 2u) << "the copy holds the original's one child, not itself";
  EXPECT_EQ(copy->children().size(), 1u);
}

}  // namespace
}  // namespace kiln
