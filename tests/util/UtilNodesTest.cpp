/*
 * Exercises Util's node helpers directly in C++ on a small tree: Root holds Table and Lamp, Table
 * holds Seat, and Seat holds Chip. The tests look at paths, components, messages, layers, buttons,
 * animations and particles, and at how each helper treats missing and inactive nodes. Two small
 * behaviours write what reaches them into a shared list, which makes receivers and their order
 * visible. Destruction and the passing of time take effect when a test calls Frame, so assertions
 * before and after it check different things.
 */
#include "util/UtilNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "base/ScriptError.h"
#include "engine/Animation.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/ParticleSystem.h"
#include "engine/SkeletonAnimation.h"
#include "engine/ui/Button.h"
#include "tests/support/LogCapture.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

using Corvid::Util;
using kiln::Node;
using testing::ElementsAre;

// The engine creates the behaviours, which have no way to reach the fixture, so they write to a
// global. The fixture empties it before and after each test.
std::vector<std::string> g_heard;

// Behaviours that answer messages by name, and note their destruction.
class Listener : public kiln::Behaviour {
 public:
  // The node's name comes first in each entry, so a test can tell who was reached as well as in
  // what order.
  void Hit(const std::string& text) { g_heard.push_back(node()->name() + ":hit " + text); }
  void Ping() { g_heard.push_back(node()->name() + ":ping"); }
  void OnDestroy() override { g_heard.push_back(node()->name() + ":destroyed"); }
};
// Has no Hit, so a Hit message must pass over it and still reach the behaviours behind it.
class Deaf : public kiln::Behaviour {
 public:
  void Ping() { g_heard.push_back(node()->name() + ":deaf ping"); }
};

class UtilNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvid::RegisterShell();
    auto& registry = kiln::ComponentRegistry::Instance();
    // C++ cannot look methods up by name, so each one that a message may reach is registered under
    // its name. OnDestroy is a virtual call and needs no entry.
    registry.Register<Listener>("UtilTest.Listener").Method("Hit", &Listener::Hit).Method("Ping", &Listener::Ping);
    registry.Register<Deaf>("UtilTest.Deaf").Method("Ping", &Deaf::Ping);
    g_heard.clear();
    root = Node::Create("Root");
    table = Node::Create("Table", root);
    seat = Node::Create("Seat", table);
    Node::Create("Chip", seat);
    Node::Create("Lamp", root);
  }
  void TearDown() override { g_heard.clear(); }
  void Frame() { engine.RunFrame(); }

  LogCapture log;
  // The clock makes four frames to the second, a quarter second each. As a member, the engine
  // exists before SetUp creates the first node, and it is destroyed before the log.
  kiln::Engine engine{VirtualClock(4)};
  Node* root = nullptr;
  Node* table = nullptr;
  Node* seat = nullptr;
};

TEST_F(UtilNodes, LookupsFollowPathsAndGiveNullForMissingNodes) {
  EXPECT_EQ(Util::Child(root, "Table/Seat"), seat);
  EXPECT_EQ(Util::Child(root->transform(), "Table/Seat/Chip"), seat->FindChild("Chip")) << "a transform stands for its node";
  EXPECT_EQ(Util::Peer(table, "Lamp"), root->FindChild("Lamp"));
  EXPECT_EQ(Util::Peer(seat->transform(), "Seat"), seat) << "the parent's children include the node itself";
  // The lookups run while the table is being built, and the text beside each says why it must
  // fail. Chip does exist, but three levels below Root, and a bare name is matched against direct
  // children.
  const std::pair<kiln::Node*, const char*> missing[] = {
      {Util::Child(root, "Table/Nothing"), "a missing step"},
      {Util::Child(root, "Chip"), "not a direct path"},
      {Util::Child(nullptr, "Table"), "no node"},
      {Util::Peer(root, "Lamp"), "a root has no parent"},
      {Util::Peer(nullptr, "Lamp"), "no node"},
  };
  for (const auto& [found, why] : missing) EXPECT_EQ(found, nullptr) << why;

  auto* button = seat->AddComponent<kiln::ui::Button>();
  EXPECT_EQ(Util::Get<kiln::ui::Button>(table, "Seat"), button);
  EXPECT_EQ(Util::Get<kiln::ui::Button>(table->transform(), "Seat"), button);
  // An empty path means the starting node itself.
  EXPECT_EQ(Util::Get<kiln::ui::Button>(button, ""), button) << "a component stands for its node";
  EXPECT_EQ(Util::Get<kiln::ui::Button>(table, "Nothing"), nullptr);
  EXPECT_EQ(Util::Get<kiln::ui::Button>(root, "Lamp"), nullptr);
}

