/*
 * Keeps typed values in one SQLite table, one row per key with a kind tag beside the value. The
 * getters go through Lookup and the setters through Write; both prepare a Statement, use it and
 * finalize it within the call, so the connection is the only state kept between calls. The
 * constructor must have created the table before any of them can prepare its SQL. SQLite errors
 * surface as std::runtime_error, while an absent key or a key of another kind just yields the
 * caller's default.
 */
#include "engine/SettingsStore.h"

#include <sqlite3.h>

#include <stdexcept>

namespace kiln {

namespace {

// What kind of value a key holds; a read of another kind gets the caller's default.
enum Kind : int { KindInt = 0, KindFloat = 1, KindString = 2 };

// The handle is null when sqlite3_open_v2 could not allocate it, so there is no connection to ask
// for a message.
std::string Describe(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// One prepared statement, finalized on every path out.
class Statement {
 public:
  // When preparing fails, the throw skips the destructor, but SQLite has then left m_stmt null, so
  // nothing leaks.
  Statement(sqlite3* db, const char* sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error("settings store: " + Describe(db));
  }
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, so the view may end
  // before Step runs.
  Statement& Bind(int index, std::string_view text) {
    Check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int index, int64_t value) {
    Check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
  }
  Statement& Bind(int index, double value) {
    Check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
  }
  // True while a row is available.
  bool Step() {
    // An INSERT or DELETE without result rows is done on its first step, so the writers call Step
    // once and ignore the false.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw std::runtime_error("settings store: " + Describe(m_db));
    return false;
  }
  sqlite3_stmt* get() const { return m_stmt; }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error("settings store: " + Describe(m_db));
  }
  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
};

void Exec(sqlite3* db, const char* sql, const std::string& source) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The message belongs to SQLite: copy it before freeing it, and free it before throwing.
    std::string what = message ? message : Describe(db);
    sqlite3_free(message);
    throw std::runtime_error("settings store " + source + ": " + what);
  }
}

}  // namespace

SettingsStore::SettingsStore(const std::filesystem::path& file) {
  const std::string source = file.generic_string();
  std::error_code ec;
  // A folder that cannot be created is not reported here; opening the file below then fails and
  // reports it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  const int rc = sqlite3_open_v2(file.string().c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  try {
    if (rc != SQLITE_OK) throw std::runtime_error("settings store " + source + ": " + Describe(m_db));
    // Waits up to 2000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    // The schema statement is the first read of the file: a file that is not a database fails here.
    Exec(m_db,
         "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);"
         "PRAGMA synchronous=FULL;",
         source);
  } catch (...) {
    // A failed open can still leave a handle, and the destructor does not run when the constructor
    // throws, so it is closed here.
    sqlite3_close(m_db);
    m_db = nullptr;
    throw;
  }
}

SettingsStore::~SettingsStore() { sqlite3_close(m_db); }

namespace {

// The value's statement row when the key holds that kind; nullptr otherwise.
template <class Read>
auto Lookup(sqlite3* db, std::string_view key, Kind kind, Read read, decltype(read(nullptr)) fallback) {
  Statement select(db, "SELECT kind, value FROM settings WHERE key = ?1");
  select.Bind(1, key);
  // Kinds are not converted: after SetInt("a", 3), GetFloat("a") returns its default. The reader
  // must return a copy, because column pointers end with the statement.
  if (!select.Step() || sqlite3_column_int(select.get(), 0) != kind) return fallback;
  return read(select.get());
}

// Replaces the whole row, so a key can change kind: SetInt then SetString on one key leaves a
// single KindString row. The type of value picks the Bind overload; a plain int would be ambiguous
// between int64_t and double, hence the cast in SetInt.
void Write(sqlite3* db, std::string_view key, Kind kind, auto value) {
  Statement upsert(db, "INSERT OR REPLACE INTO settings (key, kind, value) VALUES (?1, ?2, ?3)");
  upsert.Bind(1, key).Bind(2, static_cast<int64_t>(kind)).Bind(3, value);
  upsert.Step();
}

}  // namespace

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
  return Lookup(m_db, key, KindInt, [](sqlite3_stmt* s) { return sqlite3_column_int(s, 1); }, defaultValue);
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
  return Lookup(
      m_db, key, KindFloat, [](sqlite3_stmt* s) { return static_cast<float>(sqlite3_column_double(s, 1)); },
      defaultValue);
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  return Lookup(
      m_db, key, KindString,
      [](sqlite3_stmt* s) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        // Fetch the text before its byte count, so the count is that of the UTF-8 form. A stored
        // NULL reads as an empty string.
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, 1))) : std::string();
      },
      std::string(defaultValue));
}

void SettingsStore::SetInt(std::string_view key, int value) { Write(m_db, key, KindInt, static_cast<int64_t>(value)); }
void SettingsStore::SetFloat(std::string_view key, float value) {
  Write(m_db, key, KindFloat, static_cast<double>(value));
}
void SettingsStore::SetString(std::string_view key, std::string_view value) { Write(m_db, key, KindString, value); }

// Ignores the kind, so true does not mean that a particular getter will find a value.
bool SettingsStore::HasKey(std::string_view key) const {
  Statement select(m_db, "SELECT 1 FROM settings WHERE key = ?1");
  select.Bind(1, key);
  return select.Step();
}

// Deleting an absent key removes no rows and is not an error.
void SettingsStore::DeleteKey(std::string_view key) {
  Statement remove(m_db, "DELETE FROM settings WHERE key = ?1");
  remove.Bind(1, key);
  remove.Step();
}

void SettingsStore::DeleteAll() {
  Statement remove(m_db, "DELETE FROM settings");
  remove.Step();
}

}  // namespace kiln
