// The registry store on SQLite. One table of keys (the five roots are rows 1 to 5,
// every other key names its parent) and one table of values. Names are stored as
// written and found by their case-folded form.

#include "platform/RegistryStore.h"

#include <glib.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace quorvane::platform {

namespace {

// How long SQLite waits on another connection's lock, and also how long SetUp keeps retrying the
// switch to WAL.
constexpr int kBusyTimeoutMs = 10000;
// The pause between SetUp retries: with a 10000 ms limit, that is about 500 tries.
constexpr int kSetUpRetryMs = 20;
constexpr int kSchemaVersion = 1;

// UNIQUE(parent, fold) and the vals key make "Foo" and "FOO" the same key or value. Find and
// CreateKey use a root's numeric value as a row id, so these five ids stand for the roots. INSERT
// OR IGNORE makes running this a second time harmless.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    "  (1, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),"
    "  (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
    "  (3, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
    "  (4, 0, 'HKEY_USERS', 'hkey_users'),"
    "  (5, 0, 'HKEY_CURRENT_CONFIG', 'hkey_current_config');";

// The form names are compared in: Unicode case folding for UTF-8 text, ASCII
// lower-casing for bytes that are not UTF-8.
std::string Fold(std::string_view name) {
  // Valid UTF-8 is fully case-folded, so "ABC" becomes "abc".
  if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    gchar* folded = g_utf8_casefold(name.data(), static_cast<gssize>(name.size()));
    std::string out(folded);
    g_free(folded);
    return out;
  }
  // For other bytes only A to Z are lowered, and bytes above 127 stay as they are.
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Splits a key path into names; nullopt when the path is not valid.
std::optional<std::vector<std::string_view>> SplitPath(std::string_view path) {
  // One leading and one trailing backslash are dropped, so "\Software\X\" gives two names. An
  // empty path, or "\" alone, gives an empty list, which means the root itself.
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  std::vector<std::string_view> names;
  if (path.empty()) return names;
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    // An empty name, as "a\\b" produces, makes the whole path invalid, and so does a zero byte.
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    names.push_back(name);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return names;
}

// A prepared statement, finalized with the object.
class Statement {
 public:
  // A failed prepare leaves stmt_ null. Bind then does nothing and Step returns SQLITE_ERROR, so
  // the caller sees the failure at Step.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& Bind(int i, sqlite3_int64 v) {
    if (stmt_) sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& Bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes. This matters because a temporary such as
    // Fold(name) is gone before Step runs.
    if (stmt_) sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int i, std::string_view bytes) {
    if (stmt_) sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  // Only meaningful after Step has returned SQLITE_ROW.
  sqlite3_int64 Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) {
    // Reading the column as a blob returns text with zero bytes, and BLOB data, whole. A NULL
    // column gives an empty string.
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

std::optional<RegistryRoot> RegistryRootFromName(std::string_view name) {
  if (name == "HKEY_CLASSES_ROOT") return RegistryRoot::ClassesRoot;
  if (name == "HKEY_CURRENT_USER") return RegistryRoot::CurrentUser;
  if (name == "HKEY_LOCAL_MACHINE") return RegistryRoot::LocalMachine;
  if (name == "HKEY_USERS") return RegistryRoot::Users;
  if (name == "HKEY_CURRENT_CONFIG") return RegistryRoot::CurrentConfig;
  return std::nullopt;
}

RegistryValue RegistryValue::String(std::string_view text, RegistryType type) {
  RegistryValue v;
  v.type = type;
  v.data.assign(text);
  // Strings are stored with a trailing zero byte, so "ab" takes 3 bytes.
  v.data.push_back('\0');
  return v;
}

RegistryValue RegistryValue::DWord(uint32_t number) {
  RegistryValue v;
  v.type = RegistryType::DWord;
  // Little-endian: 0x01020304 is stored as bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
  return v;
}

RegistryValue RegistryValue::Binary(std::string_view bytes) {
  RegistryValue v;
  v.type = RegistryType::Binary;
  v.data.assign(bytes);
  return v;
}

// Stops at the first zero byte, which drops the terminator that String adds.
std::string RegistryValue::Text() const { return std::string(data.c_str()); }

int32_t RegistryValue::Number() const {
  uint32_t n = 0;
  // Reads up to four little-endian bytes, and missing high bytes count as zero. Bytes FF FF FF FF
  // give -1.
  for (size_t i = 0; i < 4 && i < data.size(); ++i) {
    n |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  }
  return static_cast<int32_t>(n);
}

struct RegistryStore::Impl {
  std::string path;
  sqlite3* db = nullptr;
  // Latch that keeps Report to one message per store object.
  bool reported = false;

  ~Impl() { Close(); }

  void Close() {
    // db is reset to null, so the next call to Open tries again from scratch.
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  // Says once per run why the store cannot be used; the commands report the failure
  // in their own words.
  void Report(const std::string& what) {
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "quorvane: registry store %s: %s\n", path.c_str(), what.c_str());
  }

  bool Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    // SQLite's own message is used when sqlite3_exec gives none.
    Report(error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return false;
  }

  // Missing means there is no store file yet, so readers can answer as if the store were empty
  // instead of failing.
  enum class Opened { Yes, Missing, Failed };

  // Opens the database; without create, a missing file is not made.
  Opened Open(bool create) {
    if (db) return Opened::Yes;
    std::error_code ec;
    // Readers never create the file. An error while checking also counts as missing.
    if (!create && !std::filesystem::exists(path, ec)) return Opened::Missing;
    if (create) {
      std::filesystem::path parent = std::filesystem::path(path).parent_path();
      if (!parent.empty() && !std::filesystem::exists(parent, ec)) {
        std::filesystem::create_directories(parent, ec);
        // Only a folder made here is set to owner-only, and an existing folder keeps its mode.
        if (!ec) ::chmod(parent.c_str(), 0700);
      }
    }
    if (create) {
      // The store is the user's own, like the registry's user keys: a new file (and
      // with it the journal files SQLite gives the same mode) is readable by the
      // owner only.
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      // sqlite3_open_v2 can hand back a handle even when it fails, and Close frees that handle.
      Report(db ? sqlite3_errmsg(db) : "cannot open");
      Close();
      return Opened::Failed;
    }
    // Set before SetUp so that SetUp's statements also wait on locks.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (!SetUp()) {
      Close();
      return Opened::Failed;
    }
    return Opened::Yes;
  }

  bool SetUp() {
    // WAL lets readers go on while another projector writes; FULL makes every
    // committed write durable.
    // Switching to WAL (and the first look at a WAL file another projector is still
    // setting up) can report "locked" at once, without waiting for the busy timeout:
    // retry for as long as the timeout would have waited.
    for (int waited = 0;; waited += kSetUpRetryMs) {
      // Retries every 20 ms. After waited reaches 10000, a busy or locked result counts as a
      // failure.
      int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) break;
      if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= kBusyTimeoutMs) {
        Report(sqlite3_errmsg(db));
        return false;
      }
      g_usleep(kSetUpRetryMs * 1000);
    }
    if (!Exec("PRAGMA synchronous=FULL;")) return false;
    {
      Statement version(db, "PRAGMA user_version");
      // Checked before BEGIN IMMEDIATE, so a store that is already up to date takes no write lock.
      // The block finalizes the statement before the transaction starts.
      if (version.Step() == SQLITE_ROW && version.Int(0) >= kSchemaVersion) return true;
    }
    // The write lock comes first, so two projectors setting up the same new file build the schema
    // one after the other.
    if (!Exec("BEGIN IMMEDIATE")) return false;
    std::string sql = std::string(kSchema) + "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (!Exec(sql.c_str())) {
      Exec("ROLLBACK");
      return false;
    }
    return Exec("COMMIT");
  }

  // A transaction that rolls back unless committed.
  class Transaction {
   public:
    Transaction(Impl& impl, bool write) : impl_(impl) {
      // A writer takes the write lock at BEGIN and waits under the busy timeout, rather than
      // failing when it upgrades later. A reader gets one snapshot for all the steps of Find.
      open_ = impl_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~Transaction() {
      // Calls sqlite3_exec directly rather than Exec, so a failed rollback is not reported.
      if (open_) sqlite3_exec(impl_.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool ok() const { return open_; }
    bool Commit() {
      if (!open_) return false;
      // open_ is cleared first, so the destructor never rolls back a second time after COMMIT has
      // failed and rolled back here.
      open_ = false;
      if (impl_.Exec("COMMIT")) return true;
      sqlite3_exec(impl_.db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }

   private:
    Impl& impl_;
    bool open_ = false;
  };

  // The id of a key under a parent; 0 when missing, -1 on failure.
  sqlite3_int64 Child(sqlite3_int64 parent, std::string_view name) {
    // Matching on the folded name makes lookups ignore case.
    Statement s(db, "SELECT id FROM keys WHERE parent=?1 AND fold=?2");
    s.Bind(1, parent).Bind(2, Fold(name));
    int rc = s.Step();
    if (rc == SQLITE_ROW) return s.Int(0);
    if (rc == SQLITE_DONE) return 0;
    Report(sqlite3_errmsg(db));
    return -1;
  }

  // The id of the key at path; 0 when missing or invalid, -1 on failure.
  sqlite3_int64 Find(RegistryRoot root, std::string_view path) {
    auto names = SplitPath(path);
    if (!names) return 0;
    // Starts at the root's row and goes down one level per name. An empty list returns the root's
    // own id.
    sqlite3_int64 id = static_cast<sqlite3_int64>(root);
    for (std::string_view name : *names) {
      id = Child(id, name);
      // Stops at the first missing (0) or failed (-1) step.
      if (id <= 0) return id;
    }
    return id;
  }

  bool PutValue(sqlite3_int64 key, std::string_view name, const RegistryValue& value) {
    // When a value with the same folded name already exists, it keeps its stored name and rowid,
    // and only its type and data change.
    Statement s(db,
                "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
    s.Bind(1, key).Bind(2, name).Bind(3, Fold(name)).Bind(4, static_cast<sqlite3_int64>(value.type));
    s.BindBlob(5, value.data);
    if (s.Step() == SQLITE_DONE) return true;
    Report(sqlite3_errmsg(db));
    return false;
  }

  RegistryStatus Names(RegistryRoot root, std::string_view path, const char* sql,
                       std::vector<std::string>& names) {
    names.clear();
    // An invalid path returns before the file is touched.
    if (!SplitPath(path)) return RegistryStatus::NoKey;
    switch (Open(false)) {
      case Opened::Yes: break;
      // With no file, the root exists and has nothing under it, so the result is Ok with an empty
      // list. A deeper path is NoKey.
      case Opened::Missing: return SplitPath(path)->empty() ? RegistryStatus::Ok : RegistryStatus::NoKey;
      case Opened::Failed: return RegistryStatus::Failed;
    }
    Transaction t(*this, false);
    if (!t.ok()) return RegistryStatus::Failed;
    sqlite3_int64 key = Find(root, path);
    if (key < 0) return RegistryStatus::Failed;
    if (key == 0) return RegistryStatus::NoKey;
    Statement s(db, sql);
    s.Bind(1, key);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) names.push_back(s.Text(0));
    if (rc != SQLITE_DONE) {
      Report(sqlite3_errmsg(db));
      names.clear();
      return RegistryStatus::Failed;
    }
    // A read transaction has nothing to save; committing just ends it.
    t.Commit();
    return RegistryStatus::Ok;
  }
};

RegistryStore::RegistryStore(std::string path) : impl_(std::make_unique<Impl>()) {
  // Nothing is opened here; the first call to a method opens the file.
  impl_->path = std::move(path);
}

RegistryStore::~RegistryStore() = default;

const std::string& RegistryStore::path() const { return impl_->path; }

std::string RegistryStore::DefaultPath() {
  // QUORVANE_REGISTRY wins. XDG_DATA_HOME is used only when it is absolute. Otherwise, with
  // HOME=/home/u, the result is /home/u/.local/share/quorvane/registry.sqlite3.
  if (const char* own = std::getenv("QUORVANE_REGISTRY"); own && *own) return own;
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // g_get_home_dir is used when HOME is unset or empty.
    data = std::string(home && *home ? home : g_get_home_dir()) + "/.local/share";
  }
  return data + "/quorvane/registry.sqlite3";
}

bool RegistryStore::KeyExists(RegistryRoot root, std::string_view path) {
  auto names = SplitPath(path);
  if (!names) return false;
  switch (impl_->Open(false)) {
    case Impl::Opened::Yes: break;
    // With no file, only the roots exist.
    case Impl::Opened::Missing: return names->empty();
    case Impl::Opened::Failed: return false;
  }
  Impl::Transaction t(*impl_, false);
  return t.ok() && impl_->Find(root, path) > 0;
}

RegistryStatus RegistryStore::CreateKey(RegistryRoot root, std::string_view path,
                                        const std::optional<RegistryValue>& defaultValue) {
  auto names = SplitPath(path);
  if (!names) return RegistryStatus::NoKey;
  // Creating a key is the one call that always creates the file.
  if (impl_->Open(true) != Impl::Opened::Yes) return RegistryStatus::Failed;
  Impl::Transaction t(*impl_, true);
  if (!t.ok()) return RegistryStatus::Failed;
  sqlite3_int64 id = static_cast<sqlite3_int64>(root);
  for (std::string_view name : *names) {
    // Walks the path and inserts each missing name. For "A\B" where A exists, only B is inserted,
    // and its id comes from sqlite3_last_insert_rowid.
    sqlite3_int64 child = impl_->Child(id, name);
    if (child < 0) return RegistryStatus::Failed;
    if (child == 0) {
      Statement insert(impl_->db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
      insert.Bind(1, id).Bind(2, name).Bind(3, Fold(name));
      if (insert.Step() != SQLITE_DONE) {
        impl_->Report(sqlite3_errmsg(impl_->db));
        return RegistryStatus::Failed;
      }
      child = sqlite3_last_insert_rowid(impl_->db);
    }
    id = child;
  }
  // The default value is stored under the empty name.
  if (defaultValue && !impl_->PutValue(id, "", *defaultValue)) return RegistryStatus::Failed;
  return t.Commit() ? RegistryStatus::Ok : RegistryStatus::Failed;
}

RegistryStatus RegistryStore::SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                                       const RegistryValue& value) {
  auto names = SplitPath(path);
  if (!names) return RegistryStatus::NoKey;
  // Keys below the roots exist only in a store file; the roots always exist.
  switch (impl_->Open(names->empty())) {
    case Impl::Opened::Yes: break;
    case Impl::Opened::Missing: return RegistryStatus::NoKey;
    case Impl::Opened::Failed: return RegistryStatus::Failed;
  }
  Impl::Transaction t(*impl_, true);
  if (!t.ok()) return RegistryStatus::Failed;
  sqlite3_int64 key = impl_->Find(root, path);
  if (key < 0) return RegistryStatus::Failed;
  if (key == 0) return RegistryStatus::NoKey;
  if (!impl_->PutValue(key, name, value)) return RegistryStatus::Failed;
  return t.Commit() ? RegistryStatus::Ok : RegistryStatus::Failed;
}

RegistryStatus RegistryStore::GetValue(RegistryRoot root, std::string_view path, std::string_view name,
                                       RegistryValue& value) {
  auto names = SplitPath(path);
  if (!names) return RegistryStatus::NoKey;
  switch (impl_->Open(false)) {
    case Impl::Opened::Yes: break;
    // With no file, a root exists but holds no values.
    case Impl::Opened::Missing: return names->empty() ? RegistryStatus::NoValue : RegistryStatus::NoKey;
    case Impl::Opened::Failed: return RegistryStatus::Failed;
  }
  Impl::Transaction t(*impl_, false);
  if (!t.ok()) return RegistryStatus::Failed;
  sqlite3_int64 key = impl_->Find(root, path);
  if (key < 0) return RegistryStatus::Failed;
  if (key == 0) return RegistryStatus::NoKey;
  Statement s(impl_->db, "SELECT type, data FROM vals WHERE key=?1 AND fold=?2");
  s.Bind(1, key).Bind(2, Fold(name));
  int rc = s.Step();
  if (rc == SQLITE_DONE) return RegistryStatus::NoValue;
  if (rc != SQLITE_ROW) {
    impl_->Report(sqlite3_errmsg(impl_->db));
    return RegistryStatus::Failed;
  }
  value.type = static_cast<RegistryType>(s.Int(0));
  // The transaction is not committed; its destructor rolls back the read.
  value.data = s.Text(1);
  return RegistryStatus::Ok;
}

RegistryStatus RegistryStore::DeleteValue(RegistryRoot root, std::string_view path, std::string_view name) {
  auto names = SplitPath(path);
  if (!names) return RegistryStatus::NoKey;
  switch (impl_->Open(false)) {
    case Impl::Opened::Yes: break;
    case Impl::Opened::Missing: return names->empty() ? RegistryStatus::NoValue : RegistryStatus::NoKey;
    case Impl::Opened::Failed: return RegistryStatus::Failed;
  }
  Impl::Transaction t(*impl_, true);
  if (!t.ok()) return RegistryStatus::Failed;
  sqlite3_int64 key = impl_->Find(root, path);
  if (key < 0) return RegistryStatus::Failed;
  if (key == 0) return RegistryStatus::NoKey;
  Statement s(impl_->db, "DELETE FROM vals WHERE key=?1 AND fold=?2");
  s.Bind(1, key).Bind(2, Fold(name));
  if (s.Step() != SQLITE_DONE) {
    impl_->Report(sqlite3_errmsg(impl_->db));
    return RegistryStatus::Failed;
  }
  // No deleted row means the name was not there. Returning here rolls back the empty transaction.
  if (sqlite3_changes(impl_->db) == 0) return RegistryStatus::NoValue;
  return t.Commit() ? RegistryStatus::Ok : RegistryStatus::Failed;
}

RegistryStatus RegistryStore::SubkeyNames(RegistryRoot root, std::string_view path,
                                          std::vector<std::string>& names) {
  if (!SplitPath(path)) return RegistryStatus::NoKey;
  // Sorting by the folded name gives an order that ignores case.
  return impl_->Names(root, path, "SELECT name FROM keys WHERE parent=?1 ORDER BY fold", names);
}

RegistryStatus RegistryStore::ValueNames(RegistryRoot root, std::string_view path,
                                         std::vector<std::string>& names) {
  if (!SplitPath(path)) return RegistryStatus::NoKey;
  // Rowid order; PutValue keeps the rowid on update, so this stays the order of first creation.
  return impl_->Names(root, path, "SELECT name FROM vals WHERE key=?1 ORDER BY rowid", names);
}

std::function<std::string(const std::string&, const std::string&, const std::string&)> RegistryStore::Reader() {
  // Captures this, so the store must outlive the function. An unknown root, a missing key or
  // value, a failure and a non-string value all give "", just like an empty string value does.
  return [this](const std::string& rootName, const std::string& key, const std::string& name) {
    auto root = RegistryRootFromName(rootName);
    RegistryValue value;
    if (!root || GetValue(*root, key, name, value) != RegistryStatus::Ok || !value.IsString()) return std::string();
    return value.Text();
  };
}

}  // namespace quorvane::platform
