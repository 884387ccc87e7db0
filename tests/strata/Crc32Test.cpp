#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "strata/Crc32.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

// The definition, one bit at a time: what every faster path must agree with.
uint32_t BitwiseCrc(std::string_view bytes, uint32_t crc = 0) {
  crc = ~crc;
  for (const unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// Around the 256-byte steps of the wide path, its 1 KiB threshold, and sizes with tails of every kind.
const std::vector<size_t> kLengths = {0, 1, 3, 15, 16, 17, 255, 256, 257, 1023, 1024, 1025, 1279, 1280, 1281, 4103, 65536, 65537, 1000003};

TEST(Crc32Test, AgreesWithTheDefinitionAtEveryLengthOffsetAndSeed) {
  EXPECT_EQ(Strata::Crc32("123456789"), 0xcbf43926u);
  const std::string data = RandomBytes(kLengths.back() + 8, 1);
  for (const size_t length : kLengths)
    for (const size_t offset : {0, 1, 3, 7})
      for (const uint32_t seed : {0u, 0xffffffffu, 0x9e3779b9u}) {
        const std::string_view bytes = std::string_view(data).substr(offset, length);
        EXPECT_EQ(Strata::Crc32(bytes, seed), BitwiseCrc(bytes, seed)) << length << " at " << offset << " seed " << seed;
      }
}

TEST(Crc32Test, ContinuesAcrossAnySplit) {
  const std::string data = RandomBytes(70000, 2);
  const uint32_t whole = BitwiseCrc(data);
  for (const size_t cut : {0, 1, 255, 256, 1024, 1025, 4097, 65536, 69999, 70000}) {
    const std::string_view bytes(data);
    EXPECT_EQ(Strata::Crc32(bytes.substr(cut), Strata::Crc32(bytes.substr(0, cut))), whole) << cut;
  }
  std::istringstream stream(data);
  EXPECT_EQ(Strata::Crc32OfStream(stream), whole);
}

// Files around the pieces the reader takes (64 KiB) and the size from which a second thread shares them (2 MiB).
TEST(Crc32Test, FilesOfEverySizeSumAsTheirContent) {
  TempDir dir;
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{5 * 65536 + 3},
                            size_t{2097151}, size_t{2097152}, size_t{2097153}, size_t{3 * 1024 * 1024 + 5}}) {
    const std::string content = RandomBytes(size, static_cast<uint32_t>(size));
    const auto file = dir / ("f" + std::to_string(size));
    WriteFile(file, content);
    const uint32_t expected = BitwiseCrc(content);
    EXPECT_EQ(Strata::Crc32OfFile(file), expected) << size;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int64_t length = -1;
    EXPECT_EQ(Strata::Crc32OfOpenFile(fd, length), expected) << size;
    EXPECT_EQ(length, static_cast<int64_t>(size));
    ::close(fd);
  }
}

TEST(Crc32Test, ThreadsSummingAtOnceEachGetTheirFilesSum) {
  TempDir dir;
  constexpr int kThreads = 4;
  std::vector<std::string> contents;
  for (int t = 0; t < kThreads; ++t) {
    contents.push_back(RandomBytes(2100000 + 70000 * t, 10 + t));
    WriteFile(dir / std::to_string(t), contents.back());
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const uint32_t expected = BitwiseCrc(contents[t]);
      for (int round = 0; round < 30; ++round)
        if (Strata::Crc32OfFile(dir / std::to_string(t)) != expected) ++wrong;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A file cut short or extended while it is read gives the sum of what it held at one moment, never a
// mix of pieces from before and after.
TEST(Crc32Test, AFileChangingWhileReadSumsAsOneOfItsStates) {
  TempDir dir;
  const std::string content = RandomBytes(4 * 1024 * 1024 + 11, 3);
  const std::string more = RandomBytes(100000, 4);
  struct Case {
    const char* name;
    size_t cutTo;  // 0: grows instead
  };
  for (const Case c : {Case{"shrinks below its middle", 1000000}, Case{"shrinks near its end", content.size() - 5000},
                       Case{"grows", 0}}) {
    // Appending lengthens the file page by page: every length on the way is a state of it.
    std::set<uint32_t> states = {BitwiseCrc(content)};
    if (c.cutTo) {
      states.insert(BitwiseCrc(std::string_view(content).substr(0, c.cutTo)));
    } else {
      uint32_t crc = BitwiseCrc(content);
      for (const char byte : more) states.insert(crc = BitwiseCrc(std::string_view(&byte, 1), crc));
    }
    const auto file = dir / "changing";
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
      WriteFile(file, content);
      std::atomic<bool> started{false};
      std::thread change([&] {
        while (!started.load()) std::this_thread::yield();
        for (unsigned spin = random() % 20000; spin; --spin) asm volatile("");
        if (c.cutTo) {
          std::filesystem::resize_file(file, c.cutTo);
        } else {
          std::ofstream(file, std::ios::binary | std::ios::app) << more;
        }
      });
      started.store(true);
      const uint32_t got = Strata::Crc32OfFile(file);
      change.join();
      EXPECT_TRUE(states.contains(got)) << c.name << " round " << round;
    }
  }
}

}  // namespace
}  // namespace corvid::test
