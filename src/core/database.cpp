#include "core/database.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/clinicfile.h"
#include "core/enginewrites.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/localdisk.h"
#include "core/textorder.h"
#include "platform/vberror.h"

namespace db {

namespace {

constexpr int32_t kLabelFileDamaged = 2350;
constexpr int32_t kLabelDiskFull = 2351;
constexpr int32_t kLabelFileInUse = 2352;

// A label read apart from the program's connections, for a thread that may not use them.
QString labelReadApart(int32_t labelId) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{1,8}$"));
    if (!code.match(gLangCode).hasMatch() || gDbCfgFile.isEmpty()) {
        return {};
    }
    QString text;
    try {
        readApart(
            gDbCfgFile,
            QStringLiteral("SELECT label_%1 FROM tblLabels WHERE label_id = %2").arg(gLangCode).arg(labelId),
            [&text](const QVariantList& row) { text = row.value(0).toString(); });
    } catch (const VbError&) {
        return {};
    }
    return text;
}

// The label in the user's language; empty when it cannot be read (the configuration file may be the one
// that fails), so the caller falls back to the engine's words alone.
QString failureLabel(int32_t labelId) {
    thread_local bool reading = false;
    if (reading) {
        return {};
    }
    reading = true;
    const auto done = qScopeGuard([] { reading = false; });
    if (const QCoreApplication* program = QCoreApplication::instance();
        !program || QThread::currentThread() != program->thread()) {
        return labelReadApart(labelId);
    }
    if (!gConnCfg.isOpen()) {
        return {};
    }
    try {
        return GetLabel(labelId);
    } catch (const VbError&) {
        return {};
    }
}

QString fileOf(sqlite3* handle, const char* schema) {
    const char* name = handle ? sqlite3_db_filename(handle, schema) : nullptr;
    return name && *name ? QDir::toNativeSeparators(QFile::decodeName(name)) : QString();
}

// The file a write goes to: the connection's own, or the first attached one it may write when its own is
// read only (the configuration file, whose scratch database takes the writes).
QString writtenFileOf(sqlite3* handle) {
    if (!handle || sqlite3_db_readonly(handle, "main") != 1) {
        return fileOf(handle, "main");
    }
    for (int i = 2; const char* schema = sqlite3_db_name(handle, i); ++i) {
        if (sqlite3_db_readonly(handle, schema) == 0 && !fileOf(handle, schema).isEmpty()) {
            return fileOf(handle, schema);
        }
    }
    return fileOf(handle, "main");
}

// The files an error of the engine is about: the connection's own and the one its writes go to.
struct FilesOfAnError {
    QString main;
    QString written;
};

FilesOfAnError filesOf(sqlite3* handle) {
    return {fileOf(handle, "main"), writtenFileOf(handle)};
}

// What the user is told of an error of the engine on a file: when the file is damaged, full or held by
// another writer, what happened to which file in the user's language, then the engine's words. Never the
// statement, which tells the user nothing. An empty text when the error is of another kind.
QString fileFailure(const QSqlError& error, const FilesOfAnError& files) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    QString text;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        text = failureLabel(kLabelFileDamaged);
        text = text.isEmpty() ? text : text.arg(files.main, checkCommand(files.main));
    } else if (code == SQLITE_FULL || code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        text = failureLabel(code == SQLITE_FULL ? kLabelDiskFull : kLabelFileInUse);
        text = text.isEmpty() ? text : text.arg(files.written);
    } else {
        return {};
    }
    const QString words = error.databaseText().trimmed();
    return text.isEmpty() ? words : text + QStringLiteral("\n\n") + words;
}

QString failureText(const QSqlError& error, const FilesOfAnError& files) {
    const QString told = fileFailure(error, files);
    if (!told.isEmpty()) {
        return told;
    }
    const QString message = error.text().trimmed();
    return message.isEmpty() ? QStringLiteral("Database error") : message;
}

// The engine's error as the program's, with what the engine said on its own.
class EngineError : public VbError {
public:
    EngineError(const QString& message, const QSqlError& error, FilesOfAnError files = {})
        : VbError(kDatabaseError, message),
          code_(error.nativeErrorCode().toInt() & 0xff),
          engineText_(error.databaseText().trimmed()),
          error_(error),
          files_(std::move(files)) {}

