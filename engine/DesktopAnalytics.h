#pragma once
#include <filesystem>
#include <string>

#include "engine/Analytics.h"

namespace kiln {

class JsonObject;

// Analytics on a desktop or server machine: each report is appended as one JSON line ({"op": ..., the
// report's values}) to a file in the persistent data directory, where a developer or a test reads them.
class DesktopAnalytics : public Analytics {
 public:
  static constexpr const char* kFileName = "analytics.jsonl";

  explicit DesktopAnalytics(std::filesystem::path file) : m_file(std::move(file)) {}
  const std::filesystem::path& file() const { return m_file; }

  void Init(const std::string& appId, const std::string& channel, const std::string& param) override;
  void PageBegin(const std::string& pageName) override;
  void PageEnd(const std::string& pageName) override;
  void Register(const std::string& profileId, const AnalyticsProfile* profile,
                const std::string& invitationCode) override;
  void Login(const std::string& profileId, const AnalyticsProfile* profile) override;
  void ProfileUpdate(const AnalyticsProfile* profile) override;
  void OrderPlaced(const AnalyticsOrder& order, const std::string& profileId) override;
  void OrderPaid(const AnalyticsOrder& order, const std::string& paymentType, const std::string& profileId) override;
  void OrderCancelled(const AnalyticsOrder& order) override;
  void RoleCreated(const std::string& name) override;
  void LevelPassed(const std::string& profileId, const std::string& levelId) override;
  void GuideFinished(const std::string& profileId, const std::string& content) override;
  void Event(const std::string& eventId, double value, const AnalyticsProperties& properties) override;
  void SetGlobalKV(const std::string& key, const std::string& value) override;
  void RemoveGlobalKV(const std::string& key) override;

 private:
  void Append(const JsonObject& line);

  std::filesystem::path m_file;
};

}  // namespace kiln
