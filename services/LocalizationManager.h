#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Singleton.h"
#include "services/LocalizationManagerFormat.h"

struct lua_State;

namespace Corvid {

struct StringTableHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
// Key -> text; looked up by string_view without a copy.
using StringTable = std::unordered_map<std::string, std::string, StringTableHash, std::equal_to<>>;

// The opening strings (built into the app), the client and server string tables (downloaded content), and
// string building over one shared buffer. Frame thread only: the buffer makes the building calls
// non-reentrant.
class LocalizationManager : public Singleton1<LocalizationManager>,
                            public std::enable_shared_from_this<LocalizationManager> {
 public:
  LocalizationManager();

  // Built-in resource path without extension ("Localization/ChineseSimplified/OpeningString").
  [[nodiscard]] bool LoadOpeningString(std::string_view url);
  // Asset paths of the resource package, read synchronously.
  [[nodiscard]] bool LoadClientStringTable(std::string_view url);
  [[nodiscard]] bool LoadServerStringTable(std::string_view url);

  // "" for a missing table or key.
  std::string GetOpeningStr(std::string_view key) const;
  std::string GetString(std::string_view key) const;
  std::string GetServerString(std::string_view key) const;

  // The building calls empty the shared buffer first. The formatting ones throw Corvid::ScriptError for a
  // malformed format or a placeholder without an argument.
  std::string FormatOpeningStr(std::string_view key, const FormatArgs& content);
  std::string ClientStrAppendFormat(std::string_view key, const FormatArgs& content);
  std::string ClientStrAppend(std::string_view key, const FormatArgs& content);
  std::string ClientExcAppendFormat(std::string_view excelValue, const FormatArgs& content);
  std::string ClientExcAppend(std::string_view excelValue, const FormatArgs& content);
  std::string Append(const FormatArgs& content);
  // The shared buffer itself, holding the arguments' texts; the caller may append to it until the next
  // building call.
  std::string& Require(const FormatArgs& content = {});

  // A JSON object of string values replaces `table`; anything else logs "Load string table error, {0}"
  // and leaves it empty.
  [[nodiscard]] static bool ParseString(std::string_view text, StringTable& table);

  const StringTable& openingStrings() const { return openingDic; }
  const std::optional<StringTable>& clientStrings() const { return stringDict; }
  const std::optional<StringTable>& serverStrings() const { return serverStringDic; }

 private:
  [[nodiscard]] static bool LoadAssetTable(std::string_view url, std::optional<StringTable>& table);
  static std::string Lookup(const StringTable* table, std::string_view key);
  // Empties the buffer; a text that lives in the buffer is copied out first.
  std::string_view Begin(std::string_view text, std::string& holder);

  StringTable openingDic;
  std::optional<StringTable> stringDict;
  std::optional<StringTable> serverStringDic;
  std::string stringBulider;
};

// Registers LocalizationManager and Singleton1<LocalizationManager> for scripts.
void BindLocalizationClasses(lua_State* L);

}  // namespace Corvid