    // Whether the engine refused the file itself: damaged, not a database, or not to be opened, read or
    // written.
    bool refusesTheFile() const {
        for (const int code :
             {SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_CANTOPEN, SQLITE_READONLY, SQLITE_PERM, SQLITE_IOERR}) {
            if (code_ == code) {
                return true;
            }
        }
        return false;
    }
    const QString& engineText() const { return engineText_.isEmpty() ? description() : engineText_; }
    // The text for the user as the labels read now.
    QString describedNow() const { return failureText(error_, files_); }

private:
    int code_;
    QString engineText_;
    QSqlError error_;
    FilesOfAnError files_;
};

[[noreturn]] void fail(const QSqlError& error, sqlite3* handle) {
    const FilesOfAnError files = filesOf(handle);
    throw EngineError(failureText(error, files), error, files);
}

QString uriOf(const QString& file, const char* mode) {
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=") + QLatin1String(mode);
}

// readOnly: the file is never written through this connection, while databases attached to it may be.
QSqlDatabase openFile(const QString& connectionName, const QString& file, bool readOnly) {
    if (!QFileInfo(file).isFile()) {
        throw VbError(kFileNotFound,
                      QStringLiteral("Could not find file '%1'.").arg(QDir::toNativeSeparators(file)));
    }
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase old = QSqlDatabase::database(connectionName, false);
        release(old);
    }
    installWriteGuard();
    QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    connection.setDatabaseName(readOnly ? uriOf(file, "ro") : file);
    connection.setConnectOptions(
        QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(kBusyTimeoutMs));
    if (!connection.open()) {
        const QSqlError error = connection.lastError();
        throw EngineError(
            failureText(error, {}) + QStringLiteral(" (") + QDir::toNativeSeparators(file) + QLatin1Char(')'),
            error);
    }
    // The engine opens a clinic file it may not write for reading only, and every start writes it. Refused
    // before the first read, which would leave a log and its index beside it with the file's mode.
    if (sqlite3* h = handleOf(connection); !readOnly && h && sqlite3_db_readonly(h, "main") == 1) {
        release(connection);
        throw VbError(kUnrecognizedFormat, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)));
    }
    registerTextFunctions(connection);
    // An unreadable or foreign file opens lazily; reading the schema shows the engine's complaint now.
    try {
        exec(connection, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (...) {
        if (sqlite3* h = handleOf(connection); h && !readOnly && indexOfAPreviousFile(file)) {
            sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            release(connection);
        }
        throw;
    }
    return connection;
}

// Files with patients' data are the owner's alone. The mode is set again after creating, as the umask may
// have taken bits the owner needs; the engine gives a database's -wal, -shm and -journal files the mode of
// the database file.
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFile::ExeOwner;
constexpr QFile::Permissions kGroupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// A new, empty file that only its owner may read and write; false with the reason when it cannot be made
// (one that exists already is never opened).
bool createPrivateFile(const QString& file, QString& reason) {
    QFile create(file);
    if (!create.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile) ||
        !create.setPermissions(kOwnerOnlyFile)) {
        reason = create.errorString();
        return false;
    }
    return true;
}

// Turning a rollback-journal file to WAL needs the file to itself. While another start upgrades it, the
// engine answers "busy" at once instead of calling the busy handler (waiting there could deadlock), so
// the switch is tried again until the busy time-out.
void switchToWal(const QSqlDatabase& connection) {
    const QString sql = QStringLiteral("PRAGMA journal_mode=WAL");
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery query(connection);
        if (query.exec(sql)) {
            return;
        }
        const int code = query.lastError().nativeErrorCode().toInt();
        if ((code & 0xff) != SQLITE_BUSY && (code & 0xff) != SQLITE_LOCKED) {
            fail(query.lastError(), handleOf(connection));
        }
        if (waited.elapsed() >= kBusyTimeoutMs) {
            fail(query.lastError(), handleOf(connection));
        }
        query.finish();
        QThread::msleep(20);
    }
}

