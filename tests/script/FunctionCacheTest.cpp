#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/FunctionCache.h"

namespace {

// Paths that agree in size and in their first and last eight bytes must still be told apart, and every
// length (below 8, 8, 16, above) must find exactly its own entry, also after the table grew.
TEST(FunctionCache, FindsExactlyTheAddedPaths) {
  const std::vector<std::string> paths = {
      "",           "M",          "M.f",        "12345678",   "1234567890123456", "12345678901234567",
      "Hall.Open",  "Hall.Opem",  "AAAAAAAA.x.BBBBBBBB",      "AAAAAAAA.y.BBBBBBBB", "AAAAAAAAxyBBBBBBBB",
      "HallManager.OnInitOK",     "HallManager.OnPause",      "HallManager.OnResume",
  };
  Corvid::FunctionCache cache;
  for (size_t i = 0; i < paths.size(); ++i) cache.Add(paths[i], static_cast<int>(100 + i));
  for (int extra = 0; extra < 100; ++extra) cache.Add("Filler.f" + std::to_string(extra), 1000 + extra);
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(cache.Find(paths[i]), static_cast<int>(100 + i)) << paths[i];
  for (const char* absent : {"AAAAAAAA.z.BBBBBBBB", "Hall.Opel", "1234567", "HallManager.OnInitOk", "M.g"})
    EXPECT_EQ(cache.Find(absent), LUA_NOREF) << absent;
  EXPECT_EQ(cache.Find("Filler.f42"), 1042);
}

}  // namespace
