/*
 * Follows the JSON scene format from text to live nodes. Parsing yields plain descriptions and
 * needs no engine; loading or building then turns descriptions into nodes inside a scene and wakes
 * them. A probe component writes its lifecycle calls to a static log, which is how the tests see
 * wake order and prove that a failed load touched nothing. That log and the probe's Awake hook
 * outlive a test, so the fixture clears the log beforehand and drops the hook afterwards.
 */
#include "engine/SceneFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "tests/engine/TestProbe.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class SceneFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // Needed even by tests that only parse, because the parser itself rejects component types that
    // are not registered.
    test::Probe::Register();
    test::Probe::Log().clear();
  }
  // The hook captures locals of the test by reference. They are gone by now, so a hook left in
  // place would touch dead variables when a later test wakes a probe.
  void TearDown() override { test::Probe::awakeHook = nullptr; }
};

// Covers the cases that the tests below tell apart: "count" is a number written as a string, "big"
// does not fit 32 bits, Off is inactive, and Second gives nothing but its name.
constexpr const char* kTree = R"({"name": "Tree", "nodes": [
  {"name": "Root", "tag": "Player", "layer": 5, "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
   "components": [{"type": "TestProbe", "fields": {"label": "root", "count": "12", "speed": 1.5, "flag": true,
                                                    "big": 9000000000}}],
   "children": [
     {"name": "Child", "components": [{"type": "TestProbe", "fields": {"label": "child"}}],
      "children": [{"name": "Leaf", "tag": "Leafy", "components": [{"type": "TestProbe", "fields": {"label": "leaf"}}]}]},
     {"name": "Off", "active": false, "components": [{"type": "TestProbe", "fields": {"label": "off"}}]}
   ]},
  {"name": "Second"}
]})";

// Looks at the descriptions alone. The component fields are only counted here; their converted
// values are checked on the built probe in the next test.
TEST_F(SceneFileTest, ParsesEveryMember) {
  const auto scene = ParseSceneFile(kTree, "tree.kiln");
  EXPECT_EQ(scene.name, "Tree");
  ASSERT_EQ(scene.nodes.size(), 2u);
  const auto& root = scene.nodes[0];
  EXPECT_EQ(root.tag, "Player");
  EXPECT_EQ(root.layer, 5);
  EXPECT_EQ(root.position, (Vector3{1, 2, 3}));
  EXPECT_EQ(root.rotation, (Vector3{0, 90, 0}));
  EXPECT_EQ(root.scale, (Vector3{2, 2, 2}));
  ASSERT_EQ(root.components.size(), 1u);
  EXPECT_EQ(root.components[0].type, "TestProbe");
  EXPECT_EQ(root.components[0].fields.size(), 5u);
  EXPECT_EQ(root.children.size(), 2u);
  EXPECT_FALSE(root.children[1].active);
  // Second shows the defaults for members left out: the tag "Untagged", active, and a scale of 1
  // on each axis.
  const auto& second = scene.nodes[1];
  EXPECT_EQ(second.tag, "Untagged");
  EXPECT_TRUE(second.active);
  EXPECT_EQ(second.scale, (Vector3{1, 1, 1}));

  // A template's top level is the node itself, where a scene's top level is an object holding a
  // "nodes" array.
  const auto prefab = ParseNodeTemplate(R"({"name": "Bullet", "children": [{"name": "Trail"}]})", "bullet.prefab");
  EXPECT_EQ(prefab.name, "Bullet");
  ASSERT_EQ(prefab.children.size(), 1u);
}

