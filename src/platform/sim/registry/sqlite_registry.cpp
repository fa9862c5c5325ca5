#include "platform/sim/registry/sqlite_registry.h"

#include "platform/sim/registry/registry_names.h"
#include "platform/sim/registry/value_rules.h"
#include "seam/guarded.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kt::sim {
namespace {

namespace reg = kt::platform::reg;
using kt::platform::RegistryKey;

using reg::kDelete, reg::kGenericAll, reg::kGenericExecute, reg::kGenericRead, reg::kGenericWrite,
    reg::kKeyAllAccess, reg::kKeyCreateLink, reg::kKeyCreateSubKey, reg::kKeyQueryValue,
    reg::kKeySetValue, reg::kMaximumAllowed, reg::kWriteDac, reg::kWriteOwner;
// The rights a read-only registry refuses to grant.
constexpr uint32_t kModifyingRights =
    kKeySetValue | kKeyCreateSubKey | kKeyCreateLink | kDelete | kWriteDac | kWriteOwner;

constexpr int kBusyTimeoutMs = 5000;
constexpr int kSchemaVersion = 1;
constexpr int64_t kRootKeyId = 1;

// Key and value names compare as Windows compares them (NOCASE, which the
// connection replaces with useWindowsNameCollation), keep the spelling they
// were first written with, and a key's full path is stored so
// that opening a key is one indexed lookup. Key ids are never reused, so a
// handle that outlives its deleted key cannot reach a newer one.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id     INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name   TEXT NOT NULL COLLATE NOCASE,
  path   TEXT NOT NULL UNIQUE COLLATE NOCASE,
  UNIQUE(parent, name)
);
CREATE TABLE IF NOT EXISTS vals(
  key  INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, name)
) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name, path) VALUES(1, NULL, '', '');
)sql";

// Generic rights stand for the key-specific sets they map to on Windows.
// MAXIMUM_ALLOWED asks for every right the caller may have: all of them, or
// on a read-only registry all but the modifying ones.
uint32_t grantedRights(uint32_t access, bool readOnly) {
    if (access & kMaximumAllowed)
        access |= readOnly ? kKeyAllAccess & ~kModifyingRights : kKeyAllAccess;
    if (access & kGenericAll)
        access |= kKeyAllAccess;
    if (access & (kGenericRead | kGenericExecute))
        access |= reg::kKeyRead;
    if (access & kGenericWrite)
        access |= reg::kKeyWrite;
    return access;
}

std::string_view text(const char* s) {
    return s ? std::string_view(s) : std::string_view();
}

std::string joinPath(std::string_view parent, std::string_view name) {
    std::string path(parent);
    if (!path.empty())
        path += '\\';
    path += name;
    return path;
}

int32_t statusOf(int sqliteResult) {
    // A database file that cannot be written behaves like a key without write access.
    if ((sqliteResult & 0xff) == SQLITE_READONLY)
        return reg::kAccessDenied;
    return regstatus::kRegistryIoFailed;
}

// Handles are unique within the process, so a registry never mistakes a
// closed handle or one of another registry object for one of its own.
std::atomic<uintptr_t> nextHandle{0x1000};

using kt::platform::guardedOr;

// Every call answers a failure inside the registry as the system does: out
// of memory, or the registry's file could not be used.
constexpr auto kFailed =
    kt::platform::failureByCause(regstatus::kOutOfMemory, regstatus::kRegistryIoFailed);

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    int prepare(sqlite3* db, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// One execution of a cached statement. Resetting it at the end of the scope
// ends its read snapshot, so no lock is held between calls.
class Run {
public:
    explicit Run(const Statement& statement) : stmt_(statement.get()) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() { sqlite3_reset(stmt_); }

    Run& bind(int index, int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Run& bind(int index, std::string_view value) {
        // A null pointer would bind SQL NULL; an empty name is the empty string.
        sqlite3_bind_text64(stmt_, index, value.data() ? value.data() : "", value.size(),
                            SQLITE_STATIC, SQLITE_UTF8);
        return *this;
    }
    Run& bind(int index, std::span<const uint8_t> value) {
        if (value.empty())
            sqlite3_bind_zeroblob(stmt_, index, 0); // a null blob pointer would bind NULL
        else
            sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_STATIC);
        return *this;
    }
    int step() { return sqlite3_step(stmt_); }

    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string_view textAt(int column) const {
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        const auto length = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
        return chars ? std::string_view(chars, length) : std::string_view();
    }
    std::span<const uint8_t> blob(int column) const {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
        const auto length = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
        return bytes ? std::span<const uint8_t>(bytes, length) : std::span<const uint8_t>();
    }

private:
    sqlite3_stmt* stmt_;
};

struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { sqlite3_close_v2(db); }
};

