#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiln {

// The player's account profile as the analytics service keeps it.
struct AnalyticsProfile {
  std::string name;
  int32_t type = 0;
  int32_t level = 0;   // the first custom property
  int32_t region = 0;  // the second custom property
};

// An order being paid.
struct AnalyticsOrder {
  std::string orderId;
  int32_t total = 0;
  std::string currencyType;
};

// The properties of a custom event: names and their values as JSON text, in the event's order.
using AnalyticsProperties = std::vector<std::pair<std::string, std::string>>;

// The phone platform's game-analytics service; a null profile is a report made without one. Frame thread
// only.
class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void Init(const std::string& appId, const std::string& channel, const std::string& param) = 0;
  virtual void PageBegin(const std::string& pageName) = 0;
  virtual void PageEnd(const std::string& pageName) = 0;
  virtual void Register(const std::string& profileId, const AnalyticsProfile* profile,
                        const std::string& invitationCode) = 0;
  virtual void Login(const std::string& profileId, const AnalyticsProfile* profile) = 0;
  virtual void ProfileUpdate(const AnalyticsProfile* profile) = 0;
  virtual void OrderPlaced(const AnalyticsOrder& order, const std::string& profileId) = 0;
  virtual void OrderPaid(const AnalyticsOrder& order, const std::string& paymentType, const std::string& profileId) = 0;
  virtual void OrderCancelled(const AnalyticsOrder& order) = 0;
  virtual void RoleCreated(const std::string& name) = 0;
  virtual void LevelPassed(const std::string& profileId, const std::string& levelId) = 0;
  virtual void GuideFinished(const std::string& profileId, const std::string& content) = 0;
  virtual void Event(const std::string& eventId, double value, const AnalyticsProperties& properties) = 0;
  virtual void SetGlobalKV(const std::string& key, const std::string& value) = 0;
  virtual void RemoveGlobalKV(const std::string& key) = 0;
};

}  // namespace kiln
