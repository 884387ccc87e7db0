/*
 * Parses two XML texts with pugixml: one yields a list of URLs, the other is written straight into
 * static settings such as AppConst and LogManager. Apply walks the root's element children and
 * hands each to ApplyChild, which picks the target by tag name. The small readers above it turn
 * attributes into typed values and throw std::runtime_error on bad input, so an error travels out
 * through Apply to its caller. Nothing is rolled back on the way.
 */
#include "update/GameConfig.h"

#include <pugixml.hpp>

#include <charconv>
#include <stdexcept>

#include "base/AppConst.h"
#include "base/Debug.h"
#include "script/LuaConst.h"
#include "services/LogManager.h"
#include "strata/Logger.h"

namespace Corvid {

namespace {

// The caller supplies the document because the returned node only points into it and is usable no
// longer than it lives. The text itself may go away, since load_buffer parses its own copy. Text
// without a root element, empty text included, is a parse error and throws.
pugi::xml_node Root(pugi::xml_document& document, std::string_view text, const char* what) {
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) throw std::runtime_error(std::string(what) + ": " + parsed.description() + " at offset " +
                                        std::to_string(parsed.offset));
  return document.document_element();
}

// Only a missing attribute throws; one that is present but empty passes as "". The pointer belongs
// to the parsed document, so callers that keep the value copy it.
const char* Required(const pugi::xml_node& element, const char* attribute) {
  const pugi::xml_attribute found = element.attribute(attribute);
  if (!found) throw std::runtime_error(std::string(element.name()) + ": the attribute \"" + attribute + "\" is missing");
  return found.value();
}

// Only the exact lower-case word counts.
bool Flag(const pugi::xml_node& element, const char* attribute) {
  return std::string_view(Required(element, attribute)) == "true";
}

int Integer(const pugi::xml_node& element, const char* attribute) {
  const std::string_view text = Required(element, attribute);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "80" gives 80, while "80a", "80 ", "+80", an empty text and a
  // value too large for int all throw.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw std::runtime_error(std::string(element.name()) + ": \"" + attribute + "\" is not an integer: \"" +
                             std::string(text) + "\"");
  return value;
}

// A name of the enumeration in its exact case, or its number.
Language LanguageOf(std::string_view text) {
  if (auto named = LanguageFromName(text)) return *named;
  int number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The upper bound is the value of Vietnamese, so an enumerator numbered above it would be
  // refused here until this check is changed.
  if (ec == std::errc() && end == text.data() + text.size() && number >= 0 &&
      number <= static_cast<int>(Language::Vietnamese))
    return static_cast<Language>(number);
  throw std::runtime_error("Language: \"" + std::string(text) + "\" names no language");
}

void ApplyTDAppIds(const pugi::xml_node& element) {
  if (!AppConst::TDAppIds) AppConst::TDAppIds.emplace();
  auto& ids = *AppConst::TDAppIds;
  // Clearing first makes a second configuration replace the earlier channels; otherwise the
  // duplicate check below would reject every channel already present from the last time.
  ids.clear();
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string channel = child.attribute("Channel").value();
    // A missing Channel attribute reads as "" too, so such entries are skipped rather than
    // rejected.
    if (channel.empty()) continue;
    if (!ids.emplace(channel, child.attribute("AppId").value()).second)
      throw std::runtime_error("TDAppId: the channel \"" + channel + "\" is listed twice");
  }
}

void ApplyChild(const pugi::xml_node& element) {
  const std::string_view tag = element.name();
  if (tag == "ZServer") {
    AppConst::ZSocketAddress = Required(element, "ip");
    AppConst::ZSocketPort = Integer(element, "port");
  } else if (tag == "HttpUrl") {
    // An absent url is no error here: it reads as "" and overwrites the previous address.
    AppConst::HTTP_URL = element.attribute("url").value();
  } else if (tag == "LogUrl") {
    // Made first, so its first file opens with the defaults.
    LogManager::Instance();
    LogManager::LOG_URL = element.attribute("url").value();
    LogManager::IsOpenWriteLog = Flag(element, "IsOpenWriteLog");
    LogManager::IsOpenUploadLog = Flag(element, "IsOpenUploadLog");
  } else if (tag == "LogEnable") {
    // Read once before anything is assigned, so a missing attribute throws with all three switches
    // unchanged.
    const bool enable = Flag(element, "enable");
    Strata::Logger::Loggable = enable;
    Debug::EnableLog = enable;
    LuaConst::useLog = enable;
  } else if (tag == "Language") {
    const std::string_view text = element.text().get();
    // An empty element keeps the current language, whereas an unknown name throws.
    if (!text.empty()) AppConst::Language = LanguageOf(text);
  } else if (tag == "TDAppId") {
    ApplyTDAppIds(element);
  } else if (tag == "TDEnable") {
    AppConst::IsTDEnable = Flag(element, "IsTDEnable");
  }
  // "APKUpdateUrl" and anything else: nothing to take.
}

}  // namespace

std::vector<std::string> GameConfig::SelfUrls(std::string_view localXml) {
  pugi::xml_document document;
  std::vector<std::string> urls;
  for (const pugi::xml_node& child : Root(document, localXml, "config.xml").children("SelfUrl"))
    urls.emplace_back(child.attribute("url").value());
  return urls;
}

void GameConfig::Apply(std::string_view gameXml) {
  pugi::xml_document document;
  for (const pugi::xml_node& child : Root(document, gameXml, "gameconfig.xml").children())
    if (child.type() == pugi::node_element) ApplyChild(child);
}

}  // namespace Corvid