struct OpenKey {
    int64_t id;
    uint32_t rights;
};

// An existing file that this process may read but not write. Asked of the
// file system without opening the file: another connection of this process
// may hold SQLite's POSIX locks on it, and closing any descriptor of the file
// would drop them (other processes could then checkpoint and reset the WAL
// under that connection, and committed writes would be lost).
bool readOnlyFile(const std::filesystem::path& file) {
    if (faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// file:PATH?immutable=1, with the characters a URI reserves escaped.
std::string immutableUri(const std::filesystem::path& file) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if (c == '?' || c == '#' || c == '%' || c < 0x21 || c > 0x7E) {
            uri += '%';
            uri += kDigits[c >> 4];
            uri += kDigits[c & 0xF];
        } else {
            uri += char(c);
        }
    }
    return uri + "?immutable=1";
}

} // namespace

// The database connection, its cached statements and the open handles. Every
// member function expects the registry's mutex to be held by the caller.
struct SqliteRegistry::Store {
    Connection connection; // declared first: closed after every statement is finalized
    Statement begin, commit, rollback, beginRead, endRead;
    // A read transaction spans the port's calls while a key is open, so one
    // library call (open, query, close) reads one snapshot and takes the
    // database's read lock once instead of once per statement. It ends when
    // the last key closes, before any write, and when it grew old (a key
    // left open must not hide other processes' changes for long).
    bool reading = false;
    int64_t readingSinceNs = 0;
    void startReading();
    void stopReading();
    Statement findKey, findChild, insertKey, keyPathById;
    Statement findValue, upsertValue, listSubkeys, listValues, removeValue, removeKey;
    std::unordered_map<uintptr_t, OpenKey> handles;

    // Connects to the file; on failure answers why, with SQLite's result code
    // in `code`, and the store must be dropped.
    std::string open(const std::filesystem::path& file, bool mayCreate, int& code);
    int32_t openHandle(std::string_view path, uint32_t rights, RegistryKey* key);
    int32_t createHandle(std::string_view path, uint32_t rights, RegistryKey* key,
                         std::vector<std::string>& created);
    const OpenKey* find(RegistryKey key) const;
    int32_t readValue(int64_t keyId, std::string_view name, uint32_t* type, void* data,
                      uint32_t* size);
    int32_t writeValue(int64_t keyId, std::string_view name, uint32_t type,
                       std::span<const uint8_t> data, std::string& keyPath,
                       std::string& storedName);

    int32_t listKey(std::string_view path, KeyListing& listing);
    int32_t getValue(std::string_view path, std::string_view name, RegistryValue& value);
    int32_t seed(std::string_view path, const std::string_view* name, uint32_t type,
                 std::span<const uint8_t> data);
    int32_t deleteValue(std::string_view path, std::string_view name);
    int32_t deleteKey(std::string_view path);

private:
    sqlite3* db() const { return connection.db; }
    std::string errorText() const { return sqlite3_errmsg(db()); }
    int execute(const char* sql) { return sqlite3_exec(db(), sql, nullptr, nullptr, nullptr); }
    std::string configure();
    int schemaVersion();
    std::string ensureSchema(bool mayCreate, bool& noRegistry);
    std::string prepareStatements();

    int lookupKey(std::string_view path, int64_t& id);
    int lookupChild(int64_t parent, std::string_view name, int64_t& id, std::string& path);
    int32_t createPath(std::string_view path, int64_t& id, std::vector<std::string>* created);
    int32_t upsert(int64_t keyId, std::string_view name, uint32_t type,
                   std::span<const uint8_t> data, std::string* storedName);
    int32_t keyStatus(int64_t keyId);
    RegistryKey addHandle(int64_t id, uint32_t rights);
};

