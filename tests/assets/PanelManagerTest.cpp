/*
 * Drives the panel manager of a running engine, mostly through Lua calls, and checks the outcome
 * from C++: the nodes in the tree, the current panel with its back stack, and the reference count
 * that the versioning package keeps on each template. Opening is asynchronous, so a test asks for
 * a panel, runs frames until a condition holds and then asserts. The wait ends without a failure
 * after 50 frames, so it is the assertion behind it that reports a panel that never came.
 */
#include <gtest/gtest.h>

#include "assets/LuaBehaviour.h"
#include "assets/PanelManager.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Root.h"
#include "tests/assets/PanelFixture.h"

namespace corvid::test {
namespace {

class PanelManagerTest : public PanelFixture {
 protected:
  // Opens a panel by name through the scripts and runs frames until it is current (or a limit).
  void Change(const std::string& name, bool back = true) {
    // The callback appends the node's name to the global `opened`, which starts as nil. The string
    // therefore records both the order and the number of openings.
    Lua("Corvid.PanelManager.Instance:OnChangePanel('" + name + "', false, " + (back ? "true" : "false") +
        ", function(node) opened = (opened or '') .. node.name .. ' ' end, {})");
    // Neither this wait nor a failed script call ends the calling test, because a fatal assertion
    // leaves only the helper. Callers check Current() themselves.
    FramesUntil([&] { return Current() == name; });
  }
  // "none" stands for a null current panel, which lets tests compare plain strings.
  std::string Current() const {
    Corvid::LuaBehaviour* panel = panels->CurrentPanel();
    return panel ? panel->PanelName : "none";
  }
  // Gives the names in stack order, the newest last, with a space after each: "PanelA PanelB ". An
  // empty stack gives "".
  std::string Stack() const {
    std::string out;
    for (const auto& name : panels->BackPanelNames) out += name + " ";
    return out;
  }
};

TEST_F(PanelManagerTest, ChangingAndGoingBackOpensTheEarlierPanelAsCurrent) {
  Change("PanelA");
  ASSERT_EQ(Current(), "PanelA") << log.Dump();
  kiln::Node* a = engine->Find("PanelA");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->parent(), guiOne);
  EXPECT_EQ(References(Ui("PanelA")), 1);

  Change("PanelB");
  EXPECT_EQ(Current(), "PanelB");
  EXPECT_EQ(engine->Find("PanelA"), nullptr) << "changing closes the current panel";
  EXPECT_EQ(References(Ui("PanelA")), 0) << "closing gave the template back";
  EXPECT_EQ(Stack(), "PanelA PanelB ");

  // Going back takes PanelB off the end and reopens PanelA without pushing it again, so the stack
  // ends with one name. The opening callback runs once more, which makes PanelA appear a second
  // time in `opened`.
  panels->OnBackPanel();
  FramesUntil([&] { return Current() == "PanelA"; });
  EXPECT_EQ(Current(), "PanelA");
  EXPECT_EQ(engine->Find("PanelB"), nullptr);
  EXPECT_EQ(Stack(), "PanelA ");
  EXPECT_EQ(References(Ui("PanelB")), 0);
  EXPECT_EQ(References(Ui("PanelA")), 1);
  EXPECT_EQ(Run("return opened"), "ok:PanelA PanelB PanelA ") << "the record kept the function";
  EXPECT_TRUE(log.Contains("StartCreatePanel------>>>>PanelA"));

  panels->CloseCurrentPanel();
  Frames(1);
  EXPECT_EQ(Current(), "none");
  EXPECT_EQ(References(Ui("PanelA")), 0);
}

// With no earlier panel to return to, going back empties the stack and forgets the record, but
// neither closes nor reopens anything. The three frames give a late change time to show.
TEST_F(PanelManagerTest, GoingBackWithOnlyTheCurrentPanelOnTheStackDropsItsRecord) {
  Change("PanelA");
  ASSERT_NE(panels->GetPanelData("PanelA"), nullptr);
  panels->OnBackPanel();
  Frames(3);
  EXPECT_EQ(Current(), "PanelA");
  EXPECT_EQ(Stack(), "");
  EXPECT_EQ(panels->GetPanelData("PanelA"), nullptr);
  EXPECT_NE(engine->Find("PanelA"), nullptr) << "the panel stays open";
}

TEST_F(PanelManagerTest, ASecondLayerPanelThatClosesTheLastLeavesNoCurrentPanel) {
  Change("PanelA");
  // The third argument, false, puts the panel under guiTwo, and the last one, true, closes the
  // panel that was open.
  Lua("Corvid.PanelManager.Instance:CreatePanel('PanelB', false, false, nil, nil, true)");
  FramesUntil([&] { return engine->Find("PanelB"); });
  Frames(1);
  EXPECT_EQ(Current(), "none");
  kiln::Node* b = engine->Find("PanelB");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->parent(), guiTwo);
  EXPECT_EQ(engine->Find("PanelA"), nullptr);
  EXPECT_EQ(References(Ui("PanelA")), 0);
  EXPECT_EQ(References(Ui("PanelB")), 1) << "the panel's component holds its template";
}

