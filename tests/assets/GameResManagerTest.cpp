/*
 * Checks who holds the reference of each asset that the game's resource manager loads, and when it
 * is given back. Scripts load through the global res; an open panel records what is loaded
 * meanwhile and releases it on closing, while without a panel the reference stays with the load or
 * with the created node. The remaining tests cover the list of game bundles, the pictures put on
 * widgets, file names and the stored parents. Closing and asynchronous loading need frames to run
 * before the counts are read.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/AssetBundleManager.h"
#include "assets/GameResManager.h"
#include "assets/LuaBehaviour.h"
#include "base/AppConst.h"
#include "engine/EncodedAsset.h"
#include "engine/Node.h"
#include "engine/ui/Texture.h"
#include "tests/assets/BundleFiles.h"
#include "tests/assets/PanelFixture.h"

namespace corvid::test {
namespace {

class GameResManagerTest : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    // The component is on its node before the script reads Instance, and res keeps that one object
    // for the whole test.
    host->AddComponent<Corvid::GameResManager>();
    Lua("res = GameResManager.Instance");
  }
  // The list is static and outlives the fixture, so an entry left here would keep assets alive in
  // later tests of the same process.
  void TearDown() override { Corvid::AppConst::KeepAliveAsset.clear(); }
  void OpenPanel(const std::string& name) {
    panels->OnChangePanel(name, false, false, {}, {});
    // The panel opens over several frames at most; the assertion after the wait reports the log
    // when it never appeared.
    FramesUntil([&] { return panels->CurrentPanel() != nullptr; });
    ASSERT_NE(panels->CurrentPanel(), nullptr) << log.Dump();
  }
};

TEST_F(GameResManagerTest, EveryLoadWhileAPanelIsOpenIsReleasedWhenItCloses) {
  OpenPanel("PanelA");
  Lua("for i = 1, 3 do assert(res:LoadTexture('coin')) end");
  Lua("assert(res:LoadSpite('" + Art("Skill/fire.png") + "'))");
  // The panel's bundle has one entry for each path, not for each load: coin.png has three
  // references but one entry, so the entries are 1 template + 1 texture + 1 sprite = 3. Closing
  // must therefore give back as many references as were taken, not one for each entry.
  EXPECT_EQ(References(Art("Icons/coin.png")), 3);
  EXPECT_EQ(panels->CurrentPanel()->bundle.size(), 3u) << "the template, the texture and the sprite";

  panels->CloseCurrentPanel();
  Frames(1);
  EXPECT_EQ(References(Art("Icons/coin.png")), 0) << "three loads, three releases";
  EXPECT_EQ(References(Art("Skill/fire.png")), 0);
  EXPECT_EQ(References(Ui("PanelA")), 0);
}

TEST_F(GameResManagerTest, AKeptAlivePathIsNeverTracked) {
  // The entry is the name as the script passes it, 'coin', and not the path Icons/coin.png that it
  // resolves to.
  Corvid::AppConst::KeepAliveAsset = {"coin"};
  OpenPanel("PanelA");
  Lua("assert(res:LoadTexture('coin'))");
  panels->CloseCurrentPanel();
  Frames(1);
  EXPECT_EQ(References(Art("Icons/coin.png")), 1) << "still loaded after the panel closed";
}

TEST_F(GameResManagerTest, UnknownPathsYieldNothingAndAsynchronousLoadsCallBackWithTheObject) {
  EXPECT_EQ(Run("return res:LoadTexture('nowhere')"), "ok:nil");
  EXPECT_TRUE(log.Contains("资源没找到"));
  Lua("heard = {}");
  Lua("res:LoadAsyncTex('coin', function(t) heard[#heard + 1] = t.sourcePath end)");
  Lua("res:LoadAsyncTex('nowhere', function(t) heard[#heard + 1] = 'never' end)");
  // PanelB exists but is a node template, so this load fails by kind, unlike 'nowhere', which
  // fails by name.
  Lua("res:LoadAsyncTxt('PanelB', function(t) heard[#heard + 1] = 'text?' end)");
  FramesUntil([&] { return Run("return #heard") == "ok:1"; });
  // Extra frames give the two failing loads time to call back wrongly before the list is compared.
  Frames(3);
  EXPECT_EQ(Run("return table.concat(heard, ' ')"), "ok:" + Art("Icons/coin.png"))
      << "a template is no text asset, so only the texture arrives";
  EXPECT_EQ(References(Art("Icons/coin.png")), 1) << "declined with no panel open, so the load keeps it";
}

TEST_F(GameResManagerTest, ACreatedNodeHoldsTheTemplateWhenNoPanelTookIt) {
  kiln::Node* parent = kiln::Node::Create("Table");
  Lua("made = nil res:CreateGameObject('PanelB', kiln.Node.Find('Table'), function(n) made = n.name end, true, {})");
  FramesUntil([&] { return Run("return made") == "ok:PanelB"; });
  kiln::Node* copy = parent->FindChild("PanelB");
  ASSERT_NE(copy, nullptr) << log.Dump();
  auto* behaviour = copy->GetComponent<Corvid::LuaBehaviour>();
  ASSERT_NE(behaviour, nullptr);
  // The copy is no panel, so its name is empty, yet its own behaviour holds the template's one
  // reference and OnClosePanel gives it back.
  EXPECT_EQ(behaviour->PanelName, "");
  EXPECT_EQ(behaviour->bundle.size(), 1u);
  behaviour->OnClosePanel();
  Frames(1);
  EXPECT_EQ(References(Ui("PanelB")), 0);

  OpenPanel("PanelA");
  Lua("sync = res:SyncCreateGameObject('PanelB', kiln.Node.Find('Table'), true, nil)");
  EXPECT_EQ(Run("return sync.name"), "ok:PanelB");
  auto* held = parent->FindChild("PanelB")->GetComponent<Corvid::LuaBehaviour>();
  EXPECT_TRUE(held->bundle.empty()) << "the open panel took the reference";
  // PanelA's own template and the one of PanelB just taken make two entries.
  EXPECT_EQ(panels->CurrentPanel()->bundle.size(), 2u);
  EXPECT_EQ(Run("return res:SyncCreateGameObject('Broken', nil, true, nil)"), "ok:nil");
}

// An image asked for as a node template fails: the versioning package gives each failed load's reference back.
TEST_F(GameResManagerTest, FailedLoadsAreNotReleasedAgain) {
  EXPECT_EQ(Run("return res:LoadGameObject('fire')"), "ok:nil");
  EXPECT_EQ(Run("return res:SyncCreateGameObject('fire', nil, true, nil)"), "ok:nil");
  Lua("res:CreateGameObject('fire', nil, nil, true, nil)");
  // The asynchronous variant needs these frames to fail. A count of zero alone would not reveal a
  // second release, which is why the log is searched for the warning too.
  Frames(5);
  EXPECT_EQ(References(Art("Skill/fire.png")), 0);
  EXPECT_FALSE(log.Contains(kiln::LogLevel::Warning, "Release BundledAsset")) << "released twice\n" << log.Dump();
}

TEST_F(GameResManagerTest, FileNamesAreCutAtTheLastSlashAndTheFirstDot) {
  struct Case {
    const char* path;
    // The slash is cut first: "x.y/z" gives "z", where cutting at the dot first would give "x".
    // "ui/login.big.png" becomes "login.big.png" and then "login". A trailing slash or a leading
    // dot leaves an empty name.
    const char* name;
  } cases[] = {{"ui/login.big.png", "login"}, {"plain", "plain"}, {"a/b/", ""}, {".hidden", ""}, {"x.y/z", "z"}};
  for (const Case& c : cases) EXPECT_EQ(Corvid::GameResManager::GetFileName(c.path), c.name) << c.path;
  EXPECT_EQ(Run("return GameResManager.GetFileName('ui/login.big.png')"), "ok:login");
}

TEST_F(GameResManagerTest, UnloadingTheGamesResourcesDeletesEachListedBundleOnce) {
  auto* res = Corvid::GameResManager::Instance();
  res->UnLoadAllGameRes();
  EXPECT_TRUE(res->loadedResList.empty()) << "an empty list stays empty";

  std::vector<std::string> addresses;
  for (const char* game : {"Game_1", "Game_2"}) {
    const auto file = dir / "bundles" / (std::string(game) + ".kiln3d");
    WriteTextBundle(file, game);
    addresses.push_back(file.string());  // a synchronous load takes the file path as its address
    ASSERT_NE(Corvid::AssetBundleManager::SyncLoadAssetBundle(addresses.back()), nullptr);
  }
  // The first address is added twice, so the unload must cope with a bundle that the same pass has
  // already removed.
  Lua("for _, a in ipairs({'" + addresses[0] + "', '" + addresses[1] + "', '" + addresses[0] + "'}) do res:AddGameResURL(a) end");
  Lua("res:UnLoadAllGameRes()");
  for (const auto& address : addresses) EXPECT_EQ(Corvid::AssetBundleManager::GetAssetBundle(address), nullptr);
  EXPECT_TRUE(res->loadedResList.empty());
}

TEST_F(GameResManagerTest, RoomPicturesComeFromTheGamesBundleAndTexturesFromTheManifests) {
  auto* widget = kiln::Node::Create("Room")->AddComponent<kiln::ui::Texture>();
  auto* res = Corvid::GameResManager::Instance();
  res->SetTexture("Icons/coin", widget);
  ASSERT_NE(widget->mainTexture(), nullptr);
  // The cast is unchecked and relies on the widget holding an encoded asset; the null check before
  // it must stay fatal, as the pointer is used at once.
  EXPECT_EQ(static_cast<kiln::EncodedAsset*>(widget->mainTexture())->sourcePath(), Art("Icons/coin.png"));

  // The game number appears twice in the path, in the folder Game_7 and in the file name
  // Hall_Room_7.
  const std::string file = Corvid::AppConst::DataPath() + "Game_7/Images/Hall_Room_7.kiln3d";
  WriteBundle(file, {{"Assets/Game_7/Images/Hall_Room_7.png", "\x89PNG\r\n\x1a\nroom 7"}});
  Lua("res:CreateTexture(7, kiln.Node.Find('Room'):GetComponent('kiln.ui.Texture'))");
  // The list entry serves as the sign that loading is over; by then the picture must be on the
  // widget.
  FramesUntil([&] { return res->loadedResList.size() == 1; });
  ASSERT_EQ(res->loadedResList, std::vector<std::string>{"file:///" + file});
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "StartCreateTexture gameID=>7"));
  EXPECT_EQ(static_cast<kiln::EncodedAsset*>(widget->mainTexture())->sourcePath(), "Assets/Game_7/Images/Hall_Room_7.png");

  kiln::Object* before = widget->mainTexture();
  res->CreateTexture(8, widget);
  // Nothing signals a failed load here, so a fixed number of frames passes before checking that
  // picture and list are unchanged.
  Frames(10);
  EXPECT_EQ(widget->mainTexture(), before) << "no bundle for game 8: the picture stays";
  EXPECT_EQ(res->loadedResList.size(), 1u);
  EXPECT_TRUE(log.Contains("Hall_Room_8.kiln3d")) << log.Dump();
}

TEST_F(GameResManagerTest, ParentsAreStoredAndLogged) {
  kiln::Node::Create("Ui");
  kiln::Node::Create("Fx");
  Lua("res:SetGameParents(kiln.Node.Find('Ui'), kiln.Node.Find('Fx'))");
  EXPECT_TRUE(log.Contains("SetGameParents=>Ui / ==>Fx"));
  EXPECT_EQ(Corvid::GameResManager::Instance()->GameUiParent->name(), "Ui");
}

}  // namespace
}  // namespace corvid::test
