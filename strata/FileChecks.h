#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "strata/SumHelper.h"

namespace Strata {

// Checks a run of files for being present and whole, in the order the caller asks for them, while the
// helper thread checks the ones further on: one hand-over per run rather than one per file.
class FileChecks final : SumHelper::Job {
 public:
  struct Expected {
    std::string path;  // empty: nothing to check
    int64_t size = 0;
    uint32_t crc = 0;
  };
  struct Found {
    std::string path;      // the file that was checked
    bool present = false;  // a regular file, of `size` bytes
    int64_t size = 0;
    bool whole = false;  // at least the expected size, and its CRC the expected one
  };

  // `expected(i)` runs on either thread, so it may read only what stays unchanged until Stop().
  FileChecks(size_t count, std::function<Expected(size_t)> expected);
  ~FileChecks();
  FileChecks(const FileChecks&) = delete;
  FileChecks& operator=(const FileChecks&) = delete;

  size_t size() const { return m_count; }
  // The check of file `i`, made here when nobody has started it. Not after Stop().
  const Found& Get(size_t i);
  // Nothing more is started; once this returns the helper has let go.
  void Stop();

  static Found Check(const Expected& expected);

 private:
  // The helper's part: the files nobody has taken yet, until none is left.
  void Work() override;
  void CheckOne(size_t i);

  size_t m_count;
  std::function<Expected(size_t)> m_expected;
  std::vector<Found> m_found;
  std::unique_ptr<std::atomic<bool>[]> m_done;
  std::atomic<size_t> m_next{0};
  bool m_helped = false;
};

}  // namespace Strata
