#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Corvid {

// The log lines that wait to be written, kept in a shared mapping of a file of their own: the kernel holds
// them as soon as Append returns, so a killed process loses none of them, and the next run puts them back
// into the log file they belong to. Not thread-safe; its owner locks.
class LogJournal {
 public:
  LogJournal() = default;
  ~LogJournal();
  LogJournal(const LogJournal&) = delete;
  LogJournal& operator=(const LogJournal&) = delete;

  // Starts an empty journal for the log file, whose first `committed` bytes are written; false with the
  // reason in `error`.
  [[nodiscard]] bool Open(const std::string& journalPath, const std::string& logFile, uint64_t committed,
                          std::string& error);
  bool isOpen() const { return m_base != nullptr; }
  // Keeps the bytes; false when the journal cannot grow (they are then only in the owner's memory).
  bool Append(std::string_view bytes);
  // The waiting bytes reached the log file, which now has `committed` bytes.
  void Reset(uint64_t committed);
  // Unmaps and removes the journal file: nothing is waiting any more.
  void Close();

  // Puts what a journal left by an earlier process holds back into its log file, cutting that file first to
  // the length it had before those bytes (a batch cut short by the kill is not doubled), then removes the
  // journal. Returns the log file and the number of bytes put back, or an empty file name when nothing waited.
  static std::pair<std::string, uint64_t> Recover(const std::string& journalPath);

 private:
  bool Map(uint64_t size);
  std::string m_path;
  int m_fd = -1;
  char* m_base = nullptr;
  uint64_t m_size = 0;
};

}  // namespace Corvid