TEST_F(SceneFileTest, BuildsTheTreeAndAwakensItOnceComplete) {
  Engine engine(test::VirtualClock());
  Scene& scene = engine.scenes().LoadSceneFromText(kTree, "tree.kiln", LoadSceneMode::Single);
  EXPECT_EQ(scene.name(), "Tree");
  EXPECT_EQ(engine.scenes().GetActiveScene(), &scene);
  ASSERT_EQ(scene.roots().size(), 2u);
  Node* root = scene.roots()[0].get();
  EXPECT_EQ(root->tag(), "Player");
  EXPECT_EQ(root->layer(), 5);
  EXPECT_EQ(root->transform()->localPosition(), (Vector3{1, 2, 3}));
  EXPECT_NEAR(root->transform()->localEulerAngles().y, 90, 1e-3);
  EXPECT_EQ(root->transform()->localScale(), (Vector3{2, 2, 2}));
  auto* probe = root->GetComponent<test::Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->label, "root");
  // The file has the string "12", so the text was converted to the type of the field.
  EXPECT_EQ(probe->count, 12);
  EXPECT_FLOAT_EQ(probe->speed, 1.5f);
  EXPECT_TRUE(probe->flag);
  // 9000000000 is above 4294967296, so passing through a 32-bit integer anywhere on the way would
  // change it.
  EXPECT_EQ(probe->big, 9000000000);
  // FindChild takes a path relative to the node it is called on, without that node's own name,
  // while Path starts at the root's name.
  EXPECT_EQ(root->FindChild("Child/Leaf")->scene(), &scene);
  EXPECT_EQ(root->FindChild("Child/Leaf")->Path(), "Root/Child/Leaf");
  // The inactive node's component is not awake; everything else is, parents first.
  EXPECT_THAT(test::Probe::Log(), ElementsAre("root:Awake", "root:OnEnable", "child:Awake", "child:OnEnable",
                                              "leaf:Awake", "leaf:OnEnable"));
  // The component is there on the inactive node, so its absence from the log means that waking was
  // withheld, not that building skipped it.
  EXPECT_FALSE(root->FindChild("Off")->GetComponent<test::Probe>()->awake());

  // Lookup across loaded scenes: by name, by path, by tag; inactive nodes are not found.
  EXPECT_EQ(engine.Find("Leaf"), root->FindChild("Child/Leaf"));
  EXPECT_EQ(engine.Find("Root/Child/Leaf"), root->FindChild("Child/Leaf"));
  // A leading slash is accepted and changes nothing, since a path starts at a root anyway.
  EXPECT_EQ(engine.Find("/Root/Child"), root->FindChild("Child"));
  EXPECT_EQ(engine.Find("Child/Leaf"), nullptr) << "a path starts at a root";
  EXPECT_EQ(engine.Find("Off"), nullptr);
  EXPECT_EQ(engine.FindWithTag("Leafy"), root->FindChild("Child/Leaf"));
  EXPECT_EQ(engine.FindWithTag("Player"), root);
  // Off carries the default tag too, but it is inactive and so is left out: two nodes, not three.
  EXPECT_EQ(engine.FindAllWithTag("Untagged").size(), 2u) << "Child and Second";
  EXPECT_EQ(engine.FindWithTag("Nobody"), nullptr);
}

TEST_F(SceneFileTest, AwakeSeesTheWholeTree) {
  Engine engine(test::VirtualClock());
  auto description = ParseNodeTemplate(
      R"({"name": "P", "components": [{"type": "TestProbe", "fields": {"label": "p"}}],
          "children": [{"name": "C", "components": [{"type": "TestProbe", "fields": {"label": "c"}}]}]})",
      "p.prefab");
  std::vector<std::string> seenAtAwake;
  // Runs inside Awake and notes whether a child C can be found at that moment: "p+C" for the
  // parent, plain "c" for the child, which has no C below it.
  test::Probe::awakeHook = [&](test::Probe& p) {
    seenAtAwake.push_back(p.label + (p.node()->FindChild("C") ? "+C" : ""));
  };
  Scene& scene = engine.CreateScene("S");
  Node* built = BuildNode(description, scene, nullptr);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->scene(), &scene);
  ASSERT_NE(built->FindChild("C"), nullptr);
  // Has to be checked before the second BuildNode, because the hook is still installed and keeps
  // adding to the list.
  EXPECT_THAT(seenAtAwake, ElementsAre("p+C", "c")) << "the parent's Awake runs once its child exists";
  // A template built under a parent joins the parent's scene.
  Node* under = BuildNode(description, scene, built->FindChild("C"));
  // The same description can be built again, and a name may recur along a path: the new P hangs
  // under C, which hangs under the first P.
  EXPECT_EQ(under->Path(), "P/C/P");
  EXPECT_EQ(under->scene(), &scene);
}

// One row of the table below: the scene text, and a fragment that the error message must contain.
struct Malformed {
  const char* text;
  const char* problem;
};
class MalformedScene : public testing::TestWithParam<Malformed> {
 protected:
  // Without this, the rows about TestProbe's fields would fail on the unregistered type and not
  // reach the field problem they are for.
  void SetUp() override { test::Probe::Register(); }
};

