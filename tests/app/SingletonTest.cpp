/*
 * Checks two ways to share one instance per type. Singleton keeps its instance as a component: it
 * takes one already in the scenes, or else adds one to the "GameManager" node. Singleton1 holds a
 * plain object that is built on first use and can be dropped.
 */
#include <gtest/gtest.h>

#include "base/Singleton.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

struct Bridge : Corvid::Singleton<Bridge> {};
struct Audio : Corvid::Singleton<Audio> {};
struct Strings {
  static inline int made = 0;
  Strings() { ++made; }
};

TEST(Singleton, TheFirstReadMakesTheHostNodeAndLaterOnesJoinIt) {
  kiln::Engine engine(VirtualClock());
  Bridge* bridge = Bridge::Instance();
  ASSERT_NE(bridge, nullptr);
  kiln::Node* host = engine.Find("GameManager");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(bridge->node(), host);
  EXPECT_EQ(Bridge::Instance(), bridge);
  EXPECT_EQ(Audio::Instance()->node(), host) << "one host node for every singleton";
  // A second host node made for Audio would raise this count to two.
  EXPECT_EQ(engine.FindAllWithTag("Untagged").size(), 1u);
  kiln::Destroy(bridge);
  engine.RunFrame();
  Bridge* fresh = Bridge::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->node(), host) << "a destroyed instance is replaced on the host node";
}

TEST(Singleton, AnInstanceInTheScenesIsFoundFirst) {
  kiln::Engine engine(VirtualClock());
  Audio* placed = kiln::Node::Create("Sound")->AddComponent<Audio>();
  EXPECT_EQ(Audio::Instance(), placed);
  EXPECT_EQ(engine.Find("GameManager"), nullptr);
}

TEST(Singleton1, MadeOnFirstUseAndAgainAfterSetNull) {
  Strings& first = Corvid::Singleton1<Strings>::Instance();
  EXPECT_EQ(&Corvid::Singleton1<Strings>::Instance(), &first);
  EXPECT_EQ(Strings::made, 1);
  // The constructor count proves the rebuild; an address could not, as a new object may reuse the
  // old one's memory.
  Corvid::Singleton1<Strings>::SetNull();
  Corvid::Singleton1<Strings>::Instance();
  EXPECT_EQ(Strings::made, 2);
}

}  // namespace
}  // namespace corvid::test
