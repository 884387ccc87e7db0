/*
 * Points SystemInfo at files in a temporary directory, so the identifier and the model do not
 * depend on the machine running the tests. The identifier is derived from a machine identifier
 * file or, when none is found, generated and kept in a fallback file. Each new SystemInfo object
 * stands for another run of the program.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/SystemInfo.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

// Accepts 36 characters: hexadecimal groups of 8, 4, 4, 4 and 12 with dashes between them, in
// either letter case.
bool IsIdentifierForm(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Catches both a missing dash and a dash in the wrong place.
    if (dash != (id[i] == '-')) return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

TEST(SystemInfo, TheIdentifierIsAStableKeyedHashOfTheMachines) {
  TempDir dir;
  const std::string machineId = "4c2f8e1a9b7d4e6f8a0b1c2d3e4f5a6b";
  WriteFile(dir / "machine-id", machineId + "\n");
  WriteFile(dir / "other-id", "00000000000000000000000000000001\n");
  const auto id = [&](const char* file) {
    // The first path does not exist, so the lookup has to go on to the second.
    return kiln::SystemInfo({.machineIdFiles = {dir / "missing", dir / file}, .fallbackFile = {}}).deviceUniqueIdentifier();
  };
  const std::string first = id("machine-id");
  EXPECT_TRUE(IsIdentifierForm(first)) << first;
  EXPECT_EQ(id("machine-id"), first) << "the same on every run";
  EXPECT_NE(id("other-id"), first);
  std::string digits = first;
  // Without the dashes, a piece of the machine's identifier that ran across one would still be
  // found. The loop tries the four blocks of eight digits at 0, 8, 16 and 24.
  std::erase(digits, '-');
  for (size_t at = 0; at + 8 <= machineId.size(); at += 8)
    EXPECT_EQ(digits.find(machineId.substr(at, 8)), std::string::npos) << "no part of the machine's own identifier";
}

TEST(SystemInfo, WithoutAMachineIdentifierAGeneratedOneIsKept) {
  TempDir dir;
  const kiln::SystemInfo::Sources sources{.machineIdFiles = {dir / "missing"}, .fallbackFile = dir / "device-id"};
  const std::string first = kiln::SystemInfo(sources).deviceUniqueIdentifier();
  EXPECT_TRUE(IsIdentifierForm(first)) << first;
  EXPECT_EQ(kiln::SystemInfo(sources).deviceUniqueIdentifier(), first) << "read back on the next run";
  // Content that is not an identifier is replaced by a new one, which is also written back to the
  // file.
  WriteFile(dir / "device-id", "not an identifier\n");
  const std::string replaced = kiln::SystemInfo(sources).deviceUniqueIdentifier();
  EXPECT_TRUE(IsIdentifierForm(replaced));
  EXPECT_EQ(ReadBytes(dir / "device-id"), replaced + "\n");
}

TEST(SystemInfo, TheModelIsTheMachinesVendorAndProduct) {
  TempDir dir;
  WriteFile(dir / "dmi/sys_vendor", "Acme Boards\n");
  // The space before the line end must be trimmed, and the two names are joined by a single space.
  WriteFile(dir / "dmi/product_name", "Table 9 \n");
  EXPECT_EQ(kiln::SystemInfo({.dmiFolder = dir / "dmi"}).deviceModel(), "Acme Boards Table 9");
  EXPECT_FALSE(kiln::SystemInfo({.dmiFolder = dir / "none"}).deviceModel().empty()) << "the system's kind instead";
}

}  // namespace
}  // namespace corvid::test