namespace {

// How long one read transaction may span the calls of open keys.
constexpr int64_t kLongestReadNs = 10'000'000;

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now); // the vDSO answers: no system call
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

void SqliteRegistry::Store::startReading() {
    if (reading && monotonicNs() - readingSinceNs < kLongestReadNs)
        return;
    stopReading();
    Run run(beginRead);
    reading = run.step() == SQLITE_DONE; // else each statement reads on its own
    readingSinceNs = monotonicNs();
}

void SqliteRegistry::Store::stopReading() {
    if (!reading)
        return;
    Run run(endRead);
    run.step();
    reading = false;
}

namespace {

// Runs a write under BEGIN IMMEDIATE, which waits (busy timeout) for the
// single writer slot up front, so a write never fails half-way on a lock.
// Anything not committed is rolled back when the scope ends.
class WriteTransaction {
public:
    WriteTransaction(const Statement& begin, const Statement& commit, const Statement& rollback)
        : commit_(commit), rollback_(rollback) {
        Run run(begin);
        started_ = run.step();
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction() {
        if (started_ == SQLITE_DONE && !committed_) {
            Run run(rollback_);
            run.step();
        }
    }
    int32_t startStatus() const {
        return started_ == SQLITE_DONE ? reg::kSuccess : statusOf(started_);
    }
    int32_t commit() {
        Run run(commit_);
        const int result = run.step();
        committed_ = result == SQLITE_DONE;
        return committed_ ? reg::kSuccess : statusOf(result);
    }

private:
    const Statement& commit_;
    const Statement& rollback_;
    int started_ = SQLITE_ERROR;
    bool committed_ = false;
};

} // namespace

std::string SqliteRegistry::Store::open(const std::filesystem::path& file, bool mayCreate,
                                        int& code) {
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (mayCreate ? SQLITE_OPEN_CREATE : 0);
    // In a home the process may only read, a WAL database cannot get its
    // shared-memory file; nobody can change the file there, so it is read as
    // an immutable one.
    if (readOnlyFile(file))
        code =
            sqlite3_open_v2(immutableUri(file).c_str(), &connection.db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    else
        code = sqlite3_open_v2(file.c_str(), &connection.db, flags, nullptr);
    if (code != SQLITE_OK)
        return connection.db ? errorText() : "out of memory";
    std::string failure = configure();
    bool noRegistry = false;
    if (failure.empty())
        failure = ensureSchema(mayCreate, noRegistry);
    if (failure.empty())
        failure = prepareStatements();
    // A database without the registry's tables is a damaged registry.
    code = failure.empty() ? SQLITE_OK
           : noRegistry    ? SQLITE_NOTADB
                           : sqlite3_extended_errcode(db());
    return failure;
}

std::string SqliteRegistry::Store::configure() {
    sqlite3_extended_result_codes(db(), 1);
    if (useWindowsNameCollation(db()) != SQLITE_OK)
        return errorText();
    sqlite3_busy_timeout(db(), kBusyTimeoutMs);
    // Settings of this connection only: nothing here touches the file.
    if (execute("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;") != SQLITE_OK)
        return errorText();
    return {};
}

// PRAGMA user_version, or -1 when the file cannot be read.
int SqliteRegistry::Store::schemaVersion() {
    int version = -1;
    if (sqlite3_exec(
            db(), "PRAGMA user_version",
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : 0;
                return 0;
            },
            &version, nullptr) != SQLITE_OK)
        return -1;
    return version;
}

// An existing registry is only read here, so opening one never waits for
// the write lock. A new file gets its schema under the write lock, which
// also settles a race between two processes making it at once. WAL lets
// readers run beside the one writer; synchronous=NORMAL keeps every commit
// across a crash of the process; like the Windows registry, which flushes
// its hives lazily, a power loss may drop the last commits but never leaves
// a half-written one.
//
// Only a connection that may create the registry gives a file without one its
// schema. For any other, the file is either being made by another process
// right now (its write lock is waited for, then the schema is there) or was
// emptied: then it is damaged, told as such and left as it is.
std::string SqliteRegistry::Store::ensureSchema(bool mayCreate, bool& noRegistry) {
    int version = schemaVersion();
    if (version == kSchemaVersion)
        return {};
    if (version != 0)
        return version < 0 ? errorText()
                           : "unsupported registry schema version " + std::to_string(version);
    if (!mayCreate) {
        if (execute("BEGIN IMMEDIATE") == SQLITE_OK) {
            version = schemaVersion();
            execute("ROLLBACK");
            if (version == kSchemaVersion)
                return {};
        }
        noRegistry = true;
        return "holds no registry (an empty database)";
    }
    if (execute("PRAGMA journal_mode=WAL") != SQLITE_OK || execute("BEGIN IMMEDIATE") != SQLITE_OK)
        return errorText();
    std::string failure;
    version = schemaVersion();
    if (version == 0) {
        if (execute(kSchema) != SQLITE_OK ||
            execute(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) != SQLITE_OK)
            failure = errorText();
    } else if (version != kSchemaVersion) {
        failure = version < 0 ? errorText()
                              : "unsupported registry schema version " + std::to_string(version);
    }
    if (!failure.empty() || execute("COMMIT") != SQLITE_OK) {
        if (failure.empty())
            failure = errorText();
        execute("ROLLBACK");
    }
    return failure;
}

std::string SqliteRegistry::Store::prepareStatements() {
    const std::pair<Statement*, const char*> statements[] = {
        {&begin, "BEGIN IMMEDIATE"},
        {&beginRead, "BEGIN DEFERRED"},
        {&endRead, "COMMIT"},
        {&commit, "COMMIT"},
        {&rollback, "ROLLBACK"},
        {&findKey, "SELECT id FROM keys WHERE path = ?1"},
        {&findChild, "SELECT id, path FROM keys WHERE parent = ?1 AND name = ?2"},
        {&insertKey, "INSERT INTO keys(parent, name, path) VALUES(?1, ?2, ?3)"},
        {&keyPathById, "SELECT path FROM keys WHERE id = ?1"},
        {&findValue, "SELECT type, data, name FROM vals WHERE key = ?1 AND name = ?2"},
        {&upsertValue, "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                       "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                       "data = excluded.data RETURNING name"},
        {&listSubkeys, "SELECT name FROM keys WHERE parent = ?1 ORDER BY name"},
        {&listValues, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY name"},
        {&removeValue, "DELETE FROM vals WHERE key = ?1 AND name = ?2"},
        {&removeKey, "DELETE FROM keys WHERE id = ?1"},
    };
    for (const auto& [statement, sql] : statements) {
        if (statement->prepare(db(), sql) != SQLITE_OK)
            return errorText();
    }
    return {};
}

int SqliteRegistry::Store::lookupKey(std::string_view path, int64_t& id) {
    Run run(findKey);
    const int result = run.bind(1, path).step();
    if (result == SQLITE_ROW)
        id = run.integer(0);
    return result;
}

int SqliteRegistry::Store::lookupChild(int64_t parent, std::string_view name, int64_t& id,
                                       std::string& path) {
    Run run(findChild);
    const int result = run.bind(1, parent).bind(2, name).step();
    if (result == SQLITE_ROW) {
        id = run.integer(0);
        path = run.textAt(1);
    }
    return result;
}

// Walks the path down from the root inside the caller's write transaction,
// inserting each missing key and noting its stored path.
int32_t SqliteRegistry::Store::createPath(std::string_view path, int64_t& id,
                                          std::vector<std::string>* created) {
    id = kRootKeyId;
    std::string parentPath;
    while (!path.empty()) {
        const size_t cut = path.find('\\');
        const std::string_view name = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);

        std::string childPath;
        const int found = lookupChild(id, name, id, childPath);
        if (found == SQLITE_DONE) {
            childPath = joinPath(parentPath, name);
            Run run(insertKey);
            const int inserted = run.bind(1, id).bind(2, name).bind(3, childPath).step();
            if (inserted != SQLITE_DONE)
                return statusOf(inserted);
            id = sqlite3_last_insert_rowid(db());
            if (created)
                created->push_back(childPath);
        } else if (found != SQLITE_ROW) {
            return statusOf(found);
        }
        parentPath = std::move(childPath);
    }
    return reg::kSuccess;
}

RegistryKey SqliteRegistry::Store::addHandle(int64_t id, uint32_t rights) {
    const uintptr_t token = nextHandle.fetch_add(4, std::memory_order_relaxed);
    handles.emplace(token, OpenKey{id, rights});
    return reinterpret_cast<RegistryKey>(token);
}

int32_t SqliteRegistry::Store::openHandle(std::string_view path, uint32_t rights,
                                          RegistryKey* key) {
    startReading();
    int64_t id = 0;
    const int found = lookupKey(path, id);
    if (found != SQLITE_ROW && handles.empty())
        stopReading();
    if (found == SQLITE_DONE)
        return reg::kFileNotFound;
    if (found != SQLITE_ROW)
        return statusOf(found);
    *key = addHandle(id, rights);
    return reg::kSuccess;
}

int32_t SqliteRegistry::Store::createHandle(std::string_view path, uint32_t rights,
                                            RegistryKey* key, std::vector<std::string>& created) {
    startReading();
    int64_t id = 0;
    const int found = lookupKey(path, id); // most creates open an existing key: no write lock
    if (found != SQLITE_ROW) {
        if (found != SQLITE_DONE)
            return statusOf(found);
        stopReading();
        WriteTransaction transaction(begin, commit, rollback);
        int32_t status = transaction.startStatus();
        if (status == reg::kSuccess)
            status = createPath(path, id, &created);
        if (status == reg::kSuccess)
            status = transaction.commit();
        if (status != reg::kSuccess) {
            created.clear();
            return status;
        }
    }
    *key = addHandle(id, rights);
    return reg::kSuccess;
}

const OpenKey* SqliteRegistry::Store::find(RegistryKey key) const {
    const auto it = handles.find(reinterpret_cast<uintptr_t>(key));
    return it == handles.end() ? nullptr : &it->second;
}

// A handle can outlive its key when the key is deleted (by the admin API or
// another process); Windows then answers ERROR_KEY_DELETED.
int32_t SqliteRegistry::Store::keyStatus(int64_t keyId) {
    Run run(keyPathById);
    const int found = run.bind(1, keyId).step();
    if (found == SQLITE_ROW)
        return reg::kSuccess;
    return found == SQLITE_DONE ? regstatus::kKeyDeleted : statusOf(found);
}

int32_t SqliteRegistry::Store::readValue(int64_t keyId, std::string_view name, uint32_t* type,
                                         void* data, uint32_t* size) {
    startReading();
    Run run(findValue);
    const int found = run.bind(1, keyId).bind(2, name).step();
    if (found == SQLITE_DONE) {
        const int32_t key = keyStatus(keyId);
        return key == reg::kSuccess ? reg::kFileNotFound : key;
    }
    if (found != SQLITE_ROW)
        return statusOf(found);

    const std::span<const uint8_t> stored = run.blob(1);
    const auto storedSize = static_cast<uint32_t>(stored.size());
    if (type)
        *type = static_cast<uint32_t>(run.integer(0));
    if (!size)
        return reg::kSuccess;
    if (data && *size < storedSize) {
        *size = storedSize; // the buffer is left as it was
        return reg::kMoreData;
    }
    if (data && storedSize) {
        std::memcpy(data, stored.data(), storedSize);
        terminateCopiedString(static_cast<uint32_t>(run.integer(0)), static_cast<uint8_t*>(data),
                              storedSize, *size);
    }
    *size = storedSize;
    return reg::kSuccess;
}

int32_t SqliteRegistry::Store::upsert(int64_t keyId, std::string_view name, uint32_t type,
                                      std::span<const uint8_t> data, std::string* storedName) {
    if (name.size() > kMaxValueNameLength)
        return reg::kInvalidParameter;
    Run run(upsertValue);
    const int result = run.bind(1, keyId).bind(2, name).bind(3, int64_t{type}).bind(4, data).step();
    if (result != SQLITE_ROW)
        return statusOf(result);
    if (storedName)
        *storedName = run.textAt(0);
    return reg::kSuccess;
}

int32_t SqliteRegistry::Store::writeValue(int64_t keyId, std::string_view name, uint32_t type,
                                          std::span<const uint8_t> data, std::string& keyPath,
                                          std::string& storedName) {
    stopReading();
    WriteTransaction transaction(begin, commit, rollback);
    if (const int32_t status = transaction.startStatus(); status != reg::kSuccess)
        return status;
    {
        Run run(keyPathById);
        const int found = run.bind(1, keyId).step();
        if (found != SQLITE_ROW)
            return found == SQLITE_DONE ? regstatus::kKeyDeleted : statusOf(found);
        keyPath = run.textAt(0);
    }
    if (const int32_t status = upsert(keyId, name, type, data, &storedName);
        status != reg::kSuccess)
        return status;
    return transaction.commit();
}

int32_t SqliteRegistry::Store::listKey(std::string_view path, KeyListing& listing) {
    int64_t id = 0;
    const int found = lookupKey(path, id);
    if (found != SQLITE_ROW)
        return found == SQLITE_DONE ? reg::kFileNotFound : statusOf(found);
    KeyListing result;
    Run subkeys(listSubkeys);
    subkeys.bind(1, id);
    int step = SQLITE_ROW;
    while ((step = subkeys.step()) == SQLITE_ROW)
        result.subkeys.emplace_back(subkeys.textAt(0));
    if (step != SQLITE_DONE)
        return statusOf(step);
    Run values(listValues);
    values.bind(1, id);
    while ((step = values.step()) == SQLITE_ROW) {
        const auto bytes = values.blob(2);
        result.values.push_back({std::string(values.textAt(0)),
                                 static_cast<uint32_t>(values.integer(1)),
                                 std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    if (step != SQLITE_DONE)
        return statusOf(step);
    listing = std::move(result);
    return reg::kSuccess;
}

int32_t SqliteRegistry::Store::getValue(std::string_view path, std::string_view name,
                                        RegistryValue& value) {
    int64_t id = 0;
    const int found = lookupKey(path, id);
    if (found != SQLITE_ROW)
        return found == SQLITE_DONE ? reg::kFileNotFound : statusOf(found);
    Run run(findValue);
    const int read = run.bind(1, id).bind(2, name).step();
    if (read != SQLITE_ROW)
        return read == SQLITE_DONE ? reg::kFileNotFound : statusOf(read);
    const auto bytes = run.blob(1);
    value = {std::string(run.textAt(2)), static_cast<uint32_t>(run.integer(0)),
             std::vector<uint8_t>(bytes.begin(), bytes.end())};
    return reg::kSuccess;
}

int32_t SqliteRegistry::Store::seed(std::string_view path, const std::string_view* name,
                                    uint32_t type, std::span<const uint8_t> data) {
    stopReading();
    WriteTransaction transaction(begin, commit, rollback);
    int32_t status = transaction.startStatus();
    int64_t id = 0;
    if (status == reg::kSuccess)
        status = createPath(path, id, nullptr);
    if (status == reg::kSuccess && name)
        status = upsert(id, *name, type, data, nullptr);
    return status == reg::kSuccess ? transaction.commit() : status;
}

int32_t SqliteRegistry::Store::deleteValue(std::string_view path, std::string_view name) {
    int64_t id = 0;
    const int found = lookupKey(path, id);
    if (found != SQLITE_ROW)
        return found == SQLITE_DONE ? reg::kFileNotFound : statusOf(found);
    Run run(removeValue);
    const int result = run.bind(1, id).bind(2, name).step();
    if (result != SQLITE_DONE)
        return statusOf(result);
    return sqlite3_changes(db()) ? reg::kSuccess : reg::kFileNotFound;
}

int32_t SqliteRegistry::Store::deleteKey(std::string_view path) {
    if (path.empty())
        return reg::kAccessDenied; // the root key cannot be deleted
    int64_t id = 0;
    const int found = lookupKey(path, id);
    if (found != SQLITE_ROW)
        return found == SQLITE_DONE ? reg::kFileNotFound : statusOf(found);
    Run run(removeKey); // subkeys and values go with it (ON DELETE CASCADE)
    const int result = run.bind(1, id).step();
    return result == SQLITE_DONE ? reg::kSuccess : statusOf(result);
}

// ---------------------------------------------------------------------------

SqliteRegistry::SqliteRegistry(std::filesystem::path dbFile, Creation creation)
    : file_(std::move(dbFile)), creation_(creation) {}

// Called with mutex_ held. A failure is kept only to be told: the next call
// tries again, so trouble that passes (a lock held a while, a file being
// repaired) never disables the registry for good.
bool SqliteRegistry::connect() {
    if (store_)
        return true;
    int code = SQLITE_CANTOPEN;
    std::string failure;
    if (file_.empty()) {
        failure = "the simulated machine has no home";
    } else {
        struct stat info {};
        const bool exists = lstat(file_.c_str(), &info) == 0;
        if (exists && !S_ISREG(info.st_mode))
            failure = "not a regular file";
        else if (!exists && creation_ == Creation::Refused)
            failure = "missing";
    }
    if (failure.empty()) {
        try {
            auto store = std::make_unique<Store>();
            failure = store->open(file_, creation_ == Creation::Allowed, code);
            if (failure.empty())
                store_ = std::move(store);
        } catch (const std::bad_alloc&) {
            failure = "out of memory";
        }
    }
    if (store_) {
        error_.clear();
        return true;
    }
    damaged_ = (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
    error_ = "registry database " + file_.string() + ": " + failure;
    if (damaged_)
        error_ += " (damaged; `ktsim init --force` keeps it aside and makes a new registry)";
    if (problems_)
        problems_(error_);
    return false;
}

bool SqliteRegistry::ok() {
    std::lock_guard lock(mutex_);
    return connect();
}

bool SqliteRegistry::damaged() {
    std::lock_guard lock(mutex_);
    return !connect() && damaged_;
}

SqliteRegistry::~SqliteRegistry() = default;

bool RegistryFaults::covers(const std::vector<std::string>& scopes, std::string_view path) {
    for (const std::string& scope : scopes)
        if (path.size() >= scope.size() && compareNames(path.substr(0, scope.size()), scope) == 0 &&
            (path.size() == scope.size() || path[scope.size()] == '\\'))
            return true;
    return false;
}

RegistryFaults SqliteRegistry::currentFaults() const {
    return faults_ ? faults_() : RegistryFaults{};
}

void SqliteRegistry::emit(const TraceEvent& event) const noexcept {
    if (!trace_)
        return;
    // The change is committed; an observer that fails must not turn it into an error.
    kt::platform::guarded([&] { trace_(event); });
}

int32_t SqliteRegistry::openKey(const char* path, uint32_t access, RegistryKey* key) noexcept {
    return guardedOr(kFailed, [&] { return open(path, access, key); });
}

int32_t SqliteRegistry::startKeyRequest(const char* path, RegistryKey* key,
                                        std::string& subkey) const {
    if (!key)
        return reg::kInvalidParameter;
    *key = nullptr;
    return parseSubkeyPath(text(path), subkey);
}

int32_t SqliteRegistry::open(const char* path, uint32_t access, RegistryKey* key) {
    std::string subkey;
    if (const int32_t status = startKeyRequest(path, key, subkey); status != reg::kSuccess)
        return status;
    const RegistryFaults faults = currentFaults();
    const uint32_t rights = grantedRights(access, faults.readOnlyAt(subkey));
    if (faults.unreachableAt(subkey))
        return reg::kFileNotFound;
    if (faults.readOnlyAt(subkey) && (rights & kModifyingRights))
        return reg::kAccessDenied;
    std::lock_guard lock(mutex_);
    if (!connect())
        return regstatus::kRegistryIoFailed;
    return store_->openHandle(subkey, rights, key);
}

int32_t SqliteRegistry::createKey(const char* path, uint32_t access, RegistryKey* key) noexcept {
    return guardedOr(kFailed, [&] { return create(path, access, key); });
}

int32_t SqliteRegistry::create(const char* path, uint32_t access, RegistryKey* key) {
    std::string subkey;
    if (const int32_t status = startKeyRequest(path, key, subkey); status != reg::kSuccess)
        return status;
    const RegistryFaults faults = currentFaults();
    if (faults.unreachableAt(subkey) || faults.readOnlyAt(subkey))
        return reg::kAccessDenied;
    std::vector<std::string> created;
    {
        std::lock_guard lock(mutex_);
        if (!connect())
            return regstatus::kRegistryIoFailed;
        const int32_t status =
            store_->createHandle(subkey, grantedRights(access, false), key, created);
        if (status != reg::kSuccess)
            return status;
    }
    for (const std::string& keyPath : created)
        emit({TraceEvent::Kind::CreateKey, keyPath, {}, 0, {}});
    return reg::kSuccess;
}

int32_t SqliteRegistry::queryValue(RegistryKey key, const char* name, uint32_t* type, void* data,
                                   uint32_t* size) noexcept {
    return guardedOr(kFailed, [&] {
        if (const int32_t status = startQuery(key, type, data, size); status != reg::kSuccess)
            return status;
        std::lock_guard lock(mutex_);
        if (!connect())
            return regstatus::kRegistryIoFailed;
        const OpenKey* open = store_->find(key);
        if (!open)
            return reg::kInvalidHandle;
        if (!(open->rights & kKeyQueryValue))
            return reg::kAccessDenied;
        return store_->readValue(open->id, text(name), type, data, size);
    });
}

int32_t SqliteRegistry::setValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                                 uint32_t size) noexcept {
    return guardedOr(kFailed, [&] { return set(key, name, type, data, size); });
}

int32_t SqliteRegistry::set(RegistryKey key, const char* name, uint32_t type, const void* data,
                            uint32_t size) {
    const RegistryFaults faults = currentFaults();
    const auto* bytesIn = static_cast<const uint8_t*>(data);
    const std::span<const uint8_t> bytes(bytesIn, data ? storedSize(type, bytesIn, size) : 0);
    std::string keyPath;
    std::string storedName;
    {
        std::lock_guard lock(mutex_);
        if (!connect())
            return regstatus::kRegistryIoFailed;
        const OpenKey* open = store_->find(key);
        if (!open)
            return reg::kInvalidHandle;
        if (!(open->rights & kKeySetValue) || faults.readOnly || faults.unreachable)
            return reg::kAccessDenied;
        if (!data && size)
            return reg::kInvalidParameter;
        const int32_t status =
            store_->writeValue(open->id, text(name), type, bytes, keyPath, storedName);
        if (status != reg::kSuccess)
            return status;
    }
    emit({TraceEvent::Kind::SetValue, keyPath, storedName, type, bytes});
    return reg::kSuccess;
}

int32_t SqliteRegistry::closeKey(RegistryKey key) noexcept {
    return guardedOr(kFailed, [&] {
        std::lock_guard lock(mutex_);
        if (!connect())
            return regstatus::kRegistryIoFailed;
        const bool closed = store_->handles.erase(reinterpret_cast<uintptr_t>(key)) != 0;
        if (store_->handles.empty())
            store_->stopReading(); // the library call is over
        return closed ? reg::kSuccess : reg::kInvalidHandle;
    });
}

// ---------------------------------------------------------------------------
// Administration

// Runs an admin operation on a checked path with the store locked.
template <class Body> int32_t SqliteRegistry::administer(std::string_view path, Body&& body) {
    return guardedOr(kFailed, [&] {
        std::string subkey;
        if (const int32_t status = parseSubkeyPath(path, subkey); status != reg::kSuccess)
            return status;
        std::lock_guard lock(mutex_);
        if (!connect())
            return regstatus::kRegistryIoFailed;
        store_->stopReading();
        return body(*store_, subkey);
    });
}

int32_t SqliteRegistry::listKey(std::string_view path, KeyListing& listing) {
    return administer(
        path, [&](Store& store, std::string_view key) { return store.listKey(key, listing); });
}

int32_t SqliteRegistry::getValue(std::string_view path, std::string_view name,
                                 RegistryValue& value) {
    return administer(
        path, [&](Store& store, std::string_view key) { return store.getValue(key, name, value); });
}

int32_t SqliteRegistry::seedValue(std::string_view path, std::string_view name, uint32_t type,
                                  std::span<const uint8_t> data) {
    return administer(path, [&](Store& store, std::string_view key) {
        return store.seed(key, &name, type, data);
    });
}

int32_t SqliteRegistry::seedKey(std::string_view path) {
    return administer(
        path, [&](Store& store, std::string_view key) { return store.seed(key, nullptr, 0, {}); });
}

int32_t SqliteRegistry::deleteValue(std::string_view path, std::string_view name) {
    return administer(
        path, [&](Store& store, std::string_view key) { return store.deleteValue(key, name); });
}

int32_t SqliteRegistry::deleteKey(std::string_view path) {
    return administer(path,
                      [&](Store& store, std::string_view key) { return store.deleteKey(key); });
}

} // namespace kt::sim
