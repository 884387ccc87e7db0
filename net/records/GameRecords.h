#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Math.h"

namespace Corvid {

// A game of the game list. Identity, order and hash are the game id alone: the same game listed twice
// under different names is one game.
struct GameItemInfo {
  int32_t SortIndex = 0;
  std::string GameName;
  bool IsFullType = false;
  bool IsCaiJin = false;
  int32_t PartitleID = 0;
  bool IsEnable = false;
  uint32_t GameID = 0;
  int32_t nRandomBegin = 0;
  int32_t nRandomEnd = 0;
  int32_t nEndNum = 0;

  // -1, 0 or 1 by GameID ascending.
  int CompareTo(const GameItemInfo& other) const { return GameID < other.GameID ? -1 : GameID > other.GameID ? 1 : 0; }
  bool operator==(const GameItemInfo& other) const { return GameID == other.GameID; }
  std::strong_ordering operator<=>(const GameItemInfo& other) const { return GameID <=> other.GameID; }
  std::string ToString() const { return std::to_string(GameID) + "|" + GameName; }
};

struct GameInfo {
  int32_t SortIndex = 0;
  GameItemInfo GameStruct;
};

struct MoveGameInfo {
  kiln::Vector3 Position;
  kiln::Vector3 Scale;
  int32_t Depth = 0;

  MoveGameInfo Clone() const { return *this; }
};

enum class ServerTypes : int32_t {
  F_SERVER = 1,
  Z_SERVER = 2,
  G_SERVER = 3,
  B_SERVER = 3,  // the same value as G_SERVER
};

}  // namespace Corvid

template <>
struct std::hash<Corvid::GameItemInfo> {
  size_t operator()(const Corvid::GameItemInfo& item) const noexcept { return std::hash<uint32_t>{}(item.GameID); }
};