TEST_F(PanelManagerTest, APanelThatDoesNotCloseTheLastOpensBesideIt) {
  Change("PanelA");
  Lua("Corvid.PanelManager.Instance:CreatePanel('PanelB', false, true, nil, nil, false)");
  // PanelA stays current here, so Current() cannot signal that PanelB is ready. The wait is for
  // its node and the component on it.
  FramesUntil([&] { return engine->Find("PanelB") && engine->Find("PanelB")->GetComponent<Corvid::LuaBehaviour>(); });
  EXPECT_EQ(Current(), "PanelA");
  EXPECT_NE(engine->Find("PanelA"), nullptr);
  ASSERT_NE(engine->Find("PanelB"), nullptr);
  EXPECT_EQ(engine->Find("PanelB")->GetComponent<Corvid::LuaBehaviour>()->PanelName, "PanelB");
}

TEST_F(PanelManagerTest, AssetsGoToTheCurrentPanelTheCombatCacheOrNobody) {
  auto load = [](const std::string& path) { return Strata::Asset::Load(path, kiln::AssetType::Texture); };
  // The same handle is offered twice, first with no panel open and then with PanelA current, so
  // only the manager's state can explain the different answers.
  auto coin = load(Art("Icons/coin.png"));
  EXPECT_FALSE(panels->AddPanelAssets(coin, "coin")) << "declined while no panel is current";

  Change("PanelA");
  auto glow = load(Art("UIShader/glow.png"));
  EXPECT_TRUE(panels->AddPanelAssets(glow, "glow")) << "shader assets count as taken";
  EXPECT_TRUE(panels->AddPanelAssets(coin, "coin")) << "taken by the current panel";
  // From here on assets go to the combat cache. Only fire and hit are added after the switch,
  // hence the size of 2.
  panels->SetCombatState(true);
  auto fire = load(Art("Skill/fire.png"));
  auto hit = load(Art("Combat/hit.png"));
  EXPECT_TRUE(panels->AddPanelAssets(fire, "fire"));
  EXPECT_TRUE(panels->AddPanelAssets(hit, Art("Combat/hit.png")));
  EXPECT_EQ(panels->cacheBundle.size(), 2u);
  auto& held = panels->CurrentPanel()->bundle;
  EXPECT_FALSE(held.contains(fire)) << "combat assets are not the panel's";
  EXPECT_FALSE(held.contains(glow));

  // Clearing gives back the references of both cached assets and also ends combat caching. The
  // count of 1 left on glow comes from this test's own load.
  panels->ClearCombatCacheAsset();
  EXPECT_FALSE(panels->isCombatCache);
  EXPECT_EQ(References(Art("Skill/fire.png")), 0);
  EXPECT_EQ(References(Art("Combat/hit.png")), 0);
  EXPECT_EQ(References(Art("UIShader/glow.png")), 1) << "never tracked: it stays loaded";
}

TEST_F(PanelManagerTest, APanelNameThatIsNoAssetOrABrokenTemplateCreatesNothing) {
  // Set beforehand so that "ok:false" means the callback did not run; an unset global would read
  // as nil.
  Lua("called = false");
  Lua("Corvid.PanelManager.Instance:CreatePanel('Nowhere', false, true, function() called = true end, {}, true)");
  Lua("Corvid.PanelManager.Instance:CreatePanel('Broken', false, true, function() called = true end, {}, true)");
  // The logged error marks the end of the Broken load. The two frames after it would let a late
  // callback or node appear.
  FramesUntil([&] { return log.Contains("CreatePanel Broken: "); });
  Frames(2);
  EXPECT_EQ(Run("return called"), "ok:false");
  EXPECT_EQ(engine->Find("Nowhere"), nullptr);
  EXPECT_EQ(engine->Find("Broken"), nullptr);
  EXPECT_EQ(Current(), "none");
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "CreatePanel Broken: ")) << log.Dump();
  EXPECT_EQ(References(Ui("Broken")), 0) << "the failed panel's reference went back";
}