QSqlDatabase openClinicConnection(const QString& connectionName, const QString& file, bool isNew,
                                  ClinicCheck check) {
    checkLocalFileSystem(file);
    QSqlDatabase connection = openFile(connectionName, file, false);
    try {
        // Until the switch to the write-ahead log the connection has only read, so a file that is no
        // clinic database is left exactly as it was, in its own journal mode with nothing beside it.
        if (!isNew) {
            checkClinicFile(connection, file);
            if (check == ClinicCheck::EveryPage) {
                checkStructure(connection, file);
            }
        }
        switchToWal(connection);
        exec(connection, QStringLiteral("PRAGMA synchronous=FULL"));
        noteWalFiles(connection);
        noteFileId(connection);
        if (sqlite3* h = handleOf(connection)) {
            sqlite3_wal_hook(h, checkpointAnOpenedLog, connection.driver());
            sqlite3_commit_hook(h, refuseCommitsToAReplacedFile, connection.driver());
            sqlite3_trace_v2(h, SQLITE_TRACE_CLOSE, foldOnlyAnOpenedLog, connection.driver());
        }
    } catch (...) {
        if (sqlite3* h = handleOf(connection); h && !isNew && indexOfAPreviousFile(file)) {
            sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        release(connection);
        throw;
    }
    return connection;
}

// A file the engine refuses is told by its own number, with the engine's words.
QSqlDatabase openClinicFile(const QString& connectionName, const QString& file, bool isNew,
                            ClinicCheck check = ClinicCheck::Schema) {
    // The file now at the name would share the log index of the program's connections to the one it
    // replaced: the program must start again to work on it.
    if (const QSqlDatabase replaced = replacedUnderTheProgram(file); replaced.isValid()) {
        stopWritesToTheFileOf(replaced);
        refuseLostWrites(replaced);
    }
    if (writesStoppedToTheFile(file)) {
        refuseLostWrites();
    }
    // Before the engine opens the index at the name and reads through it: an index of the file that was
    // there before would give this one that file's size and pages.
    if (!isNew) {
        refuseAnIndexOfAPreviousFile(file);
    }
    try {
        return openClinicConnection(connectionName, file, isNew, check);
    } catch (const EngineError& e) {
        if (!e.refusesTheFile()) {
            throw;
        }
        // Read through an index of the file that was at the name before, the file looks damaged.
        if (!isNew) {
            refuseAnIndexOfAPreviousFile(file);
        }
        throw VbError(kUnrecognizedFormat, e.engineText());
    }
}

// The columns of a table as name and declared type, in order.
QStringList columnsOf(const QSqlDatabase& connection, const QString& schema, const QString& table) {
    QSqlQuery query(connection);
    QStringList columns;
    if (query.exec(QStringLiteral("PRAGMA %1.table_info(\"%2\")").arg(schema, table))) {
        while (query.next()) {
            columns << query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString().toUpper();
        }
    }
    return columns;
}

// A scratch table that an earlier version made with other columns holds nothing worth keeping: it is
// dropped, so that the definitions make it again. The definitions are first made in memory to compare.
void dropStaleScratchTables(const QSqlDatabase& connection, const QString& definitions) {
    exec(connection, QStringLiteral("ATTACH DATABASE ':memory:' AS scratchdef"));
    QString inMemory = definitions;
    inMemory.replace(QRegularExpression(QStringLiteral("\\bscratch\\.")), QStringLiteral("scratchdef."));
    try {
        execScript(connection, inMemory);
        QStringList tables;
        QSqlQuery names = select(
            connection, QStringLiteral("SELECT name FROM scratchdef.sqlite_master WHERE type = 'table'"));
        while (names.next()) {
            tables << names.value(0).toString();
        }
        names.finish();
        for (const QString& table : tables) {
            const QStringList existing = columnsOf(connection, QStringLiteral("scratch"), table);
            if (!existing.isEmpty() &&
                existing != columnsOf(connection, QStringLiteral("scratchdef"), table)) {
                exec(connection, QStringLiteral("DROP TABLE scratch.\"%1\"").arg(table));
            }
        }
    } catch (...) {
        QSqlQuery(connection).exec(QStringLiteral("DETACH DATABASE scratchdef"));
        throw;
    }
    exec(connection, QStringLiteral("DETACH DATABASE scratchdef"));
}

}  // namespace

void ensurePrivateFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        return;
    }
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (QDir().mkdir(folder, kOwnerOnlyFolder)) {
        QFile::setPermissions(folder, kOwnerOnlyFolder);
    }
}

