/*
 * Sends messages through the facade and compares the text lines that the overlay then shows. The
 * view gathers file names, counts and speed from separate messages, and the latest status decides
 * which of them appear. Details drops the two heading lines, so the tests compare only what
 * depends on the messages.
 */
#include <gtest/gtest.h>

#include "app/AppFacade.h"
#include "app/AppView.h"
#include "base/NotiConst.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

using N = Corvid::NotiConst;

class AppViewTest : public ::testing::Test {
 protected:
  void Send(const char* name, std::any body = {}) { Corvid::AppFacade::Instance().SendMessageCommand(name, std::move(body)); }
  std::vector<std::string> Details() {
    auto lines = view->OverlayLines();
    EXPECT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Corvid development build");
    return {lines.begin() + 2, lines.end()};
  }

  // Declared before the view so that the engine exists when the next initialiser creates a node.
  kiln::Engine engine{VirtualClock()};
  Corvid::AppView* view = kiln::Node::Create("GlobalGenerator")->AddComponent<Corvid::AppView>();
};

TEST_F(AppViewTest, ExtractionProgress) {
  Send(N::EXTRACT_FILE_NAME, std::string("lua.zip"));
  // These messages carry no body: the view counts them itself, hence the 2 below, while the total
  // is the 5 that is sent.
  Send(N::EXTRACT_FINISH_ONE);
  Send(N::EXTRACT_FINISH_ONE);
  Send(N::EXTRACT_ALL_COUNT, 5);
  Send(N::UPDATE_EXTRACT, std::string("EXTRACT_RUNNING"));
  EXPECT_EQ(Details(), (std::vector<std::string>{"EXTRACT_RUNNING", "正在解包的文件：lua.zip", "当前解包数：2",
                                                 "总的解包数：5"}));
}

TEST_F(AppViewTest, DownloadProgressWithCountsGivenAsText) {
  Send(N::UPDATE_FILE_NAME, std::string("hall.kiln3d"));
  Send(N::UPDATE_SPEED, std::string("120KB/s"));
  Send(N::UPDATE_FINISH_ONE);
  // The total comes as text here and as an int in the extraction test; both are shown the same
  // way.
  Send(N::UPDATE_ALL_COUNT, std::string("9"));
  Send(N::UPDATE_DOWNLOAD, std::string("UPDATE_DOWNLOADING"));
  EXPECT_EQ(Details(), (std::vector<std::string>{"UPDATE_DOWNLOADING", "正在下载的文件：hall.kiln3d",
                                                 "当前下载数：1", "总的下载数：9", "下载速度：120KB/s"}));
}

TEST_F(AppViewTest, OtherStatusShowsOnlyTheStatus) {
  Send(N::UPDATE_MESSAGE, std::string("checking versions"));
  EXPECT_EQ(Details(), (std::vector<std::string>{"checking versions"}));
  // A number is accepted as a status too, and it replaces the earlier text instead of adding a
  // line.
  Send(N::UPDATE_PROGRESS, 0.5);
  EXPECT_EQ(Details(), (std::vector<std::string>{"0.5"}));
}

TEST_F(AppViewTest, UnrelatedMessagesAndDestroyedOverlayChangeNothing) {
  Send(N::UPDATE_MESSAGE, std::string("ready"));
  Send("SomethingElse", std::string("ignored"));
  EXPECT_EQ(Details(), (std::vector<std::string>{"ready"}));
  kiln::Destroy(view->node());
  // The frame carries out the pending destruction, so the next message is sent with the view
  // really gone.
  engine.RunFrame();
  Send(N::UPDATE_MESSAGE, std::string("after"));  // must not reach the freed overlay
}

}  // namespace
}  // namespace corvid::test
