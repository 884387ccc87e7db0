/*
 * Checks the facade's one-time start-up, its table of named managers, and the getters through
 * which a behaviour reaches them. AddManager puts a component on the node called "GameManager",
 * GetManager finds it by name and type, and RemoveManager frees the name and destroys the object
 * if it is a behaviour. The tests make their engine before using the facade, whose registrations
 * go with that engine, so names such as "Timer" can be used again from test to test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/AppFacade.h"
#include "app/AppView.h"
#include "app/GameManager.h"
#include "app/ObjectPoolManager.h"
#include "app/ShellRegistration.h"
#include "app/SocketCommand.h"
#include "app/ThreadManager.h"
#include "app/TimerManager.h"
#include "assets/PanelManager.h"
#include "assets/ResourceManager.h"
#include "base/ManagerName.h"
#include "base/NotiConst.h"
#include "engine/ComponentRegistry.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

using Corvid::AppFacade;

// Static because the command is registered by type, so the test has no instance whose count it
// could read.
int& StartUps() {
  static int count = 0;
  return count;
}
struct CountingStartUp : Corvid::ICommand {
  void Execute(Corvid::IMessage&) override { ++StartUps(); }
};

TEST(AppFacade, StartUpRunsTheStartCommandOnlyOnce) {
  kiln::Engine engine(VirtualClock());  // the facade's commands are this engine's
  AppFacade& facade = AppFacade::Instance();
  ASSERT_TRUE(facade.HasCommand(Corvid::NotiConst::START_UP));
  // Registering under a taken command name replaces the command, so the counter runs here in place
  // of the real start-up.
  facade.RegisterCommand(Corvid::NotiConst::START_UP, Corvid::CommandOf<CountingStartUp>());
  // The first call runs the command and removes it; the second finds none, so the count stays at
  // 1.
  facade.StartUp();
  facade.StartUp();
  EXPECT_EQ(StartUps(), 1);
  EXPECT_FALSE(facade.HasCommand(Corvid::NotiConst::START_UP));
}

// The host node with every manager in its fixed order, the overlay on "GlobalGenerator", and socket
// events handed to the scripts.
TEST(AppFacade, StartUpAddsTheManagersInOrderAndTheSocketCommand) {
  Corvid::RegisterShell();
  kiln::Engine engine(VirtualClock());
  // Both nodes are made before StartUp because the managers and the overlay are attached to them
  // by name.
  kiln::Node* host = kiln::Node::Create("GameManager");
  kiln::Node* generator = kiln::Node::Create("GlobalGenerator");
  AppFacade& facade = AppFacade::Instance();
  facade.StartUp();

  std::vector<std::string> types;
  // Components without a registry entry, such as the transform, are left out of the comparison.
  for (const auto& c : host->components())
    if (const auto* info = kiln::ComponentRegistry::Instance().Find(*c)) types.push_back(info->name);
  // Util's settings first, so that they are in place before any script runs.
  EXPECT_EQ(types, (std::vector<std::string>{"Corvid.UtilSettings", "Corvid.LuaManager", "Corvid.PanelManager",
                                             "Corvid.TimerManager", "Corvid.ResourceManager", "Corvid.ThreadManager",
                                             "Corvid.ObjectPoolManager", "Corvid.GameManager"}));
  EXPECT_NE(generator->GetComponent<Corvid::AppView>(), nullptr);
  auto* lua = facade.GetManager<Corvid::LuaManager>(Corvid::ManagerName::Lua);
  ASSERT_NE(lua, nullptr);
  EXPECT_EQ(facade.GetManager<Corvid::GameManager>(Corvid::ManagerName::Game), Corvid::GameManager::Instance());

  // The script's handler stores the code and the number of bytes, so one string shows that both
  // arrived.
  ASSERT_EQ(Eval(lua->state()->L(),
                 "Network = {} function Network.OnSocket(code, buf) got = code .. ':' .. #buf:ToBytes() end"),
            "ok:nil");
  // The body has three bytes with a zero in the middle. Code that treated it as C text would stop
  // at the zero and give "101:1".
  facade.SendMessageCommand(Corvid::NotiConst::DISPATCH_MESSAGE,
                            Corvid::SocketCommand::Body{101, std::make_shared<Corvid::ByteBuffer>(std::string_view("a\0b", 3))});
  EXPECT_EQ(Eval(lua->state()->L(), "return got"), "ok:101:3");
  // A body of another type has to be ignored without an exception.
  facade.SendMessageCommand(Corvid::NotiConst::DISPATCH_MESSAGE, std::string("not a socket body"));
}

class Managers : public ::testing::Test {
 protected:
  kiln::Engine engine{VirtualClock()};
  kiln::Node* host = kiln::Node::Create("GameManager");
  AppFacade& facade = AppFacade::Instance();
};

TEST_F(Managers, ATakenNameKeepsTheFirstManagerAndAddsNoComponent) {
  facade.AddManager<Corvid::TimerManager>("Slot");
  auto* first = facade.GetManager<Corvid::TimerManager>("Slot");
  ASSERT_NE(first, nullptr);
  // The name must be checked before the component is made; otherwise a ThreadManager that no name
  // leads to would stay on the host.
  facade.AddManager<Corvid::ThreadManager>("Slot");
  kiln::Node* other = kiln::Node::Create("Other");
  facade.AddManager("Slot", other);
  EXPECT_EQ(facade.GetManager<Corvid::TimerManager>("Slot"), first);
  EXPECT_EQ(host->GetComponent<Corvid::ThreadManager>(), nullptr);
  EXPECT_EQ(host->components().size(), 2u);  // the transform and the first manager
}

TEST_F(Managers, UnregisteredOrOtherTypeIsNull) {
  EXPECT_EQ(facade.GetManager<Corvid::TimerManager>("Nobody"), nullptr);
  facade.AddManager<Corvid::TimerManager>("Timer");
  EXPECT_EQ(facade.GetManager<Corvid::ThreadManager>("Timer"), nullptr);
  // The type check accepts base classes: a TimerManager is found as a Behaviour, but not as the
  // unrelated ThreadManager.
  EXPECT_NE(facade.GetManager<kiln::Behaviour>("Timer"), nullptr);
}

TEST_F(Managers, RemoveManagerDestroysABehaviourButNotOtherObjects) {
  facade.AddManager<Corvid::TimerManager>("Timer");
  auto* timer = facade.GetManager<Corvid::TimerManager>("Timer");
  ASSERT_NE(timer, nullptr);
  kiln::Node* plain = kiln::Node::Create("Plain");
  facade.AddManager("Plain", plain);
  facade.RemoveManager("Timer");
  facade.RemoveManager("Plain");
  // A name that was never added is ignored.
  facade.RemoveManager("Never");
  EXPECT_EQ(facade.GetManager<Corvid::TimerManager>("Timer"), nullptr);
  EXPECT_EQ(facade.GetManager<kiln::Node>("Plain"), nullptr);
  // The name is gone at once, but the component is only marked, so this pointer can still be read
  // until the frame runs.
  EXPECT_TRUE(timer->destroyPending());
  engine.RunFrame();
  EXPECT_EQ(host->GetComponent<Corvid::TimerManager>(), nullptr);
  // The facade only forgot this node; it stays in the scene.
  EXPECT_EQ(engine.Find("Plain"), plain);
  facade.AddManager<Corvid::ThreadManager>("Timer");  // the name is free again
  EXPECT_NE(facade.GetManager<Corvid::ThreadManager>("Timer"), nullptr);
}

TEST(AppFacadeHost, AddManagerWithoutAHostNodeLogsAndRegistersNothingUntilOneExists) {
  LogCapture log;
  kiln::Engine engine(VirtualClock());
  AppFacade& facade = AppFacade::Instance();
  facade.AddManager<Corvid::TimerManager>("Timer");
  EXPECT_EQ(facade.GetManager<Corvid::TimerManager>("Timer"), nullptr);
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "GameManager"), 1u) << log.Dump();
  kiln::Node* host = kiln::Node::Create("GameManager");
  // The failed attempt did not take the name, so the same call works once the host exists.
  facade.AddManager<Corvid::TimerManager>("Timer");
  EXPECT_EQ(facade.GetManager<Corvid::TimerManager>("Timer"), host->GetComponent<Corvid::TimerManager>());
  EXPECT_NE(host->GetComponent<Corvid::TimerManager>(), nullptr);
}

// A behaviour that uses the facade's managers.
struct Probe : Corvid::Base {};

// Hides the manager's type behind two functions so that one test body can serve every getter:
// "add" registers the manager under the name, and "get" calls the getter on a probe.
struct GetterCase {
  const char* name;
  std::function<void(AppFacade&)> add;
  std::function<kiln::Object*(Probe&)> get;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const GetterCase& c, std::ostream* os) { *os << c.name; }

class BaseGetter : public Managers, public ::testing::WithParamInterface<GetterCase> {};

TEST_P(BaseGetter, RetriesAfterAMissAndDropsADestroyedManager) {
  const GetterCase& c = GetParam();
  Probe* probe = kiln::Node::Create("Probe")->AddComponent<Probe>();
  EXPECT_EQ(&probe->facade(), &facade);
  // The miss comes first on purpose: a getter that remembered it would go on returning null after
  // the manager is added.
  EXPECT_EQ(c.get(*probe), nullptr);
  c.add(facade);
  kiln::Object* manager = c.get(*probe);
  ASSERT_NE(manager, nullptr);
  // Compared as kiln::Object because the concrete type is known only inside the two functions.
  EXPECT_EQ(manager, facade.GetManager<kiln::Object>(c.name));
  EXPECT_EQ(c.get(*probe), manager);
  kiln::Destroy(manager);
  engine.RunFrame();
  // The manager was destroyed without RemoveManager, so the getter has to notice this itself; a
  // cached raw pointer would now dangle.
  EXPECT_EQ(c.get(*probe), nullptr);
}

template <class T>
GetterCase Getter(const char* name, T* (Probe::*getter)()) {
  // T is deduced from the getter's return type, so the manager added is of the type that the
  // getter returns. Only the pointer to the name is captured, so its text must outlive the tests.
  return {name, [name](AppFacade& f) { f.AddManager<T>(name); },
          [getter](Probe& p) -> kiln::Object* { return (p.*getter)(); }};
}

// The last argument names each case after its manager. GoogleTest needs these names to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Getters, BaseGetter,
    ::testing::Values(Getter<Corvid::LuaManager>(Corvid::ManagerName::Lua, &Probe::LuaManager),
                      Getter<Corvid::ResourceManager>(Corvid::ManagerName::Resource, &Probe::ResManager),
                      Getter<Corvid::NetworkManager>(Corvid::ManagerName::Network, &Probe::NetManager),
                      Getter<Corvid::SoundManager>(Corvid::ManagerName::Sound, &Probe::SoundManager),
                      Getter<Corvid::TimerManager>(Corvid::ManagerName::Timer, &Probe::TimerManager),
                      Getter<Corvid::ThreadManager>(Corvid::ManagerName::Thread, &Probe::ThreadManager),
                      Getter<Corvid::ObjectPoolManager>(Corvid::ManagerName::ObjectPool, &Probe::ObjPoolManager)),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvid::test
