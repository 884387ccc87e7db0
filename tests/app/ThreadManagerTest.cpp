#include "app/ThreadManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "base/Controller.h"
#include "base/IMessage.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

struct Received {
  std::string name;
  std::any body;
  std::thread::id thread;
};

class RecordingView : public Corvid::View {
 public:
  void OnMessage(Corvid::IMessage& message) override {
    got.push_back({message.Name(), message.Body(), std::this_thread::get_id()});
  }
  std::vector<Received> got;
};

class ThreadManagerTest : public ::testing::Test {
 protected:
  explicit ThreadManagerTest(kiln::EngineOptions clock = VirtualClock()) : engine(clock) {
    view = kiln::Node::Create("Listener")->AddComponent<RecordingView>();
    Corvid::Controller::Instance().RegisterViewCommand(view, {"UpdateProgress", "UpdateDownload"});
    manager = host->AddComponent<Corvid::ThreadManager>();
  }

  // Runs frames until the view has a message of that name; false at the deadline.
  bool RunUntil(const std::string& name) {
    return WaitFor([&] {
      engine.RunFrame();
      for (const auto& r : view->got)
        if (r.name == name) return true;
      return false;
    });
  }
  std::vector<std::string> Names(const std::vector<Received>& list) const {
    std::vector<std::string> names;
    for (const auto& r : list) names.push_back(r.name);
    return names;
  }

  kiln::Engine engine;
  kiln::Node* host = kiln::Node::Create("GameManager");
  RecordingView* view = nullptr;
  Corvid::ThreadManager* manager = nullptr;
  std::vector<Received> viaCallback;
  std::function<void(Corvid::NotiData&)> record = [this](Corvid::NotiData& d) {
    viaCallback.push_back({d.evName, d.evParam, std::this_thread::get_id()});
  };
};

// Speed reports, then the finished file's path, all on the frame thread, both through the callback and
// the views; the file holds exactly the served bytes when its notification arrives.
TEST_F(ThreadManagerTest, DownloadReportsSpeedThenTheFileOnTheFrameThread) {
  LocalHttpServer server;
  const std::string bytes = RandomBytes(1 << 20);
  server.Serve("/update/res.bin", bytes);
  TempDir dir;
  const std::string file = (dir / "res.bin").string();
  manager->AddEvent({"UpdateDownload", {server.Url("/update/res.bin"), file}}, record);

  ASSERT_TRUE(RunUntil("UpdateDownload"));
  EXPECT_TRUE(ReadBytes(file) == bytes);
  for (int i = 0; i < 5; ++i) engine.RunFrame();  // nothing else is on its way

  const auto& got = view->got;
  ASSERT_GE(got.size(), 2u);
  const std::regex speed(R"(\d+\.\d\d kb/s)");
  for (size_t i = 0; i + 1 < got.size(); ++i) {
    ASSERT_EQ(got[i].name, "UpdateProgress");
    EXPECT_TRUE(std::regex_match(Corvid::BodyText(got[i].body), speed)) << Corvid::BodyText(got[i].body);
  }
  EXPECT_EQ(got.back().name, "UpdateDownload");
  EXPECT_EQ(Corvid::BodyText(got.back().body), file);
  for (const auto& r : got) EXPECT_EQ(r.thread, std::this_thread::get_id());

  EXPECT_EQ(Names(viaCallback), Names(got));
  for (const auto& r : viaCallback) EXPECT_EQ(r.thread, std::this_thread::get_id());
}

TEST_F(ThreadManagerTest, ExtractWarnsWithTheParameterCountAndPostsUpdateDownloadWithoutBody) {
  LogCapture log;
  manager->AddEvent({"UpdateExtract", {std::string("a"), 2}}, record);
  ASSERT_TRUE(RunUntil("UpdateDownload"));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "Thread evParams: >>2")) << log.Dump();
  ASSERT_EQ(view->got.size(), 1u);
  EXPECT_FALSE(view->got[0].body.has_value());
  EXPECT_EQ(view->got[0].thread, std::this_thread::get_id());
}

