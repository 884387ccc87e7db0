/*
 * Passes script reports to the analytics service, one function per kind of report. Service() is
 * the common gate: while reports are off or no engine runs, a report is dropped, not queued. Two
 * static objects carry state between calls. The profile is created by OnStart, filled by the
 * SetProfile functions and sent by OnRegister, OnLogin and OnProfileUpdate; the order lasts from
 * CreateOrder until it is reported paid or cancelled.
 */
#include "platform/TDManager.h"

#include <simdjson.h>

#include <algorithm>

#include "base/AppConst.h"
#include "base/Debug.h"
#include "base/JsonReader.h"
#include "base/ProcessState.h"
#include "base/ScriptError.h"
#include "engine/Engine.h"
#include "script/lua/LuaBind.h"

std::shared_ptr<kiln::AnalyticsProfile> TDManager::curProfile;
std::shared_ptr<kiln::AnalyticsOrder> TDManager::order;

namespace {

// The constant exists to make this call run during static initialisation. Both pointers are
// defined above it in the same source file, so they are ready when it takes them.
const bool kRestored = Corvid::ProcessState::RestoreOnEngineShutdown(TDManager::curProfile, TDManager::order);

// The service while reports are on; null when they are off or no engine runs.
kiln::Analytics* Service() {
  // The switch is read on each call, so a change takes effect with the next report.
  if (!Corvid::AppConst::IsTDEnable) return nullptr;
  kiln::Engine* engine = kiln::Engine::Current();
  return engine ? &engine->analytics() : nullptr;
}

// The members of a JSON object in their order, each value as its JSON text; a repeated name keeps its last value.
kiln::AnalyticsProperties ParseProperties(const std::string& json) {
  Corvid::JsonReader reader;
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (!reader.Document(parser, json, "the event's properties", object)) throw Corvid::ScriptError(reader.error());
  kiln::AnalyticsProperties properties;
  for (auto [key, value] : object) {
    // Minified JSON text keeps the quotes of a string: the value "x" is stored with its quotation
    // marks, the number 1 as the bare digit.
    std::string text = simdjson::minify(value);
    auto same = std::find_if(properties.begin(), properties.end(), [&](const auto& p) { return p.first == key; });
    // A repeated name keeps its first position but takes the later value: {"a":1,"b":2,"a":3}
    // gives a = 3, then b = 2. The search is linear because the properties are an ordered list.
    if (same != properties.end())
      same->second = std::move(text);
    else
      properties.emplace_back(std::string(key), std::move(text));
  }
  return properties;
}

}  // namespace

void TDManager::OnStart(const std::string& appid, const std::string& channel, const std::string& param) {
  Debug::Log("TD OnStart");
  if (kiln::Analytics* service = Service()) {
    service->Init(appid, channel, param);
    // Each enabled start begins with an empty profile, so values set before it do not carry over.
    curProfile = std::make_shared<kiln::AnalyticsProfile>();
  }
}

// Nothing here remembers which page is open; pairing each begin with its end is up to the scripts.
void TDManager::OnPageBegin(const std::string& pageName) {
  if (kiln::Analytics* service = Service()) service->PageBegin(pageName);
}

void TDManager::OnPageEnd(const std::string& pageName) {
  if (kiln::Analytics* service = Service()) service->PageEnd(pageName);
}

// Like the other SetProfile functions, this changes only the local profile. The service receives
// the value with the next OnRegister, OnLogin or OnProfileUpdate. Without a profile the value is
// dropped, so OnStart has to come first.
void TDManager::SetProfileName(const std::string& name) {
  if (curProfile) curProfile->name = name;
}

void TDManager::SetProfileType(int32_t type) {
  if (curProfile) curProfile->type = type;
}

void TDManager::SetProfileLevel(int32_t level) {
  if (curProfile) curProfile->level = level;
}

void TDManager::SetProfileRegion(int32_t regionid) {
  if (curProfile) curProfile->region = regionid;
}

void TDManager::OnRegister(const std::string& profileId, const std::string& invitationCode) {
  Debug::Log("TD SetProfile");
  // The profile goes out as a plain pointer, which is null if OnStart has not created one;
  // ownership stays with curProfile.
  if (kiln::Analytics* service = Service()) service->Register(profileId, curProfile.get(), invitationCode);
}

void TDManager::OnLogin(const std::string& profileId) {
  if (kiln::Analytics* service = Service()) service->Login(profileId, curProfile.get());
}