TEST_F(UtilNodes, AddReplacesAndTheDescendantsAreCollectedDepthFirst) {
  auto* first = table->AddComponent<kiln::ui::Button>();
  table->AddComponent<kiln::ui::Button>();
  auto* added = Util::Add<kiln::ui::Button>(table->transform());
  ASSERT_NE(added, nullptr);
  // The earlier buttons are only marked at this point. GetComponent already passes over them and
  // gives the new one, though they are still to be removed when the frame runs.
  EXPECT_TRUE(first->destroyPending());
  EXPECT_EQ(table->GetComponent<kiln::ui::Button>(), added);
  Frame();
  size_t buttons = 0;
  // Goes through the component list itself, since GetComponent would show one button even if
  // others were left. The comparison adds 0 or 1.
  for (const auto& c : table->components()) buttons += dynamic_cast<kiln::ui::Button*>(c.get()) != nullptr;
  EXPECT_EQ(buttons, 1u) << "every earlier one is gone";
  EXPECT_EQ(Util::Add<kiln::ui::Button>(nullptr), nullptr);

  // Root > Table (button) > Seat (two systems) > Chip (one); Lamp (one): depth first, not the root's own.
  auto* rootSystem = root->AddComponent<kiln::ParticleSystem>();
  auto* seatA = seat->AddComponent<kiln::ParticleSystem>();
  auto* seatB = seat->AddComponent<kiln::ParticleSystem>();
  auto* chip = seat->FindChild("Chip")->AddComponent<kiln::ParticleSystem>();
  auto* lamp = root->FindChild("Lamp")->AddComponent<kiln::ParticleSystem>();
  root->FindChild("Lamp")->SetActive(false);
  std::vector<kiln::ParticleSystem*> found;
  // The whole branch below Table comes before Lamp, and the two systems on Seat keep the order in
  // which they were added.
  Util::GetAllFixedComponent(root, found);
  EXPECT_THAT(found, ElementsAre(seatA, seatB, chip, lamp)) << "inactive ones count too";
  EXPECT_THAT(found, testing::Not(testing::Contains(rootSystem)));
}

TEST_F(UtilNodes, AddComponentFindsClassesByTheirRegisteredNames) {
  // With a single name the call first looks for an existing component of that class and returns
  // it, so repeating it does no harm. With two names, module and class are joined by a dot and a
  // new component is made each time.
  kiln::Component* made = Util::AddComponent(table, "kiln.ParticleSystem");
  ASSERT_NE(dynamic_cast<kiln::ParticleSystem*>(made), nullptr);
  EXPECT_EQ(Util::AddComponent(table, "kiln.ParticleSystem"), made) << "the one already there";
  kiln::Component* second = Util::AddComponent(table, "kiln", "ParticleSystem");
  EXPECT_NE(second, made) << "with a module name it always adds";
  EXPECT_NE(dynamic_cast<kiln::ParticleSystem*>(second), nullptr);
  EXPECT_NE(dynamic_cast<Listener*>(Util::AddComponent(seat, "UtilTest", "Listener")), nullptr);
  EXPECT_EQ(Util::AddComponent(nullptr, "kiln.ParticleSystem"), nullptr);
  // An unknown class name throws, with or without a module, whereas a missing node just gives
  // null.
  EXPECT_THROW(Util::AddComponent(table, "NoSuchClass"), Corvid::ScriptError);
  EXPECT_THROW(Util::AddComponent(table, "kiln", "NoSuchClass"), Corvid::ScriptError);
}

TEST_F(UtilNodes, SendMessageReachesEveryBehaviourThatHasTheMethod) {
  // Deaf stands between two Listeners. Hit therefore gives two entries and Ping three, in the
  // order in which the components were added.
  table->AddComponent<Listener>();
  table->AddComponent<Deaf>();
  table->AddComponent<Listener>();
  Util::SendMessage(table, "Hit", "7");
  Util::SendMessage(table, "Ping");
  Util::SendMessage(table, "Nobody");  // no receiver is no error
  Util::SendMessage(nullptr, "Ping");
  EXPECT_THAT(g_heard, ElementsAre("Table:hit 7", "Table:hit 7", "Table:ping", "Table:deaf ping", "Table:ping"));
}