TEST_P(MalformedScene, NamesTheSourceAndTheProblem) {
  try {
    ParseSceneFile(GetParam().text, "Scenes/Bad.kiln");
    // Ends only this row, since each row runs as a test of its own.
    FAIL() << "accepted " << GetParam().text;
  } catch (const std::runtime_error& e) {
    // The source name is passed in beside the text, so the parser has to put it in front of the
    // message itself.
    EXPECT_THAT(e.what(), testing::StartsWith("Scenes/Bad.kiln: "));
    EXPECT_THAT(e.what(), HasSubstr(GetParam().problem));
  }
}

// Line and column count from 1: in the second line of the "[1,, 2]" row the bracket is column 11,
// the 1 is column 12, and the second comma, where parsing stops, is column 14. A node's problem is
// reported with its path, as in 'A/B'. A null field is refused and not taken as absent, and a
// member given twice is an error instead of the last one winning.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedScene,
    testing::Values(
        Malformed{"", "malformed JSON"}, Malformed{"{\"name\": \"S\",\n \"nodes\": [1,, 2]}", "malformed JSON at line 2, column 14: "},
        Malformed{R"({"name": "S", "nodes": [)", "malformed JSON"},
        Malformed{R"("just text")", "the scene must be an object"},
        Malformed{R"({"nodes": []})", "the scene has no \"name\""},
        Malformed{R"({"name": 1})", "\"name\" must be a string"},
        Malformed{R"({"name": "S", "nodes": {}})", "\"nodes\" must be an array"},
        Malformed{R"({"name": "S", "nodez": []})", "unknown member 'nodez'"},
        Malformed{R"({"name": "S", "nodes": [{"tag": "x"}]})", "a node has no \"name\""},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "children": [{"layer": 1}]}]})", "a node under 'A' has no"},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "layer": 32}]})", "node 'A' \"layer\""},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "active": "yes"}]})", "node 'A' \"active\""},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "position": [1, 2]}]})", "node 'A' \"position\" must be an array"},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "scale": [1, "2", 3]}]})", "\"scale\" must hold three numbers"},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "rotation": {"x": 1}}]})", "\"rotation\" must be an array"},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "components": [{}]}]})", "component 0 has no \"type\""},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                  "component type 'Nope' is not registered"},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "children": [{"name": "B", "components": [{"type": "TestProbe", "fields": {"colour": 1}}]}]}]})",
                  "node 'A/B' component 0 'TestProbe': field 'colour' does not exist"},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "components": [{"type": "TestProbe", "fields": {"label": [1]}}]}]})",
                  "field 'label' must be a bool, a number or a string"},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "components": [{"type": "TestProbe", "fields": {"label": null}}]}]})",
                  "field 'label' must be"},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "components": [{"type": "TestProbe", "fields": []}]}]})",
                  "\"fields\" must be an object"},
        Malformed{R"({"name": "S", "nodes": [{"name": "A", "name": "B"}]})", "given twice"}));

// The value "many" gets past the parser, because a string is an allowed kind of field value, and
// fails only when it is converted to the probe's integer. The load must therefore find this out
// before it tears down the current scene, although the mode is Single.
TEST_F(SceneFileTest, FieldThatDoesNotFitFailsTheLoadAndLosesNothing) {
  Engine engine(test::VirtualClock());
  Scene& first = engine.scenes().LoadSceneFromText(R"({"name": "First", "nodes": [{"name": "Keep",
      "components": [{"type": "TestProbe", "fields": {"label": "keep"}}]}]})",
                                                   "first.kiln", LoadSceneMode::Single);
  // Drops the entries from waking "keep", so anything in the log afterwards was caused by the
  // failed load.
  test::Probe::Log().clear();
  try {
    engine.scenes().LoadSceneFromText(R"({"name": "Bad", "nodes": [{"name": "A", "children": [{"name": "B",
        "components": [{"type": "TestProbe", "fields": {"label": "b", "count": "many"}}]}]}]})",
                                      "bad.kiln", LoadSceneMode::Single);
    FAIL() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "bad.kiln: node 'A/B': component 'TestProbe': field 'count': value \"many\" does not fit");
  }
  EXPECT_TRUE(test::Probe::Log().empty()) << "nothing was torn down or awoken";
  EXPECT_EQ(engine.scenes().GetActiveScene(), &first);
  // Still one scene: the half-built one is not left in the list.
  EXPECT_EQ(engine.scenes().sceneCount(), 1);
  EXPECT_NE(engine.Find("Keep"), nullptr);
}

}  // namespace
}  // namespace kiln