void TDManager::OnProfileUpdate() {
  if (kiln::Analytics* service = Service()) service->ProfileUpdate(curProfile.get());
}

void TDManager::CreateOrder(const std::string& orderId, int32_t total, const std::string& currencyType,
                            const std::string& profileId) {
  kiln::Analytics* service = Service();
  if (!service) return;
  // One order is held at a time, so a second CreateOrder replaces the first. The braces fill the
  // members by position: id, total, currency.
  order = std::make_shared<kiln::AnalyticsOrder>(kiln::AnalyticsOrder{orderId, total, currencyType});
  service->OrderPlaced(*order, profileId);
}

// Reports the order that CreateOrder kept, with the total and currency given there. Without such
// an order nothing is sent.
void TDManager::OnOrderPaySucc(const std::string& /*orderId*/, const std::string& paymentType,
                               const std::string& profileId) {
  Debug::Log("TD OnChargeSuccess");
  kiln::Analytics* service = Service();
  if (!service || !order) return;
  service->OrderPaid(*order, paymentType, profileId);
  // Forgetting the order keeps it from being reported twice: a repeated payment or a later
  // cancellation finds none and returns.
  order.reset();
}

// Ends the kept order the other way; after it, a payment report is dropped until CreateOrder runs
// again.
void TDManager::OnCancelOrder(const std::string& /*orderId*/) {
  kiln::Analytics* service = Service();
  if (!service || !order) return;
  service->OrderCancelled(*order);
  order.reset();
}

void TDManager::OnCreateRole(const std::string& name) {
  if (kiln::Analytics* service = Service()) service->RoleCreated(name);
}

void TDManager::OnLevelPass(const std::string& profileId, const std::string& levelId) {
  if (kiln::Analytics* service = Service()) service->LevelPassed(profileId, levelId);
}

void TDManager::OnGuideFinished(const std::string& profileId, const std::string& content) {
  if (kiln::Analytics* service = Service()) service->GuideFinished(profileId, content);
}

void TDManager::OnEvent(const std::string& eventId, const std::string& jsonStr, float enventValue) {
  Debug::Log("统计：" + jsonStr);
  // Parsing comes first, so a malformed text throws before anything reaches the service.
  const kiln::AnalyticsProperties properties = ParseProperties(jsonStr);
  // The service takes the value before the properties, the reverse of this function's own
  // parameter order.
  if (kiln::Analytics* service = Service()) service->Event(eventId, enventValue, properties);
}

// No copy is kept here, so a pair set while reports are off is not sent once they are turned on.
void TDManager::SetGlobalKV(const std::string& key, const std::string& value) {
  if (kiln::Analytics* service = Service()) service->SetGlobalKV(key, value);
}

void TDManager::RemoveGlobalKV(const std::string& key) {
  if (kiln::Analytics* service = Service()) service->RemoveGlobalKV(key);
}

namespace Corvid {

// All entries are static because TDManager's constructor is deleted and no instance can exist. The
// binding does not expose curProfile or order, so scripts work on them through these functions.
void BindTDManager(lua_State* L) {
  using T = TDManager;
  LuaBind::Class<T>(L, "TDManager")
      .Static("OnStart", &T::OnStart)
      .Static("OnPageBegin", &T::OnPageBegin)
      .Static("OnPageEnd", &T::OnPageEnd)
      .Static("SetProfileName", &T::SetProfileName)
      .Static("SetProfileType", &T::SetProfileType)
      .Static("SetProfileLevel", &T::SetProfileLevel)
      .Static("SetProfileRegion", &T::SetProfileRegion)
      .Static("OnRegister", &T::OnRegister)
      .Static("OnLogin", &T::OnLogin)
      .Static("OnProfileUpdate", &T::OnProfileUpdate)
      .Static("CreateOrder", &T::CreateOrder)
      .Static("OnOrderPaySucc", &T::OnOrderPaySucc)
      .Static("OnCancelOrder", &T::OnCancelOrder)
      .Static("OnCreateRole", &T::OnCreateRole)
      .Static("OnLevelPass", &T::OnLevelPass)
      .Static("OnGuideFinished", &T::OnGuideFinished)
      .Static("OnEvent", &T::OnEvent)
      .Static("SetGlobalKV", &T::SetGlobalKV)
      .Static("RemoveGlobalKV", &T::RemoveGlobalKV);
}

}  // namespace Corvid