QString checkCommand(const QString& file) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:@%=,-]+$"));
    QString word = file;
    if (!plain.match(file).hasMatch()) {
        word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        word = QLatin1Char('\'') + word + QLatin1Char('\'');
    }
    return QStringLiteral("sqlite3 %1 'PRAGMA integrity_check'").arg(word);
}

QString describeFailure(const QSqlDriver* driver, const QSqlError& error) {
    return failureText(error, filesOf(handleOf(driver)));
}

QString describeAgain(const VbError& error) {
    const auto* engine = dynamic_cast<const EngineError*>(&error);
    return engine ? engine->describedNow() : error.description();
}

QString clinicConnectionString(const QString& file) {
    return QStringLiteral("Driver=QSQLITE;Data Source=") + file +
           QStringLiteral(";Persist Security Info=False");
}

QString configConnectionString(const QString& file, const QString& password, const QString& scratchFile) {
    return QStringLiteral("Driver=QSQLITE;Data Source=") + file + QStringLiteral(";Database Password=") +
           password + QStringLiteral(";Scratch=") + scratchFile;
}

QString connectionStringValue(const QString& connectionString, const QString& key) {
    for (const QString& part : connectionString.split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            return part.mid(eq + 1);
        }
    }
    return {};
}

QSqlDatabase openClinic(const QString& connectionName, const QString& file, ClinicCheck check) {
    return openClinicFile(connectionName, file, false, check);
}

QSqlDatabase createClinic(const QString& connectionName, const QString& file) {
    if (QFileInfo::exists(file)) {
        throw VbError(kDatabaseError, QStringLiteral("The file %1 exists already.").arg(file));
    }
    QString reason;
    if (!createPrivateFile(file, reason)) {
        throw VbError(kDatabaseError, QStringLiteral("Cannot create %1: %2").arg(file, reason));
    }
    try {
        return openClinicFile(connectionName, file, true);
    } catch (...) {
        QFile::remove(file);
        throw;
    }
}

QSqlDatabase openForReading(const QString& connectionName, const QString& file) {
    return openFile(connectionName, file, true);
}

QSqlDatabase openConfig(const QString& connectionName, const QString& file, const QString& scratchFile) {
    QSqlDatabase connection = openFile(connectionName, file, true);
    // The scratch tables hold patients' data for reports: the file is the user's alone, even one left
    // readable by an earlier run.
    const QString scratch = QFileInfo(scratchFile).absoluteFilePath();
    ensurePrivateFolder(QFileInfo(scratch).absolutePath());
    QString reason;
    if (!QFileInfo::exists(scratch) && !createPrivateFile(scratch, reason) && !QFileInfo::exists(scratch)) {
        throw VbError(kDatabaseError, QStringLiteral("Cannot create %1: %2").arg(scratch, reason));
    }
    if (QFile::permissions(scratch) & kGroupOrOthers) {
        QFile::setPermissions(scratch, kOwnerOnlyFile);
    }
    exec(connection, QStringLiteral("ATTACH DATABASE ? AS scratch"), {uriOf(scratch, "rw")});
    QFile ddl(QStringLiteral(":/config/scratch.sql"));
    if (!ddl.open(QIODevice::ReadOnly)) {
        throw VbError(kDatabaseError, QStringLiteral("The scratch table definitions are missing."));
    }
    const QString definitions = QString::fromUtf8(ddl.readAll());
    dropStaleScratchTables(connection, definitions);
    execScript(connection, definitions);
    return connection;
}

QSqlDatabase openFromConnectionString(const QString& connectionString, const QString& connectionName) {
    const QString name =
        connectionName.isEmpty() ? QStringLiteral("bound:") + connectionString : connectionName;
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase existing = QSqlDatabase::database(name, false);
        if (existing.isOpen()) {
            return existing;
        }
    }
    const QString file = connectionStringValue(connectionString, QStringLiteral("Data Source"));
    const QString scratch = connectionStringValue(connectionString, QStringLiteral("Scratch"));
    return scratch.isEmpty() ? openClinic(name, file) : openConfig(name, file, scratch);
}

