/*
 * Collects the message names as text constants, so that sender and receiver can share one
 * spelling. Some values are in mixed case and others repeat the constant's own upper-case name, so
 * a literal typed by hand has to copy the value exactly. The constants are plain pointers:
 * comparing two with == compares addresses, not text.
 */
#pragma once

namespace Corvid {

// Message names of the controller.
struct NotiConst {
  static constexpr const char* START_UP = "StartUp";
  static constexpr const char* DISPATCH_MESSAGE = "DispatchMessage";
  static constexpr const char* UPDATE_MESSAGE = "UpdateMessage";
  static constexpr const char* UPDATE_EXTRACT = "UpdateExtract";
  static constexpr const char* UPDATE_DOWNLOAD = "UpdateDownload";
  static constexpr const char* UPDATE_PROGRESS = "UpdateProgress";
  static constexpr const char* EXTRACT_FILE_NAME = "EXTRACT_FILE_NAME";
  static constexpr const char* EXTRACT_FINISH_ONE = "EXTRACT_FINISH_ONE";
  static constexpr const char* EXTRACT_ALL_COUNT = "EXTRACT_ALL_COUNT";
  static constexpr const char* UPDATE_SPEED = "UPDATE_SPEED";
  static constexpr const char* UPDATE_FILE_NAME = "UPDATE_FILE_NAME";
  static constexpr const char* UPDATE_FINISH_ONE = "UPDATE_FINISH_ONE";
  static constexpr const char* UPDATE_ALL_COUNT = "UPDATE_ALL_COUNT";
  static constexpr const char* THREAD_EXTRACT = "THREAD_EXTRACT";
  static constexpr const char* THREAD_DOWNLOAD = "THREAD_DOWNLOAD";
};

}  // namespace Corvid
