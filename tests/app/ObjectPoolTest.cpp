/*
 * Checks object pools with a small prefab: a Coin node with a changed field and one child.
 * CreatePool prepares inactive copies, Get activates a waiting copy or makes a new one, Release
 * deactivates a node and lets it wait again, and Remove destroys the waiting ones. The tests read
 * the node tree, the waiting count and the captured log.
 */
#include <gtest/gtest.h>

#include "app/ObjectPoolManager.h"
#include "app/ShellRegistration.h"
#include "engine/ComponentRegistry.h"
#include "engine/Transform.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// A registered component, so that copies carry its field.
struct Coin : kiln::Behaviour {
  // Differs from the 7 set on the prefab, so a copy that lost the field would show 1.
  int value = 1;
};

class ObjectPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kiln::ComponentRegistry::Instance().Register<Coin>("Test.Coin").Field("value", &Coin::value);
    manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::ObjectPoolManager>();
    prefab = kiln::Node::Create("Coin");
    prefab->AddComponent<Coin>()->value = 7;
    kiln::Node::Create("Shine", prefab);
  }
  // A handle turns false once its node is destroyed, which a raw pointer could not tell.
  static bool Alive(const kiln::Handle<kiln::Node>& node) { return static_cast<bool>(node); }

  LogCapture log;
  kiln::Engine engine{VirtualClock()};
  Corvid::ObjectPoolManager* manager = nullptr;
  kiln::Node* prefab = nullptr;
};

TEST_F(ObjectPoolTest, CreateKeepsInactiveCopiesUnderThePoolRootAndGetHandsThemOut) {
  auto pool = manager->CreatePool("coins", 3, prefab);
  kiln::Node* root = manager->PoolRootObject();
  EXPECT_EQ(root->parent(), manager->node());
  EXPECT_EQ(root->name(), "ObjectPool");
  ASSERT_EQ(root->children().size(), 3u);
  for (const auto& copy : root->children()) {
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(copy->GetComponent<Coin>()->value, 7) << "fields travel with the copy";
    EXPECT_NE(copy->FindChild("Shine"), nullptr) << "children travel with the copy";
  }
  std::vector<kiln::Node*> out;
  for (int i = 0; i < 4; ++i) out.push_back(manager->Get("coins"));  // one more than wait: a fresh copy
  for (kiln::Node* node : out) {
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->activeInHierarchy());
    EXPECT_EQ(node->parent(), root);
  }
  // The three prepared copies are out, and the fourth was made on demand, so none is left waiting.
  EXPECT_EQ(pool->waiting(), 0u);
  manager->Release("coins", out[0]);
  EXPECT_FALSE(out[0]->activeSelf());
  EXPECT_EQ(pool->waiting(), 1u);
  // Only the released node is waiting, so Get must return that very node and not a new copy.
  EXPECT_EQ(manager->Get("coins"), out[0]);
}

TEST_F(ObjectPoolTest, WrongNamesLogTheirTextAndChangeNothing) {
  manager->CreatePool("coins", 1, prefab);
  kiln::Node* loose = kiln::Node::Create("Loose");
  kiln::Node* holder = kiln::Node::Create("Holder");
  // An active node with a parent of its own: a release that went through by mistake would
  // deactivate it or move it.
  loose->transform()->SetParent(holder->transform());
  EXPECT_EQ(manager->Get("gems"), nullptr);
  manager->Release("gems", loose);
  // The pool checks the name as well, so calling it directly with another pool's name is refused
  // with its own message.
  manager->GetPool("coins")->ReturnObjectToPool("gems", loose);
  EXPECT_TRUE(loose->activeSelf());
  EXPECT_EQ(loose->parent(), holder);
  EXPECT_EQ(manager->GetPool("coins")->waiting(), 1u);
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "]Invalid pool name specified: gems"), 1u) << log.Dump();
  EXPECT_EQ(log.Count(kiln::LogLevel::Warning, "]No pool available with name: gems"), 1u) << log.Dump();
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "]Trying to add object to incorrect pool coins "), 1u) << log.Dump();
  manager->Release("coins", nullptr);  // nothing for no node
}

TEST_F(ObjectPoolTest, RemoveDestroysWaitingNodesOnly) {
  manager->CreatePool("coins", 6, prefab);
  kiln::Handle<kiln::Node> handedOut = manager->Get("coins");
  std::vector<kiln::Handle<kiln::Node>> waiting;
  // The copy handed out stays under the same root, so only its active state sets it apart: 6
  // copies less 1 leave 5 waiting.
  for (const auto& child : manager->PoolRootObject()->children())
    if (!child->activeSelf()) waiting.emplace_back(child.get());
  ASSERT_EQ(waiting.size(), 5u);
  manager->Remove("coins");
  // The destruction is carried out in the frame, so the handles are tested after it.
  engine.RunFrame();
  for (auto& node : waiting) EXPECT_FALSE(Alive(node));
  EXPECT_TRUE(Alive(handedOut));
  EXPECT_EQ(manager->GetPool("coins"), nullptr);
}

TEST_F(ObjectPoolTest, PoolNamesAndParents) {
  EXPECT_EQ(manager->GetPoolNameKeyNoRepeate("coins"), "coins");
  // A pool of size 0 takes the name without making any copies.
  manager->CreatePool("coins", 0, prefab);
  for (int i = 0; i < 4 * 3; ++i) engine.RunFrame();  // 2.75 s on the 4 fps virtual clock
  // A free name comes back unchanged; a taken one gets a suffix, here 2 with the clock at 2.75 s.
  EXPECT_EQ(manager->GetPoolNameKeyNoRepeate("coins"), "coins2");
  kiln::Node* shelf = kiln::Node::Create("Shelf");
  // With a parent given, the copies are placed under it and not under the common pool root, and a
  // copy handed out stays there.
  auto pool = manager->CreatePool("coins", 2, prefab, shelf);
  EXPECT_EQ(shelf->children().size(), 2u);
  EXPECT_EQ(manager->GetPool("coins"), pool) << "a pool of the same name is replaced";
  EXPECT_EQ(manager->Get("coins")->parent(), shelf);
}

}  // namespace
}  // namespace corvid::test
