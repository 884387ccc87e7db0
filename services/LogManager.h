#pragma once
#include <string>

// The log files and their upload. The game configuration sets where and whether logs go; writing and
// uploading them come with the log-file work.
class LogManager {
 public:
  static std::string LOG_URL;
  static bool IsOpenWriteLog;
  static bool IsOpenUploadLog;
};