// On the virtual clock a queued job holds the next frame until the worker has run it and posted its
// notification, whether it was queued before the first frame or between two.
TEST_F(ThreadManagerTest, AQueuedJobHoldsTheNextVirtualFrameUntilItHasRun) {
  manager->AddEvent({"UpdateExtract", {std::string("before")}}, record);
  engine.RunFrame();
  EXPECT_EQ(Names(view->got), std::vector<std::string>{"UpdateDownload"});
  manager->AddEvent({"UpdateExtract", {std::string("between")}}, record);
  engine.RunFrame();
  EXPECT_EQ(Names(view->got), (std::vector<std::string>{"UpdateDownload", "UpdateDownload"}));
  EXPECT_EQ(engine.clockHolds(), 0u);
}

// Jobs queued before the first frame wait for the worker; the last callback given receives every
// notification, and a job of an unknown kind is dropped without one.
TEST_F(ThreadManagerTest, TheLastCallbackReceivesEveryNotification) {
  std::vector<std::string> first;
  manager->AddEvent({"UpdateExtract", {}}, [&](Corvid::NotiData& d) { first.push_back(d.evName); });
  manager->AddEvent({"Unknown", {}}, record);
  manager->AddEvent({"UpdateExtract", {}}, record);
  ASSERT_TRUE(WaitFor([&] {
    engine.RunFrame();
    return view->got.size() >= 2;
  }));
  for (int i = 0; i < 5; ++i) engine.RunFrame();
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(Names(viaCallback), (std::vector<std::string>{"UpdateDownload", "UpdateDownload"}));
  EXPECT_EQ(view->got.size(), 2u);
}

// Jobs queued from several threads while the worker waits for work: each one wakes it and runs once.
TEST_F(ThreadManagerTest, JobsQueuedFromOtherThreadsWhileTheWorkerWaitsAllRun) {
  engine.RunFrame();  // the worker has started and found nothing to do
  constexpr int kThreads = 4, kJobsEach = 25;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([&] {
      for (int i = 0; i < kJobsEach; ++i) manager->AddEvent({"UpdateExtract", {}}, record);
    });
  for (auto& p : producers) p.join();
  ASSERT_TRUE(WaitFor([&] {
    engine.RunFrame();
    return view->got.size() >= kThreads * kJobsEach;
  }));
  engine.RunFrame();
  EXPECT_EQ(view->got.size(), size_t{kThreads * kJobsEach});
  EXPECT_EQ(engine.clockHolds(), 0u);
}

// For cases that act on a download while it runs: a virtual frame would wait for it to end.
class ThreadManagerInFlightTest : public ThreadManagerTest {
 protected:
  ThreadManagerInFlightTest() : ThreadManagerTest(QuickRealClock()) {}
};

// Destroyed mid-download: the worker stops, the transfer is aborted and its partial file removed, and no
// notification reaches anyone afterwards, not even ones already posted.
TEST_F(ThreadManagerInFlightTest, DestroyingTheManagerWithADownloadInFlightIsSafe) {
  LocalHttpServer server;
  TempDir dir;
  const std::string file = (dir / "slow.bin").string();
  manager->AddEvent({"UpdateDownload", {server.Url("/slow"), file}}, record);
  ASSERT_TRUE(RunUntil("UpdateProgress"));

  kiln::Destroy(manager);
  engine.RunFrame();
  const size_t seen = view->got.size();
  const size_t seenByCallback = viaCallback.size();
  EXPECT_TRUE(WaitFor([&] { return server.slowClientLeft(); }));
  EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(file); }));
  for (int i = 0; i < 20; ++i) {
    engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(view->got.size(), seen);
  EXPECT_EQ(viaCallback.size(), seenByCallback);
}

}  // namespace
}  // namespace corvid::test
