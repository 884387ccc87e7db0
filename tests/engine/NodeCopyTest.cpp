/*
 * Tests both forms of Instantiate: copying a live node tree, and building a tree from a JSON
 * template held in an EncodedAsset. Both depend on ComponentRegistry, which ties the name
 * "Test.Marker" to a type and to the fields that may be carried over. Marker records what it sees
 * in Awake and OnEnable, so the tests can tell that components wake only after the whole tree
 * stands, and that a failed template wakes nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ComponentRegistry.h"
#include "engine/EncodedAsset.h"
#include "engine/NodeCopy.h"
#include "engine/Transform.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

// Registered: its fields travel; its Awake checks that the copy's children already exist.
struct Marker : Behaviour {
  std::string label = "none";
  int count = 0;
  // Not a registered field, so a copy does not inherit it; it holds what the copy's own Awake saw.
  size_t childrenAtAwake = 0;
  int enables = 0;
  static inline int made = 0;  // awake ones, across every instance
  void Awake() override {
    childrenAtAwake = node()->children().size();
    ++made;
  }
  void OnEnable() override { ++enables; }
};
// Left out of SetUp's registration on purpose, so a copy has no way to carry it.
struct Unlisted : Behaviour {};

class NodeCopyTest : public ::testing::Test {
 protected:
  // Only label and count are registered, under the names the JSON templates use. The static
  // counter outlives a test, so it is set back to zero for each one.
  void SetUp() override {
    ComponentRegistry::Instance()
        .Register<Marker>("Test.Marker")
        .Field("label", &Marker::label)
        .Field("count", &Marker::count);
    Marker::made = 0;
  }
  Engine engine{test::VirtualClock()};
};

TEST_F(NodeCopyTest, CopiesTheTreeWithFieldsFlagsAndPlacement) {
  Node* original = Node::Create("Card");
  original->SetTag("Deck");
  original->SetLayer(5);
  original->transform()->SetLocalPosition({1, 2, 3});
  original->transform()->SetLocalScale({2, 2, 2});
  // Added before the children are, so the 2 that the copy's Awake records cannot come from simply
  // waking components in the order they were made.
  auto* marker = original->AddComponent<Marker>();
  marker->label = "ace";
  marker->SetEnabled(false);
  Node* face = Node::Create("Face", original);
  face->SetActive(false);
  Node::Create("Back", original)->AddComponent<Marker>()->label = "back";
  Node* shelf = Node::Create("Shelf");
  // Away from the origin so that the two ways of reparenting differ: keeping local coordinates
  // leaves the copy at x = 1, while keeping the world position would give 1 - 10 = -9.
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
  // The new parent is also the source, so the copy becomes a child of the tree being read. The
  // children to copy must be settled before that, or the copy would go on copying itself. The
  // original ends with Lid and the copy, the copy with its own Lid.
  Node* copy = Instantiate(original, original);
  EXPECT_EQ(copy->parent(), original);
  EXPECT_EQ(copy->GetComponent<Unlisted>(), nullptr);
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "not registered"));
  EXPECT_EQ(original->children().size(), 2u) << "the copy holds the original's one child, not itself";
  EXPECT_EQ(copy->children().size(), 1u);
}

// Wraps JSON text as an asset; the path given here is the one that must open every error message.
// The type can be changed to test its rejection.
EncodedAsset Template(std::string bytes, AssetType type = AssetType::NodeTemplate) {
  return EncodedAsset("Card", type, "Assets/UI/Card.prefab", std::move(bytes));
}

// The root and the inactive "Back" child both carry a Marker, so one template shows both a
// component that wakes and one that must wait.
const char* const kCard = R"({"name": "Card", "tag": "Deck", "position": [1, 2, 3],
  "components": [{"type": "Test.Marker", "fields": {"label": "ace", "count": 3}}],
  "children": [{"name": "Face"}, {"name": "Back", "active": false, "components": [{"type": "Test.Marker"}]}]})";

TEST_F(NodeCopyTest, TemplatesBuildAwakeUnderTheParentOrAtTheRoot) {
  Node* shelf = Node::Create("Shelf");
  const EncodedAsset card = Template(kCard);
  Node* placed = Instantiate(card, shelf);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->parent(), shelf);
  EXPECT_EQ(placed->tag(), "Deck");
  EXPECT_EQ(placed->transform()->localPosition(), (Vector3{1, 2, 3}));
  auto* marker = placed->GetComponent<Marker>();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->label, "ace");
  EXPECT_EQ(marker->count, 3);
  EXPECT_EQ(marker->childrenAtAwake, 2u) << "awake once the whole tree exists";
  EXPECT_EQ(marker->enables, 1);
  // Two Markers were built, but only the root's has woken; the one on "Back" exists with its
  // enable count still at 0.
  EXPECT_EQ(Marker::made, 1) << "the inactive child waits";
  EXPECT_EQ(placed->FindChild("Back")->GetComponent<Marker>()->enables, 0);

  // Without a parent the tree becomes a root of the active scene, and the same asset can be built
  // from again.
  Node* loose = Instantiate(card);
  EXPECT_NE(loose, placed);
  EXPECT_EQ(loose->parent(), nullptr);
  EXPECT_EQ(loose->scene(), engine.activeScene());
  EXPECT_EQ(loose->GetComponent<Marker>()->enables, 1);
}

TEST_F(NodeCopyTest, ABadTemplateThrowsNamingItsSourceAndBuildsNothing) {
  Node* shelf = Node::Create("Shelf");
  struct Case {
    std::string bytes;
    AssetType type;
    const char* problem;
  };
  // The last case reuses the valid card bytes, so only the asset's type can be the reason for
  // refusing it.
  const Case cases[] = {
      {"{\"name\": ", AssetType::NodeTemplate, "malformed JSON"},
      {R"({"tag": "Deck"})", AssetType::NodeTemplate, "has no \"name\""},
      {R"({"name": "Card", "components": [{"type": "Nope"}]})", AssetType::NodeTemplate, "'Nope' is not registered"},
      // The root's component is made before the child's field fails: still nothing may be built.
      {R"({"name": "Card", "components": [{"type": "Test.Marker"}], "children": [{"name": "Face",
          "components": [{"type": "Test.Marker", "fields": {"count": "lots"}}]}]})",
       AssetType::NodeTemplate, "node 'Card/Face': component 'Test.Marker': field 'count'"},
      {kCard, AssetType::Scene, "loaded as SceneAsset, not as a node template"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    try {
      Instantiate(Template(c.bytes, c.type), shelf);
      // Reached only if nothing was thrown. An exception not derived from std::runtime_error
      // leaves the loop and fails the test.
      ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), testing::StartsWith("Assets/UI/Card.prefab: "));
      EXPECT_THAT(e.what(), testing::HasSubstr(c.problem));
    }
  }
  // Checked after all cases together: the shelf is the scene's only root, so no half-built card
  // was left there or under the shelf, and no Awake ran.
  EXPECT_TRUE(shelf->children().empty());
  EXPECT_EQ(engine.activeScene()->roots().size(), 1u);
  EXPECT_EQ(Marker::made, 0);
}

}  // namespace
}  // namespace kiln