namespace {

// More rows than one save or delete writes; a reader that falls this far behind reads the table again.
constexpr size_t kKeptRowWrites = 4096;
constexpr char kRowWriteLog[] = "veltrix.rowWrites";

// The keys written through one opening of a connection, per noted table; owned by the connection's driver.
class RowWriteLog : public QObject {
public:
    explicit RowWriteLog(QObject* driver) : QObject(driver) { setObjectName(QLatin1String(kRowWriteLog)); }

    struct Table {
        QByteArray name;
        // Keys before keys.front() that are no longer kept.
        quint64 dropped = 0;
        std::vector<qint64> keys;
        quint64 count() const { return dropped + keys.size(); }
    };
    quint64 serial = 0;
    std::vector<Table> tables;

    Table* table(const QString& name) {
        for (Table& t : tables) {
            if (QString::fromUtf8(t.name).compare(name, Qt::CaseInsensitive) == 0) {
                return &t;
            }
        }
        return nullptr;
    }

    static void written(void* self, int, const char* schema, const char* table, sqlite3_int64 rowid) {
        if (qstrcmp(schema, "main") != 0) {
            return;
        }
        for (Table& t : static_cast<RowWriteLog*>(self)->tables) {
            if (qstricmp(t.name.constData(), table) == 0) {
                t.keys.push_back(rowid);
                if (t.keys.size() > 2 * kKeptRowWrites) {
                    const size_t gone = t.keys.size() - kKeptRowWrites;
                    t.keys.erase(t.keys.begin(), t.keys.begin() + qsizetype(gone));
                    t.dropped += gone;
                }
            }
        }
    }
};

// The connection's log, made and hooked to the engine when missing. A log whose hook the engine no longer
// calls (the connection was closed and opened again) starts over under a new serial.
RowWriteLog* rowWriteLog(const QSqlDatabase& connection, bool make) {
    sqlite3* h = handleOf(connection);
    if (!h) {
        return nullptr;
    }
    RowWriteLog* log = nullptr;
    for (QObject* child : connection.driver()->children()) {
        if (child->objectName() == QLatin1String(kRowWriteLog)) {
            log = dynamic_cast<RowWriteLog*>(child);
        }
    }
    if (!log && !make) {
        return nullptr;
    }
    if (!log) {
        log = new RowWriteLog(connection.driver());
    }
    // Setting the hook again gives back the one set before: ours only if it has noted every write since.
    if (sqlite3_update_hook(h, &RowWriteLog::written, log) != log) {
        static quint64 serials = 0;
        log->serial = ++serials;
        log->tables.clear();
    }
    return log;
}

// Whether the key column is the table's row id, which the engine names for each written row.
bool keyIsRowId(const QSqlDatabase& connection, const QString& table, const QString& key) {
    QSqlQuery list(connection);
    if (!list.prepare(QStringLiteral("SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ? "
                                     "COLLATE NOCASE"))) {
        return false;
    }
    list.addBindValue(table);
    if (!list.exec() || !list.next() || list.value(0).toInt() != 0) {
        return false;
    }
    list.finish();
    QSqlQuery columns =
        select(connection, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), {table});
    int keys = 0;
    bool integerKey = false;
    while (columns.next()) {
        if (columns.value(2).toInt() > 0) {
            ++keys;
            integerKey =
                columns.value(0).toString().compare(key, Qt::CaseInsensitive) == 0 &&
                columns.value(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        }
    }
    return keys == 1 && integerKey;
}

}  // namespace

RowWritesMark markRowWrites(const QSqlDatabase& connection, const QString& table, const QString& key) {
    RowWriteLog* log = rowWriteLog(connection, true);
    if (!log) {
        return {};
    }
    RowWriteLog::Table* noted = log->table(table);
    if (!noted) {
        if (!keyIsRowId(connection, table, key)) {
            return {};
        }
        log->tables.push_back({table.toUtf8(), 0, {}});
        noted = &log->tables.back();
    }
    return {log->serial, noted->count()};
}