TEST_F(UtilNodes, LayersReachTheActiveDescendantsOnly) {
  Node* lamp = root->FindChild("Lamp");
  Node* chip = seat->FindChild("Chip");
  seat->SetActive(false);
  root->SetActive(false);  // the target's own state does not matter
  // Table is reached although its parent is inactive, so what counts is each descendant's own
  // flag, not whether the node is active in the whole tree. An inactive node also ends the walk
  // into its branch, which leaves Chip at layer 0.
  Util::SetAllChildrenLay(root, 5);
  EXPECT_EQ(root->layer(), 5);
  EXPECT_EQ(table->layer(), 5);
  EXPECT_EQ(lamp->layer(), 5);
  EXPECT_EQ(seat->layer(), 0) << "inactive";
  EXPECT_EQ(chip->layer(), 0) << "below an inactive node";
  Util::SetAllChildrenLay(nullptr, 3);
}

TEST_F(UtilNodes, ClearChildDestroysTheChildrenFromTheLastToTheFirst) {
  // SetUp made Chip first, so the children are Chip, A, B, C and the notes come in reverse. Chip
  // gets its Listener last, which shows that the order follows the children and not the age of the
  // components.
  for (const char* name : {"A", "B", "C"}) Node::Create(name, seat)->AddComponent<Listener>();
  seat->FindChild("Chip")->AddComponent<Listener>();
  Util::ClearChild(seat);
  Util::ClearChild(nullptr);
  Frame();
  EXPECT_THAT(g_heard, ElementsAre("C:destroyed", "B:destroyed", "A:destroyed", "Chip:destroyed"));
  EXPECT_TRUE(seat->children().empty());
}

TEST_F(UtilNodes, ButtonStatesChangeAtOnceAndADisabledButtonTakesNoInput) {
  auto* button = seat->AddComponent<kiln::ui::Button>();
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  Util::SetButtonState(seat, false);
  // No frame has run since the call, so the state must have been set directly.
  EXPECT_EQ(button->state(), kiln::ui::Button::State::Disabled);
  button->OnClick();
  EXPECT_EQ(clicks, 0);
  Util::SetButtonState(seat, true);
  EXPECT_EQ(button->state(), kiln::ui::Button::State::Normal);
  // The listener fires again without being added anew, so disabling holds clicks back but keeps
  // the listeners.
  button->OnClick();
  EXPECT_EQ(clicks, 1);
  Util::SetButtonState(table, false);  // no button there: nothing happens
  Util::SetButtonState(nullptr, false);
}

TEST_F(UtilNodes, ScaleNeedsTheNode) {
  Util::SetLocalScale(seat, 2);
  EXPECT_EQ(seat->transform()->localScale(), (kiln::Vector3{2, 2, 2}));
  // Unlike most helpers here, which ignore a missing node, this one throws.
  EXPECT_THROW(Util::SetLocalScale(nullptr, 2), Corvid::ScriptError);
}

TEST_F(UtilNodes, AnimationSpeedAndResetWorkOnNamedStates) {
  auto* animation = table->AddComponent<kiln::Animation>();
  kiln::AnimationState* open = animation->AddClip("Open", 2);
  animation->Play("Open");
  Frame();
  // The second frame adds 0.25 * 2 = 0.5 to a time that still stood at 0. The two calls with speed
  // 5 name a missing state and a missing animation. Had either changed the clip, its time would be
  // 1.25.
  Util::SetAnimationSpeed(animation, "Open", 2);
  Util::SetAnimationSpeed(animation, "Missing", 5);
  Util::SetAnimationSpeed(nullptr, "Open", 5);
  Frame();
  EXPECT_FLOAT_EQ(open->time, 0.5f) << "a quarter second at double speed";
  EXPECT_THAT(animation->pose(), ElementsAre(kiln::Animation::Pose{"Open", 0.5f}));

  Util::ResetAnimationTime(animation, "Open");
  EXPECT_FLOAT_EQ(open->time, 0);
  EXPECT_THAT(animation->pose(), ElementsAre(kiln::Animation::Pose{"Open", 0})) << "the pose is applied at once";
  // Setting the time by hand leaves the pose where it was, at 0. The reset of a missing state does
  // not touch this time but still samples the animation, and so the pose moves to 1.
  open->time = 1;
  Util::ResetAnimationTime(animation, "Missing");
  EXPECT_FLOAT_EQ(open->time, 1);
  EXPECT_THAT(animation->pose(), ElementsAre(kiln::Animation::Pose{"Open", 1})) << "sampled in any case";
  Util::ResetAnimationTime(nullptr, "Open");
}

