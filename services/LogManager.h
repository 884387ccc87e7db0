#pragma once
#include <string>

// The log files and their upload. The game configuration sets where and whether logs go; writing and
// uploading them come with the log-file work.
class LogManager {
 public:
  static inline std::string LOG_URL;
  static inline bool IsOpenWriteLog = true;
  static inline bool IsOpenUploadLog = true;
};
