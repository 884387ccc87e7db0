/*
 * Turns each analytics report into a JSON object and appends it as a line to the log file. Each
 * public method starts from Op, which names the report, adds its arguments and passes the result
 * to Append, the one place that touches the disk. No state is kept between reports, so their order
 * in the file is the order of the calls, and nothing checks that Init came first or that page
 * begins and ends match.
 */
#include "engine/DesktopAnalytics.h"

#include <fstream>
#include <system_error>

#include "engine/JsonObject.h"
#include "engine/LogOutput.h"

namespace kiln {

namespace {

JsonObject Op(const char* op) { return JsonObject().Text("op", op); }

std::string ProfileJson(const AnalyticsProfile* profile) {
  // A missing profile becomes a JSON null. Callers insert this result with Raw, since it is
  // already JSON and not text to be quoted.
  if (!profile) return "null";
  const AnalyticsProfile& p = *profile;
  return JsonObject().Text("name", p.name).Number("type", p.type).Number("level", p.level).Number("region", p.region).Close();
}

std::string OrderJson(const AnalyticsOrder& o) {
  return JsonObject().Text("orderId", o.orderId).Number("total", o.total).Text("currencyType", o.currencyType).Close();
}

}  // namespace

void DesktopAnalytics::Append(const JsonObject& line) {
  std::error_code ec;
  // A bare file name has no folder to create. The error code is not read: if the folder is
  // missing, opening the file fails and the stream test below reports it.
  if (m_file.has_parent_path()) std::filesystem::create_directories(m_file.parent_path(), ec);
  // Opened and closed for each report in append mode, so lines from earlier runs stay and a reader
  // can follow the file while the program runs.
  std::ofstream out(m_file, std::ios::binary | std::ios::app);
  out << line.Close() << '\n';
  // Flushed before the test, so that a failed write of buffered text shows in the stream's state.
  // A failure costs this report and a warning, with no exception thrown.
  out.flush();
  if (!out) LogOutput::Instance().Log(LogLevel::Warning, "analytics: cannot write " + m_file.string());
}

void DesktopAnalytics::Init(const std::string& appId, const std::string& channel, const std::string& param) {
  Append(Op("init").Text("appId", appId).Text("channel", channel).Text("param", param));
}
void DesktopAnalytics::PageBegin(const std::string& pageName) { Append(Op("pageBegin").Text("page", pageName)); }
void DesktopAnalytics::PageEnd(const std::string& pageName) { Append(Op("pageEnd").Text("page", pageName)); }
void DesktopAnalytics::Register(const std::string& profileId, const AnalyticsProfile* profile,
                                const std::string& invitationCode) {
  Append(Op("register").Text("profileId", profileId).Raw("profile", ProfileJson(profile)).Text("invitationCode", invitationCode));
}
void DesktopAnalytics::Login(const std::string& profileId, const AnalyticsProfile* profile) {
  Append(Op("login").Text("profileId", profileId).Raw("profile", ProfileJson(profile)));
}
void DesktopAnalytics::ProfileUpdate(const AnalyticsProfile* profile) {
  Append(Op("profileUpdate").Raw("profile", ProfileJson(profile)));
}
void DesktopAnalytics::OrderPlaced(const AnalyticsOrder& order, const std::string& profileId) {
  Append(Op("orderPlaced").Raw("order", OrderJson(order)).Text("profileId", profileId));
}
void DesktopAnalytics::OrderPaid(const AnalyticsOrder& order, const std::string& paymentType, const std::string& profileId) {
  Append(Op("orderPaid").Raw("order", OrderJson(order)).Text("paymentType", paymentType).Text("profileId", profileId));
}
void DesktopAnalytics::OrderCancelled(const AnalyticsOrder& order) {
  Append(Op("orderCancelled").Raw("order", OrderJson(order)));
}
void DesktopAnalytics::RoleCreated(const std::string& name) { Append(Op("roleCreated").Text("name", name)); }
void DesktopAnalytics::LevelPassed(const std::string& profileId, const std::string& levelId) {
  Append(Op("levelPassed").Text("profileId", profileId).Text("levelId", levelId));
}
void DesktopAnalytics::GuideFinished(const std::string& profileId, const std::string& content) {
  Append(Op("guideFinished").Text("profileId", profileId).Text("content", content));
}
void DesktopAnalytics::Event(const std::string& eventId, double value, const AnalyticsProperties& properties) {
  JsonObject props;
  // Property values arrive as JSON already and go in as they are: a property level with the value
  // 3 is meant to read "level":3.
  for (const auto& [name, json] : properties) props.Raw(name, json);
  Append(Op("event").Text("eventId", eventId).Real("value", value).Raw("properties", props.Close()));
}
// Only the change itself is recorded. Later events do not repeat the global values, so a reader
// must apply these lines in order.
void DesktopAnalytics::SetGlobalKV(const std::string& key, const std::string& value) {
  Append(Op("setGlobalKV").Text("key", key).Text("value", value));
}
void DesktopAnalytics::RemoveGlobalKV(const std::string& key) { Append(Op("removeGlobalKV").Text("key", key)); }

}  // namespace kiln
