/*
 * Checks the plain record types on values built in place, with no server or scripts: how game
 * items sort, compare, hash and print, that a clone is detached from its source, and which numbers
 * the enums carry. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

#include "net/records/GameRecords.h"
#include "net/records/RoomRecords.h"
#include "net/records/UserRecords.h"

namespace corvid::test {
namespace {

using Corvid::GameItemInfo;

GameItemInfo Item(uint32_t id, std::string name = "") {
  GameItemInfo item;
  item.GameID = id;
  item.GameName = std::move(name);
  return item;
}

TEST(RecordsTest, GameItemsSortByGameId) {
  std::vector<GameItemInfo> items{Item(7, "a"), Item(3, "b"), Item(5, "c")};
  std::sort(items.begin(), items.end());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].GameID, 3u);
  EXPECT_EQ(items[1].GameID, 5u);
  EXPECT_EQ(items[2].GameID, 7u);
}

TEST(RecordsTest, GameItemComparisonIsByGameIdAlone) {
  struct Case {
    uint32_t a, b;
    int compare;
  };
  // Ids above 2^31 check that the comparison is unsigned.
  const Case cases[] = {{5, 5, 0}, {3, 7, -1}, {7, 3, 1}, {0, 0x80000000u, -1}, {0xFFFFFFFFu, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
    // The names differ in every row, so 5 against 5 is equal only if the name is ignored. Read as
    // signed, 0x80000000 would be negative and the fourth row would give 1.
    const GameItemInfo a = Item(c.a, "Poker"), b = Item(c.b, "Mahjong");
    EXPECT_EQ(a.CompareTo(b), c.compare);
    EXPECT_EQ(a == b, c.compare == 0);
    EXPECT_EQ(a < b, c.compare < 0);
  }
  GameItemInfo other = Item(5, "x");
  other.SortIndex = 9;
  other.IsEnable = true;
  EXPECT_EQ(Item(5, "y"), other);
  // Equal items must hash alike, or the set below could keep both items with id 5.
  EXPECT_EQ(std::hash<GameItemInfo>{}(Item(5, "y")), std::hash<GameItemInfo>{}(other));
  std::unordered_set<GameItemInfo> set{Item(5, "a"), Item(5, "b"), Item(6, "c")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(RecordsTest, GameItemTextForm) {
  EXPECT_EQ(Item(12, "Poker").ToString(), "12|Poker");
  // The separator stays even when the name is empty.
  EXPECT_EQ(Item(4294967295u, "").ToString(), "4294967295|");
}

TEST(RecordsTest, MoveGameInfoCloneIsIndependent) {
  Corvid::MoveGameInfo a;
  a.Position = {1, 2, 3};
  a.Scale = {4, 5, 6};
  a.Depth = 7;
  Corvid::MoveGameInfo b = a.Clone();
  // Changed after the cloning: a shared position would show 9 in b.
  a.Position.x = 9;
  EXPECT_EQ(b.Position, (kiln::Vector3{1, 2, 3}));
  EXPECT_EQ(b.Scale, (kiln::Vector3{4, 5, 6}));
  EXPECT_EQ(b.Depth, 7);
}

TEST(RecordsTest, EnumValues) {
  using Corvid::ServerTypes;
  EXPECT_EQ(static_cast<int>(ServerTypes::F_SERVER), 1);
  EXPECT_EQ(static_cast<int>(ServerTypes::Z_SERVER), 2);
  // Two names for the value 3, so one switch cannot have a case for each.
  EXPECT_EQ(ServerTypes::B_SERVER, ServerTypes::G_SERVER);
  EXPECT_EQ(static_cast<int>(ServerTypes::G_SERVER), 3);
  const int statuses[] = {Corvid::US_NULL, Corvid::US_FREE, Corvid::US_SIT, Corvid::US_READY,
                          Corvid::US_LOOKON, Corvid::US_PLAYING, Corvid::US_OFFLINE};
  // The index is the expected value, so the array must stay in numeric order, 0 to 6.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(statuses[i], i);
}

}  // namespace
}  // namespace corvid::test