TEST_F(UtilNodes, ParticleControlReachesTheActiveSystemsEachAlone) {
  auto* own = table->AddComponent<kiln::ParticleSystem>();
  auto* below = seat->AddComponent<kiln::ParticleSystem>();
  Node* hidden = Node::Create("Hidden", table);
  auto* off = hidden->AddComponent<kiln::ParticleSystem>();
  hidden->SetActive(false);
  // Without this the systems could start by themselves in the frame below, and isPlaying would not
  // show that SetParticleState had started them.
  for (auto* system : {own, below, off}) system->playOnAwake = false;
  Frame();

  Util::SetParticleState(table, 1);
  EXPECT_TRUE(own->isPlaying());
  EXPECT_TRUE(below->isPlaying());
  EXPECT_TRUE(off->isStopped()) << "inactive";
  // The inactive system keeps its speed of 1, just as it stayed stopped above.
  Util::SetParticleSpeed(table, 3);
  EXPECT_FLOAT_EQ(own->simulationSpeed, 3);
  EXPECT_FLOAT_EQ(below->simulationSpeed, 3);
  EXPECT_FLOAT_EQ(off->simulationSpeed, 1);
  // Starting at Seat, the call works downwards, so the system on Table above it goes on playing.
  Util::SetParticleState(seat, 0);
  EXPECT_TRUE(below->isPaused());
  EXPECT_TRUE(own->isPlaying()) << "only the node's own and its descendants'";
  Util::SetParticleState(nullptr, 1);
  Util::SetParticleSpeed(nullptr, 1);
  EXPECT_EQ(Util::GetChildSkeleton(root), nullptr);
  // Chip lies three levels below Root, so the search goes deeper than the direct children.
  auto* skeleton = seat->FindChild("Chip")->AddComponent<kiln::SkeletonAnimation>();
  EXPECT_EQ(Util::GetChildSkeleton(root->transform()), skeleton);
  EXPECT_EQ(Util::GetChildSkeleton(nullptr), nullptr);
}

TEST_F(UtilNodes, ParticleSystemLengthIsTheLongestFiniteSystemOrMinusOne) {
  auto finite = [](float delay, float duration, float lifetime, float rate = 10) {
    // The values are captured by copy, because the returned function runs long after the
    // parameters are gone.
    return [=](kiln::ParticleSystem& s) {
      s.loop = false;
      s.startDelay = delay;
      s.duration = duration;
      s.startLifetime = lifetime;
      s.emissionRate = rate;
    };
  };
  using Setup = std::function<void(kiln::ParticleSystem&)>;
  const Setup looping = [](kiln::ParticleSystem& s) { s.loop = true; };
  const Setup silent = [](kiln::ParticleSystem& s) {
    s.loop = true;
    s.emissionEnabled = false;
  };
  // A system lasts its delay plus the longer of duration and lifetime: 0.5 + 2 = 2.5, and 0.5 + 3
  // = 3.5. With an emission rate of 0 the duration drops out, leaving 1 + 0.5 = 1.5. The longest
  // system decides, a looping one that emits turns the result into -1, and no system at all gives
  // 0.
  const std::pair<std::vector<Setup>, float> cases[] = {
      {{looping, finite(0, 1, 1)}, -1},
      {{finite(0.5f, 2, 1)}, 2.5f},
      {{finite(0.5f, 1, 3)}, 3.5f},            // the lifetime outlasts the duration
      {{finite(1, 9, 0.5f, 0)}, 1.5f},        // no emission rate: only the lifetime counts
      {{finite(0, 2, 1), finite(0, 4, 1)}, 4},
      {{silent, finite(0, 1, 1)}, 1},         // a system whose emission is off is skipped
      {{}, 0},
  };
  for (const auto& [setups, expected] : cases) {
    Node* fx = Node::Create("Fx");
    Node* at = fx;
    // Each setup goes one level further down, so a case with two systems also shows that
    // descendants are searched. An empty case leaves Fx without a system.
    for (const Setup& setup : setups) {
      setup(*at->AddComponent<kiln::ParticleSystem>());
      at = Node::Create("Child", at);  // each next one a level lower
    }
    EXPECT_FLOAT_EQ(Util::ParticleSystemLength(fx->transform()), expected) << setups.size() << " systems";
    kiln::Destroy(fx);
  }
  Node* fx = Node::Create("Fx");
  Node* off = Node::Create("Off", fx);
  looping(*off->AddComponent<kiln::ParticleSystem>());
  off->SetActive(false);
  // This system lasts 0 + 2 = 2 seconds. Had the looping one on the inactive child been counted,
  // the result would be -1.
  finite(0, 2, 1)(*fx->AddComponent<kiln::ParticleSystem>());
  EXPECT_FLOAT_EQ(Util::ParticleSystemLength(fx), 2) << "an inactive looping system does not count";
  EXPECT_FLOAT_EQ(Util::ParticleSystemLength(nullptr), 0);
}

}  // namespace
}  // namespace corvid::test