// The hall's widget root over the first layer, pixel for pixel with the screen's centre as origin.
TEST_F(PanelManagerTest, TapsAtScreenPointsReachThePanelsHandlers) {
  kiln::Node* hall = kiln::Node::Create("UI_Hall");
  auto* root = hall->AddComponent<kiln::ui::Root>();
  kiln::Node::Create("Camera", hall)->AddComponent<kiln::ui::Camera>();
  // First-layer panels open under guiOne, so it has to hang below the widget root before clicks
  // can reach their buttons.
  guiOne->transform()->SetParent(hall->transform());
  EXPECT_EQ(Run("return Corvid.PanelManager.Instance.mRoot == kiln.Node.Find('UI_Hall'):GetComponent('kiln.ui.Root')"),
            "ok:true");
  EXPECT_EQ(panels->mRoot(), root);

  // Both handlers are registered before the last line raises its error. The panel still becomes
  // current and its buttons work, so a failing callback does not undo the opening.
  Lua(R"(
    heard = {}
    Corvid.PanelManager.Instance:OnChangePanel('PanelA', false, true, function(node)
      local b = node:GetComponent('Corvid.LuaBehaviour')
      b:AddClick(node.transform:Find('Bottom/Ok').node, function(ok) heard[#heard + 1] = ok.name end)
      b:AddClick(node.transform:Find('Bottom/Cancel').node, function() error('cancel is broken') end)
      node.transform:Find('Missing').node:SetActive(false)   -- a template without the node the script expects
    end, {}))");
  FramesUntil([&] { return Current() == "PanelA"; });
  ASSERT_EQ(Current(), "PanelA");
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "stack traceback")) << "the failing callback is logged";

  // Offsets from the centre match the template. Ok covers x -50 to 50 and y -120 to -80, so (10,
  // -110) hits it; Cancel covers x 150 to 250, so (100, -100) falls in the gap.
  const float cx = engine->screen().width() / 2.0f, cy = engine->screen().height() / 2.0f;
  // The failing handler is clicked first, so hearing Ok afterwards shows that its error does not
  // stop later clicks.
  engine->ui().Click({cx + 200, cy - 100});  // Cancel: its handler fails
  engine->ui().Click({cx + 10, cy - 110});   // Ok
  engine->ui().Click({cx + 100, cy - 100});  // between the two buttons
  Frames(1);
  EXPECT_EQ(Run("return table.concat(heard, ' ')"), "ok:Ok");
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "cancel is broken"));

  panels->CloseCurrentPanel();
  Frames(1);
  engine->ui().Click({cx + 10, cy - 110});
  EXPECT_EQ(Run("return #heard"), "ok:1") << "the closed panel's button is gone";
  EXPECT_EQ(References(Ui("PanelA")), 0);
}

// An image named as a panel fails to load: the versioning package gives that load's reference back itself.
TEST_F(PanelManagerTest, APanelThatFailsToLoadIsReleasedOnceByTheVersioningPackage) {
  Lua("Corvid.PanelManager.Instance:CreatePanel('fire', false, true, nil, nil, true)");
  FramesUntil([&] { return log.Contains("Unable to load"); });
  Frames(3);
  EXPECT_EQ(engine->Find("fire"), nullptr);
  EXPECT_EQ(References(Art("Skill/fire.png")), 0);
  // References also gives 0 for an asset that has left the cache, so the count alone cannot reveal
  // a second release; the warning would.
  EXPECT_FALSE(log.Contains(kiln::LogLevel::Warning, "Release BundledAsset")) << "released twice\n" << log.Dump();
}

TEST_F(PanelManagerTest, ClosingByNameDestroysWithoutReleasing) {
  Change("PanelA");
  panels->ClosePanel("PanelA");
  // Closing a name that is not open is accepted and changes nothing.
  panels->ClosePanel("Nowhere");
  Frames(1);
  EXPECT_EQ(engine->Find("PanelA"), nullptr);
  EXPECT_EQ(Current(), "none") << "the current panel's node is gone";
  EXPECT_EQ(References(Ui("PanelA")), 1) << "destroying is not closing: the reference stays";
  EXPECT_TRUE(log.Contains("~PanelA was destroy!"));
}

}  // namespace
}  // namespace corvid::test
