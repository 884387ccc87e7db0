#include "services/LogManager.h"

#include "base/ProcessState.h"

std::string LogManager::LOG_URL;
bool LogManager::IsOpenWriteLog = true;
bool LogManager::IsOpenUploadLog = true;

namespace {
// The game configuration sets these for each engine.
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(
    LogManager::LOG_URL, LogManager::IsOpenWriteLog, LogManager::IsOpenUploadLog);
}  // namespace
