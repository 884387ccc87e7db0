/*
 * Checks from the script side which members the panel and asset classes offer. A table pairs a Lua
 * expression for an instance with the names to be read on it and those that must refuse
 * assignment. One loop turns each entry into small scripts and judges them by the text Run
 * returns, "ok:" and the value or an error message. Single checks after the loop cover the
 * singleton base, the classes' Instance and an unknown name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/GameResManager.h"
#include "assets/LuaBehaviour.h"
#include "assets/ResourceManager.h"
#include "engine/Node.h"
#include "tests/assets/PanelFixture.h"

namespace corvid::test {
namespace {

// What the scripts may call on the panel and asset classes: every name reads on an instance (a missing one
// raises the runtime's ordinary error), and the read-only ones refuse assignment; `Instance` is the classes'.
struct Surface {
  const char* instance;  // a Lua expression giving an instance
  std::vector<const char*> names;
  // These names are listed in names as well, so they are tested for reading and for refusal.
  std::vector<const char*> readOnly;
};

class ApiSurfaceTest : public PanelFixture {
 protected:
  // The fixture's SetUp comes first because it prepares the host used here. The components must be
  // in place before the test, as the expressions in its table look them up by class or by node
  // name.
  void SetUp() override {
    PanelFixture::SetUp();
    host->AddComponent<Corvid::GameResManager>();
    host->AddComponent<Corvid::ResourceManager>();
    kiln::Node::Create("Panel")->AddComponent<Corvid::LuaBehaviour>();
  }
};

TEST_F(ApiSurfaceTest, EveryListedMemberIsThereAndReadOnlyOnesRefuseAssignment) {
  const Surface surfaces[] = {
      {"GameResManager.Instance",
       {"SetTexture", "LoadGameObject", "LoadTexture", "LoadSpite", "LoadAsyncTxt", "LoadAsyncGO", "LoadAsyncTex",
        "LoadAsyncSp", "CreateGameObject", "SyncCreateGameObject", "CreateTexture", "SetGameParents",
        "UnLoadAllGameRes", "AddGameResURL"},
       {}},
      {"Corvid.AssetLoadManager.New()",
       {"GetPrefab", "GetTexture", "GetSprite", "GetText", "GetMaterial", "GetAudioClip", "GetVideo", "LoadPrefab",
        "LoadTexture", "LoadSpite", "LoadText", "LoadMaterial", "LoadAudioClip", "LoadVideoClip", "LoadAsyncPrefab",
        "LoadAsyncTexture", "LoadAsyncSprite", "LoadAsyncText", "LoadAsyncAudioClip", "LoadAsyncVideoClip"},
       {}},
      {"kiln.Node.Find('Panel'):GetComponent('Corvid.LuaBehaviour')",
       {"OnInit",
        "GetPanelName",
        "AddClick",
        "SetClick",
        "AddScrollBarClick",
        "RemoveClick",
        "AddClick_1",
        "RemoveClick_1",
        "ResetClick",
        "ClearClick",
        "AddPress",
        "RemovePress",
        "ClearPress",
        "AddDrag",
        "AddDragEnd",
        "RemoveDrag",
        "CloneSelf",
        "CloneObject",
        "SetLocalRotation",
        "DestroyObj",
        "SetMaterialColor",
        "GetMaterialFromRenderer",
        "SetMaterialColorAssetsBundle",
        "SetMaterialTextureAssetsBundle",
        "Lerp",
        "getTouchPositionForGameObject",
        "ConvertScreenPositionForGameObject",
        "getTouchCollide",
        "GetAnimationClip",
        "getTouchCollideObj",
        "SetRigidbody",
        "AddForce",
        "SetPhysicMaterialCombine",
        "SetAnimationReverse",
        "SetShaderForUITexture",
        "IsNaN",
        "AddAssets",
        "OnClosePanel"},
       {}},
      {"Corvid.PanelManager.Instance",
       {"AddPanelAssets", "SetCombatState", "AddCombatCache", "ClearCombatCacheAsset", "CloseCurrentPanel",
        "OnChangePanel", "OnBackPanel", "CreatePanel", "ClosePanel", "GetPanel", "GetPanelTransform", "downloadWWW",
        "panelProgress", "CurrentPanel", "mRoot"},
       {"CurrentPanel", "mRoot"}},
      {"kiln.Node.Find('GameManager'):GetComponent('Corvid.ResourceManager')",
       {"initialize", "GetSystemBoxBundle", "LoadBundle"},
       {}},
  };
  for (const Surface& s : surfaces) {
    // probe is a Lua global, so the separate scripts below still find it. A nil here ends the test
    // at once, since each name after it would fail for the same reason.
    ASSERT_EQ(Run(std::string("probe = ") + s.instance + " return probe ~= nil"), "ok:true") << s.instance;
    // Only reads the member and never calls it. The parentheses around pcall keep its first result
    // alone, so the answer is "ok:true" whatever the member's value is.
    for (const char* name : s.names)
      EXPECT_EQ(Run(std::string("return (pcall(function() return probe.") + name + " end))"), "ok:true")
          << s.instance << "." << name;
    // Assigns the member its own value, as in "probe.mRoot = probe.mRoot", so the refusal cannot
    // come from a value of the wrong type.
    for (const char* name : s.readOnly)
      EXPECT_NE(Run(std::string("probe.") + name + " = probe." + name).find("read-only"), std::string::npos)
          << s.instance << "." << name;
  }
  // The name holds characters that a Lua identifier cannot have, so it is looked up as a key of
  // _G. If the two instances differed, the "and" would give false and the result "ok:false".
  EXPECT_EQ(Run("local base = _G['Singleton1<Corvid.AssetLoadManager>'] "
                "return base.Instance == Corvid.AssetLoadManager.Instance and type(base.SetNull)"),
            "ok:function")
      << "the singleton base is one global of that name";
  for (const char* owner : {"GameResManager", "Corvid.PanelManager"})
    EXPECT_NE(Run(std::string(owner) + ".Instance = nil").find("read-only"), std::string::npos) << owner;
  // Gives the reads in the loop their meaning: if an unknown name read as nil without an error,
  // they would pass for any name.
  EXPECT_EQ(Run("return (pcall(function() return Corvid.PanelManager.Instance.NoSuchMember end))"), "ok:false");
  // The counterpart to the read-only members: panelProgress takes a value from a script and gives
  // it back.
  EXPECT_EQ(Run("Corvid.PanelManager.Instance.panelProgress = 0.5 return Corvid.PanelManager.Instance.panelProgress"),
            "ok:0.5");
}

}  // namespace
}  // namespace corvid::test
