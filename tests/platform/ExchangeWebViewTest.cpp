/*
 * Drives ExchangeWebView inside a one-scene package and checks where it places a desktop web view
 * and when it loads a page. Marker nodes in the scene give the margins; a URL request closes the
 * view at once, waits 30 frames, then shows and loads the page. The view records these operations,
 * so the tests run frames by hand and compare the record with show and isShow. Calls dereferences
 * view unchecked, which is why each test first asserts that both components were found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "engine/Application.h"
#include "engine/DesktopWebView.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "platform/ExchangeWebView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

// A 1920×1080 app whose panel node, moved off the root's centre, carries the web view and the markers at
// the screen points (100, 1000) and (1820, 80).
std::filesystem::path WriteShopPackage(const std::filesystem::path& root) {
  WriteFile(root / "app.json", R"({"name": "shop", "version": "1.0.0", "versionCode": 1, "platform": "Android",
                                   "screen": {"width": 1920, "height": 1080}, "scenes": ["Shop"]})");
  // Positions add up from the screen centre (960, 540). TL lies at 960 + 100 - 960 = 100 across
  // and 540 + 50 + 410 = 1000 up; BR at 960 + 100 + 760 = 1820 and 540 + 50 - 510 = 80.
  WriteFile(root / "Scenes/Shop.kiln", R"({"name": "Shop", "nodes": [{"name": "UI Root",
    "components": [{"type": "kiln.ui.Root"}],
    "children": [
      {"name": "Camera", "components": [{"type": "kiln.ui.Camera"}]},
      {"name": "Exchange", "position": [100, 50, 0],
       "components": [{"type": "kiln.ui.Widget"}, {"type": "kiln.WebView"},
                      {"type": "ExchangeWebView", "fields": {"_topLeft": "Frame/TL", "_bottomRight": "Frame/BR"}}],
       "children": [{"name": "Frame", "children": [{"name": "TL", "position": [-960, 410, 0]},
                                                   {"name": "BR", "position": [760, -510, 0]}]}]}]}]})");
  return root;
}

using Op = kiln::DesktopWebView::Op;

class ExchangeWebViewTest : public ::testing::Test {
 protected:
  // The engine is built from a package on disk, so dir has to be declared before it. RegisterShell
  // comes before LoadScene because the scene names ExchangeWebView by type.
  ExchangeWebViewTest() : engine(VirtualClock(30, WriteShopPackage(dir / "app"))) {
    Corvid::RegisterShell();
    engine.scenes().LoadScene("Shop");
    kiln::Node* node = engine.Find("UI Root/Exchange");
    view = node ? node->GetComponent<kiln::DesktopWebView>() : nullptr;
    exchange = node ? node->GetComponent<ExchangeWebView>() : nullptr;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame();
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const auto& c : view->calls())
      out.push_back(c.op == Op::Show ? "show" : c.op == Op::Close ? "close" : "load " + c.url);
    return out;
  }

  LogCapture log;
  TempDir dir;
  kiln::Engine engine;
  kiln::DesktopWebView* view = nullptr;
  ExchangeWebView* exchange = nullptr;
};

TEST_F(ExchangeWebViewTest, TheMarkersBecomeTheWebViewsMargins) {
  ASSERT_TRUE(view && exchange) << log.Dump();
  // Screen y runs upwards, so the top margin is 1080 - 1000 = 80 and the right one 1920 - 1820 =
  // 100. The rect is 1820 - 100 = 1720 wide and 1000 - 80 = 920 high.
  EXPECT_EQ(view->top, 80);
  EXPECT_EQ(view->bottom, 80);
  EXPECT_EQ(view->left, 100);
  EXPECT_EQ(view->right, 100);
  EXPECT_EQ(exchange->_rect, (kiln::Rect{100, 80, 1720, 920}));
  EXPECT_TRUE(log.Contains("topLeft:(100.0, 1000.0, 0.0)  bottomRight:(1820.0, 80.0, 0.0)")) << log.Dump();
  EXPECT_TRUE(log.Contains("_rect:(x:100.00, y:80.00, width:1720.00, height:920.00)")) << log.Dump();
}

TEST_F(ExchangeWebViewTest, APageLoadsAtTheEndOfThe30thFrame) {
  ASSERT_TRUE(view && exchange);
  exchange->ShowRecordURL("https://shop.test/records");
  EXPECT_EQ(exchange->show, ExchangeWebView::showEnum::exRecord);
  EXPECT_TRUE(log.Contains("url:https://shop.test/records"));
  // After 29 frames only the immediate close has happened; show, load and isShow change together
  // in the next one.
  Frames(29);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"close"}));
  EXPECT_FALSE(exchange->isShow);
  Frames(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"close", "show", "load https://shop.test/records"}));
  EXPECT_TRUE(exchange->isShow);
  EXPECT_EQ(view->calls().back().top, 80);  // loaded inside its margins
}

TEST_F(ExchangeWebViewTest, ASecondRequestWithinTheWaitClosesAndBothLoadTheLaterLast) {
  ASSERT_TRUE(view && exchange);
  exchange->ShowExURL("https://shop.test/a");
  Frames(10);
  exchange->ShowExURL("https://shop.test/b");
  // The second request does not cancel the first wait: a loads in frame 30 and b in frame 40 of
  // the 50 run here.
  Frames(40);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"close", "close", "show", "load https://shop.test/a", "show",
                                               "load https://shop.test/b"}));
  EXPECT_EQ(view->address(), "https://shop.test/b");
  EXPECT_EQ(exchange->show, ExchangeWebView::showEnum::ex);
  EXPECT_EQ(engine.application().openedURLs(), (std::vector<std::string>{"https://shop.test/a", "https://shop.test/b"}))
      << "the pages go to the address opener";
  EXPECT_TRUE(engine.application().launchedURLs().empty()) << "which opens nothing unless set to";
}

TEST_F(ExchangeWebViewTest, DisablingClosesTheViewAndForgetsThePage) {
  ASSERT_TRUE(view && exchange);
  exchange->ShowExURL("https://shop.test/a");
  // The page has to be up first, so that disabling has a shown view to close and flags to reset.
  Frames(30);
  ASSERT_TRUE(view->shown());
  exchange->SetEnabled(false);
  EXPECT_FALSE(view->shown());
  EXPECT_EQ(Calls().back(), "close");
  EXPECT_EQ(exchange->show, ExchangeWebView::showEnum::none);
  EXPECT_FALSE(exchange->isShow);
}

}  // namespace
}  // namespace corvid::test
