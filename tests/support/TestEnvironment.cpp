// Linked into every test binary: the default data and cache folders of the apps a test starts (in this
// process or in a corvid process it runs) go into a folder of the binary's own, removed when it ends, so a
// test run leaves nothing behind and never touches a user's folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class TestHomes : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvid-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) FAIL() << "cannot make a folder for the tests' data";
    m_root = pattern;
    ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
  }

 private:
  std::filesystem::path m_root;
};

[[maybe_unused]] ::testing::Environment* const g_testHomes = ::testing::AddGlobalTestEnvironment(new TestHomes);

}  // namespace
