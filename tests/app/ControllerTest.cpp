/*
 * Checks how the controller routes a message by its name: to a registered command if there is one,
 * otherwise to the views registered for that name, in order of registration. The handlers append
 * "receiver:message" to one shared list, so comparing the list checks both who was called and in
 * what order. The controller is a singleton, so the fixture empties the list before each test and
 * the registrations after it.
 */
#include <gtest/gtest.h>

#include "base/Base.h"
#include "base/Controller.h"
#include "base/Message.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

using Corvid::Controller;

// Shared through a static because a RecordingCommand is registered by type alone, which leaves the
// test no instance to read from.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

struct NamedView : Corvid::IView {
  explicit NamedView(std::string n) : name(std::move(n)) {}
  void OnMessage(Corvid::IMessage& m) override { Calls().push_back(name + ":" + m.Name()); }
  std::string name;
};

struct RecordingCommand : Corvid::ICommand {
  void Execute(Corvid::IMessage& m) override { Calls().push_back("command:" + m.Name()); }
};

// The message is a local, and the tests read the list straight after this returns, so delivery has
// to be synchronous.
void Send(const std::string& name) {
  Corvid::Message message(name);
  Controller::Instance().ExecuteCommand(message);
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { Calls().clear(); }
  // The views are locals of each test: none may stay registered past it (a later view could take its
  // address, or a message reach it).
  void TearDown() override { controller.Clear(); }
  Controller& controller = Controller::Instance();
};

TEST_F(ControllerTest, ANameWithACommandReachesOnlyTheCommand) {
  NamedView view("view");
  controller.RegisterViewCommand(&view, {"Both", "ViewOnly"});
  controller.RegisterCommand("Both", Corvid::CommandOf<RecordingCommand>());
  Send("Both");
  Send("ViewOnly");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"command:Both", "view:ViewOnly"}));

  // The view's registration for "Both" was hidden by the command, not lost: with the command gone,
  // the view receives the name without registering again.
  controller.RemoveCommand("Both");
  EXPECT_FALSE(controller.HasCommand("Both"));
  Send("Both");
  EXPECT_EQ(Calls().back(), "view:Both");
}

TEST_F(ControllerTest, ViewsGetAMessageInRegistrationOrder) {
  // The names are deliberately not alphabetical, so delivery sorted by name would give a, b, c and
  // fail.
  NamedView c("c"), a("a"), b("b"), other("other");
  controller.RegisterViewCommand(&c, {"Order"});
  controller.RegisterViewCommand(&other, {"Elsewhere"});
  controller.RegisterViewCommand(&a, {"Order"});
  controller.RegisterViewCommand(&b, {"Order"});
  Send("Order");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"c:Order", "a:Order", "b:Order"}));
  Calls().clear();
  Send("Nobody");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ControllerTest, RegisteringAgainAppendsOnlyNewNames) {
  NamedView view("v");
  controller.RegisterViewCommand(&view, {"A", "B"});
  // "B" is now given for the second time and must still be delivered once.
  controller.RegisterViewCommand(&view, {"B", "C"});
  Send("A");
  Send("B");
  Send("C");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"v:A", "v:B", "v:C"}));
}

TEST_F(ControllerTest, RemovingNamesKeepsTheViewsPlaceInTheOrder) {
  NamedView first("first"), second("second");
  controller.RegisterViewCommand(&first, {"M", "Kept"});
  controller.RegisterViewCommand(&second, {"M"});
  // "Kept" holds the first view's entry in the list, and with it the place ahead of the second
  // view.
  controller.RemoveViewCommand(&first, {"M"});
  Send("M");
  Send("Kept");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"second:M", "first:Kept"}));

  Calls().clear();
  // Adding "M" again puts the first view back in front: the order follows when a view was first
  // registered, not when it got the name.
  controller.RegisterViewCommand(&first, {"M"});
  Send("M");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"first:M", "second:M"}));
  controller.RemoveViewCommand(&second, {"Unknown"});  // names it never had: no change
  // A view that was never registered may be passed for removal as well.
  NamedView stranger("stranger");
  controller.RemoveViewCommand(&stranger, {"M"});
}