bool rowsWrittenSince(const QSqlDatabase& connection, const QString& table, const RowWritesMark& since,
                      std::vector<qint64>& keys, RowWritesMark& now) {
    keys.clear();
    RowWriteLog* log = since.log == 0 ? nullptr : rowWriteLog(connection, false);
    RowWriteLog::Table* noted = log && log->serial == since.log ? log->table(table) : nullptr;
    if (!noted || since.count < noted->dropped || since.count > noted->count()) {
        return false;
    }
    keys.assign(noted->keys.begin() + qsizetype(since.count - noted->dropped), noted->keys.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    now = {log->serial, noted->count()};
    return true;
}

namespace {

// A name of the program's own that a statement is built with.
QString plainName(const QString& name) {
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
    if (!plain) {
        throw VbError(kDatabaseError, QStringLiteral("Invalid name %1.").arg(name));
    }
    return name;
}

QString fileRowWrites(const QString& table) {
    return plainName(table + QStringLiteral("Written"));
}

// The first value of the statement's only row; nullopt when it cannot run (a file that keeps no log).
std::optional<QVariant> firstValue(const QSqlDatabase& connection, const QString& sql) {
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    if (!q.prepare(sql) || !q.exec() || !q.next()) {
        return std::nullopt;
    }
    return q.value(0);
}

}  // namespace

void keepRowWritesInFile(const QSqlDatabase& connection, const QString& table, const QString& key,
                         const QStringList& columns) {
    const QString log = fileRowWrites(table);
    const QString keyColumn = plainName(checkedColumn(connection, table, key));
    QStringList watched{keyColumn};
    for (const QString& column : columns) {
        watched << plainName(checkedColumn(connection, table, column));
    }
    // A row of its own per key, renumbered at each write: the log never holds more rows than keys were
    // written. No statement names a conflict rule, which a writer's own INSERT OR IGNORE would override.
    const auto note = [&](const char* row) {
        return QStringLiteral("DELETE FROM %1 WHERE %2 = %3.%2; INSERT INTO %1 (%2) VALUES (%3.%2);")
            .arg(log, keyColumn, QLatin1String(row));
    };
    exec(connection, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (written_id INTEGER PRIMARY KEY "
                                    "AUTOINCREMENT, %2 INTEGER NOT NULL UNIQUE)")
                         .arg(log, keyColumn));
    exec(connection, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_insert AFTER INSERT ON %2 BEGIN %3 END")
                         .arg(log, plainName(table), note("NEW")));
    exec(connection,
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_update AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
             .arg(log, watched.join(QStringLiteral(", ")), plainName(table), note("OLD"), note("NEW")));
    exec(connection, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_delete AFTER DELETE ON %2 BEGIN %3 END")
                         .arg(log, plainName(table), note("OLD")));
}

qint64 fileRowWritesMark(const QSqlDatabase& connection, const QString& table) {
    const std::optional<QVariant> last = firstValue(
        connection, QStringLiteral("SELECT coalesce(max(written_id), 0) FROM %1").arg(fileRowWrites(table)));
    return last ? last->toLongLong() : -1;
}

bool fileRowsWrittenSince(const QSqlDatabase& connection, const QString& table, const QString& key,
                          qint64 since, size_t most, std::vector<qint64>& keys, qint64& now) {
    keys.clear();
    if (since < 0) {
        return false;
    }
    const qint64 last = fileRowWritesMark(connection, table);
    if (last < since) {
        return false;
    }
    if (last > since) {
        QSqlQuery q(connection);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT %2 FROM %1 WHERE written_id > ? AND written_id <= ?")
                           .arg(fileRowWrites(table), plainName(key)))) {
            return false;
        }
        q.addBindValue(since);
        q.addBindValue(last);
        if (!q.exec()) {
            return false;
        }
        while (q.next()) {
            if (keys.size() >= most) {
                return false;
            }
            keys.push_back(q.value(0).toLongLong());
        }
        std::sort(keys.begin(), keys.end());
    }
    now = last;
    return true;
}

qint64 dataVersionNow(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    if (!h || sqlite3_txn_state(h, nullptr) != SQLITE_TXN_NONE) {
        return -1;
    }
    QSqlQuery version = select(connection, QStringLiteral("PRAGMA data_version"));
    return version.next() ? version.value(0).toLongLong() : -1;
}

void release(QSqlDatabase& connection) {
    tellIfReplaced(connection);
    const QString name = connection.connectionName();
    if (connection.isOpen()) {
        connection.close();
    }
    connection = QSqlDatabase();
    if (!name.isEmpty() && QSqlDatabase::contains(name)) {
        QSqlDatabase::removeDatabase(name);
    }
}

