#pragma once
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the platform SDK's JSON records. Every failure throws Corvid::ScriptError naming the record and
// the member ("AppInfo.versionCode must be a 32-bit integer"); a null member keeps the default.
class SDKJson {
 public:
  explicit SDKJson(std::string_view record) : m_record(record) {}

  // The record's object; nullopt for the JSON null. Lives as long as this reader.
  std::optional<simdjson::dom::object> Parse(std::string_view json);

  void Read(simdjson::dom::element value, std::string_view member, std::string& out) const;
  void Read(simdjson::dom::element value, std::string_view member, int32_t& out) const;
  void Read(simdjson::dom::element value, std::string_view member, int64_t& out) const;
  void Read(simdjson::dom::element value, std::string_view member, std::vector<std::string>& out) const;
  // Any JSON value, kept as its JSON text.
  void ReadJson(simdjson::dom::element value, std::string& out) const { out = simdjson::minify(value); }

 private:
  [[noreturn]] void Fail(std::string_view member, const char* kind) const;
  std::string m_record;
  simdjson::dom::parser m_parser;
};
