/*
 * Loads string tables from JSON and builds display texts from them. The opening table comes from
 * the engine's resources, the client and server tables from the asset package through
 * LoadAssetTable, and ParseString fills each of them. Lookups return copies, with an empty string
 * for an unknown key or a table not loaded. The text-building calls share one buffer,
 * stringBulider, and clear it first, so the reference Require returns keeps its text only until
 * the next such call.
 */
#include "services/LocalizationManager.h"

#include <simdjson.h>

#include "base/Debug.h"
#include "base/JsonReader.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/TextAsset.h"
#include "strata/Asset.h"
#include "strata/Versions.h"

namespace Corvid {

namespace {

// Reserved up front, so texts of up to 500 bytes are built without growing the buffer.
constexpr size_t kBufferCapacity = 500;

// The view points into the table and holds only while that entry is unchanged. A missing key and
// an empty value look alike.
std::string_view Find(const StringTable* table, std::string_view key) {
  if (!table) return {};
  const auto it = table->find(key);
  return it == table->end() ? std::string_view() : std::string_view(it->second);
}

// The parser's message for a text that is not a JSON object of strings; empty when it is one.
std::string ReadTable(std::string_view text, StringTable& out) {
  // Editors on some platforms save a byte-order mark in front of the document.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The parsed strings live in the parser, so it must outlast the loop; the table receives copies.
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  if (const auto error = parser.parse(text.data(), text.size()).get(document); error)
    return simdjson::error_message(error);
  simdjson::dom::object object;
  if (document.get(object) != simdjson::SUCCESS)
    return std::string("the document is ") + JsonReader::KindOf(document) + ", not an object of strings";
  out.reserve(object.size());
  for (auto [key, value] : object) {
    std::string_view string;
    // One value of another type fails the whole text, with earlier pairs already in out.
    // ParseString therefore passes a temporary.
    if (value.get(string) != simdjson::SUCCESS)
      return "the value of \"" + std::string(key) + "\" is " + JsonReader::KindOf(value) + ", not a string";
    // A repeated key keeps its last value: {"a":"1","a":"2"} leaves "2" under a.
    out.insert_or_assign(std::string(key), std::string(string));
  }
  return {};
}

// Gives back the reference Asset::Load took, however the read ends.
struct AssetReference {
  std::shared_ptr<Strata::Asset> asset;
  ~AssetReference() {
    if (asset) asset->Release();
  }
};

}  // namespace

LocalizationManager::LocalizationManager() { stringBulider.reserve(kBufferCapacity); }

bool LocalizationManager::ParseString(std::string_view text, StringTable& table) {
  // The target is replaced only after a full parse. A failure empties it, so neither half a table
  // nor the old one remains.
  StringTable parsed;
  if (std::string error = ReadTable(text, parsed); !error.empty()) {
    table.clear();
    Debug::LogError(Debug::Format("Load string table error, {0}", {error}));
    return false;
  }
  table = std::move(parsed);
  return true;
}

bool LocalizationManager::LoadOpeningString(std::string_view url) {
  // Cleared before the lookup, so a missing resource also leaves the table empty instead of stale.
  openingDic.clear();
  kiln::Engine* engine = kiln::Engine::Current();
  const kiln::TextAsset* text = engine ? engine->resources().LoadText(url) : nullptr;
  return text && ParseString(text->text(), openingDic);
}

bool LocalizationManager::LoadClientStringTable(std::string_view url) { return LoadAssetTable(url, stringDict); }

bool LocalizationManager::LoadServerStringTable(std::string_view url) { return LoadAssetTable(url, serverStringDic); }

bool LocalizationManager::LoadAssetTable(std::string_view url, std::optional<StringTable>& table) {
  // The table exists from the first attempt on, even when the load then fails, and earlier content
  // is dropped either way.
  if (table)
    table->clear();
  else
    table.emplace();
  // Asking the manifests first keeps an absent table silent (the package would log it, and throws for "").
  std::string path(url);
  Strata::Versions::GetActualPath(path);
  if (path.empty() || !Strata::Versions::Contains(path)) return false;
  // The text belongs to the asset, so this reference must last until ParseString has copied the
  // strings out.
  AssetReference reference{Strata::Asset::Load(std::move(path), kiln::AssetType::Text)};
  const auto* text = reference.asset ? reference.asset->Get<kiln::TextAsset>() : nullptr;
  return text && ParseString(text->text(), *table);
}

std::string LocalizationManager::Lookup(const StringTable* table, std::string_view key) {
  return std::string(Find(table, key));
}

std::string LocalizationManager::GetOpeningStr(std::string_view key) const { return Lookup(&openingDic, key); }

std::string LocalizationManager::GetString(std::string_view key) const {
  return Lookup(stringDict ? &*stringDict : nullptr, key);
}

std::string LocalizationManager::GetServerString(std::string_view key) const {
  return Lookup(serverStringDic ? &*serverStringDic : nullptr, key);
}

// Clears the buffer for a new text without losing an input that lies inside it, such as the result
// of Require passed back in. Such a text is first copied to holder, which must outlive the
// returned view. With the buffer at address 1000 and capacity 500, a text at 1200 is copied and
// one at 1500 is returned as it is.
std::string_view LocalizationManager::Begin(std::string_view text, std::string& holder) {
  const char* begin = stringBulider.data();
  if (!text.empty() && text.data() >= begin && text.data() < begin + stringBulider.capacity()) {
    holder.assign(text);
    text = holder;
  }
  stringBulider.clear();
  return text;
}

std::string LocalizationManager::FormatOpeningStr(std::string_view key, const FormatArgs& content) {
  stringBulider.clear();
  AppendComposite(stringBulider, Find(&openingDic, key), content);
  return stringBulider;
}

std::string LocalizationManager::ClientStrAppendFormat(std::string_view key, const FormatArgs& content) {
  stringBulider.clear();
  // A table not loaded yet acts like one without the key: the format is empty.
  AppendComposite(stringBulider, Find(stringDict ? &*stringDict : nullptr, key), content);
  return stringBulider;
}

std::string LocalizationManager::ClientStrAppend(std::string_view key, const FormatArgs& content) {
  stringBulider.clear();
  stringBulider += Find(stringDict ? &*stringDict : nullptr, key);
  // The table's text is not treated as a format here; the arguments simply follow it in order, so
  // "Hi " with "A" and "B" gives "Hi AB".
  for (const FormatArg& arg : content) AppendArgText(stringBulider, arg);
  return stringBulider;
}

std::string LocalizationManager::ClientExcAppendFormat(std::string_view excelValue, const FormatArgs& content) {
  std::string holder;
  // The given text is itself the format, with no table lookup.
  const std::string_view format = Begin(excelValue, holder);
  AppendComposite(stringBulider, format, content);
  return stringBulider;
}

std::string LocalizationManager::ClientExcAppend(std::string_view excelValue, const FormatArgs& content) {
  std::string holder;
  // Begin finishes before the append, so the text goes into an emptied buffer.
  stringBulider += Begin(excelValue, holder);
  for (const FormatArg& arg : content) AppendArgText(stringBulider, arg);
  return stringBulider;
}

std::string LocalizationManager::Append(const FormatArgs& content) { return Require(content); }

// Returns the buffer itself to spare a copy, so the caller can also change it; Append is the
// copying form.
std::string& LocalizationManager::Require(const FormatArgs& content) {
  stringBulider.clear();
  for (const FormatArg& arg : content) AppendArgText(stringBulider, arg);
  return stringBulider;
}

}  // namespace Corvid