struct ComponentView : Corvid::View {
  // Reads the node when called, so it may run only while the component is alive.
  void OnMessage(Corvid::IMessage& m) override { Calls().push_back(node()->name() + ":" + m.Name()); }
};

TEST_F(ControllerTest, ADestroyedEngineViewIsSkipped) {
  kiln::Engine engine(VirtualClock());
  auto* doomed = kiln::Node::Create("doomed")->AddComponent<ComponentView>();
  auto* alive = kiln::Node::Create("alive")->AddComponent<ComponentView>();
  controller.RegisterViewCommand(doomed, {"Ping"});
  controller.RegisterViewCommand(alive, {"Ping"});
  Send("Ping");
  kiln::Destroy(doomed);
  // Destroy takes effect in the frame. The view was never removed from the controller, which has
  // to notice by itself that it is gone: two calls from the first send and one from the second
  // make three.
  engine.RunFrame();
  Send("Ping");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"doomed:Ping", "alive:Ping", "alive:Ping"}));
}

// Every instance lives at the same address, as the allocator often arranges for a freed object's successor.
struct ReusedView : Corvid::View {
  // Room for a single instance. Only one may live at a time, since the next one is built in the
  // same bytes.
  static constexpr size_t kStorage = 4096;
  static void* operator new(size_t size) {
    EXPECT_LE(size, kStorage);
    return Storage();
  }
  // The storage is static, so there is nothing to release; the destructor has already run by then.
  static void operator delete(void*) {}
  static void* Storage() {
    alignas(std::max_align_t) static unsigned char storage[kStorage];
    return storage;
  }
  void OnMessage(Corvid::IMessage& m) override { Calls().push_back(node()->name() + ":" + m.Name()); }
};

// Fails: RegisterViewCommand finds the destroyed view's entry by address and keeps its dead handle, so the
// new view at that address is skipped as if it were the destroyed one.
TEST_F(ControllerTest, ANewViewAtADestroyedViewsAddressGetsMessages) {
  kiln::Engine engine(VirtualClock());
  auto* old = kiln::Node::Create("old")->AddComponent(std::unique_ptr<kiln::Component>(new ReusedView));
  controller.RegisterViewCommand(static_cast<ReusedView*>(old), {"Ping"});
  kiln::Destroy(old);
  engine.RunFrame();
  auto* fresh = static_cast<ReusedView*>(
      kiln::Node::Create("fresh")->AddComponent(std::unique_ptr<kiln::Component>(new ReusedView)));
  // Checks the premise of the test: at a different address, the rest would say nothing about
  // reuse.
  ASSERT_EQ(static_cast<void*>(fresh), ReusedView::Storage());
  controller.RegisterViewCommand(fresh, {"Ping"});
  Send("Ping");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"fresh:Ping"}));
}

// A view that registers another view while a message is being delivered does not disturb the delivery.
TEST_F(ControllerTest, RegisteringDuringDeliveryIsSafe) {
  NamedView late("late");
  struct Registering : Corvid::IView {
    Corvid::IView* other;
    void OnMessage(Corvid::IMessage& m) override {
      Calls().push_back("registering:" + m.Name());
      // A hundred new names make the controller's containers grow during the delivery, when an
      // iterator or reference held across this call could be left dangling.
      for (int i = 0; i < 100; ++i) Controller::Instance().RegisterViewCommand(other, {"Grow" + std::to_string(i)});
      // Registers for the very message being delivered. The late view must miss this delivery and
      // receive the next one.
      Controller::Instance().RegisterViewCommand(other, {m.Name()});
    }
  } registering;
  registering.other = &late;
  controller.RegisterViewCommand(&registering, {"Grow"});
  Send("Grow");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"registering:Grow"}));
  // The handler registers the same names again, which adds nothing, and the late view comes last
  // because it was registered second.
  Send("Grow");
  EXPECT_EQ(Calls().back(), "late:Grow");
}

}  // namespace
}  // namespace corvid::test