void registerTextFunctions(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    if (!h) {
        throw VbError(kDatabaseError, QStringLiteral("The database connection is not open."));
    }
    registerTextFunctions(h);
}

void readApart(const QString& file, const QString& sql,
               const std::function<void(const QVariantList& row)>& row) {
    sqlite3* h = nullptr;
    const auto closing = qScopeGuard([&h] { sqlite3_close_v2(h); });
    const auto failure = [&h](const char* what) {
        return VbError(kDatabaseError, QString::fromUtf8(h ? sqlite3_errmsg(h) : what));
    };
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        throw failure("cannot open the database");
    }
    sqlite3_busy_timeout(h, kBusyTimeoutMs);
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        throw failure("cannot prepare the statement");
    }
    const auto finishing = qScopeGuard([statement] { sqlite3_finalize(statement); });
    const int columns = sqlite3_column_count(statement);
    QVariantList values;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        values.clear();
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL:
                    values.append(QVariant());
                    break;
                case SQLITE_INTEGER:
                    values.append(qlonglong(sqlite3_column_int64(statement, c)));
                    break;
                default: {
                    // UTF-16 from the engine, as the program's own connections read text.
                    const auto* chars = static_cast<const QChar*>(sqlite3_column_text16(statement, c));
                    values.append(QString(chars, sqlite3_column_bytes16(statement, c) / 2));
                    break;
                }
            }
        }
        row(values);
    }
    if (rc != SQLITE_DONE) {
        throw failure("cannot read the rows");
    }
}

void execScript(const QSqlDatabase& connection, const QString& script) {
    sqlite3* h = handleOf(connection);
    if (!h) {
        throw VbError(kDatabaseError, QStringLiteral("The database connection is not open."));
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(h, script.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "script failed");
        sqlite3_free(error);
        if (((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_AUTH ||
             rc == SQLITE_CONSTRAINT_COMMITHOOK) &&
            writesStopped(connection)) {
            refuseLostWrites(connection);
        }
        if (((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_IOERR) &&
            (writesStopped(connection) || !writesReachTheFile(connection))) {
            refuseLostWrites(connection);
        }
        fail(QSqlError(QString(), message, QSqlError::StatementError, QString::number(rc)), h);
    }
}

namespace {

// A write refused because the connection stopped writing says why, not the engine's "read-only".
[[noreturn]] void failOn(const QSqlDatabase& connection, const QSqlError& error) {
    const int extended = error.nativeErrorCode().toInt();
    const int code = extended & 0xff;
    // The commit hook undoes a commit to a file found written over in place.
    if ((code == SQLITE_READONLY || code == SQLITE_AUTH || extended == SQLITE_CONSTRAINT_COMMITHOOK) &&
        writesStopped(connection)) {
        refuseLostWrites(connection);
    }
    // Pages read from a file written over under the engine's cache look damaged: what the user must hear
    // is that the file was replaced.
    if ((code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_IOERR) &&
        (writesStopped(connection) || !writesReachTheFile(connection))) {
        refuseLostWrites(connection);
    }
    fail(error, handleOf(connection));
}

QSqlQuery run(const QSqlDatabase& connection, const QString& sql, const QVariantList& values,
              bool forwardOnly) {
    QSqlQuery query(connection);
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(sql)) {
        failOn(connection, query.lastError());
    }
    for (const QVariant& v : values) {
        query.addBindValue(v);
    }
    if (!query.exec()) {
        failOn(connection, query.lastError());
    }
    return query;
}

}  // namespace

QSqlQuery exec(const QSqlDatabase& connection, const QString& sql, const QVariantList& values) {
    return run(connection, sql, values, false);
}

QSqlQuery select(const QSqlDatabase& connection, const QString& sql, const QVariantList& values) {
    return run(connection, sql, values, true);
}

bool hasColumn(const QSqlDatabase& connection, const QString& table, const QString& column) {
    QSqlQuery q = select(connection, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next()) {
        if (q.value(0).toString().compare(column, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString checkedColumn(const QSqlDatabase& connection, const QString& table, const QString& column) {
    if (!hasColumn(connection, table, column)) {
        throw VbError(kDatabaseError, QStringLiteral("The table %1 has no column %2.").arg(table, column));
    }
    return column;
}

QString text(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

}  // namespace db
