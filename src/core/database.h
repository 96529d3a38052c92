#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <string>
#include <vector>

class QSqlDriver;
class VbError;

// The two SQLite databases: opening them with the program's text rules, their connection strings, and
// running statements whose failures become VbErrors with the engine's message.
namespace db {

// The engine's error: VbError with this number and the engine's text.
constexpr int kDatabaseError = 3146;
constexpr int kFileNotFound = 3024;
constexpr int kUnrecognizedFormat = 3343;

QString clinicConnectionString(const QString& file);
// The password is a setting of the installation; SQLite files carry none, so the engine ignores it.
QString configConnectionString(const QString& file, const QString& password, const QString& scratchFile);
// One "key=value" part of a connection string; empty when absent.
QString connectionStringValue(const QString& connectionString, const QString& key);

// Opens an existing clinic file in WAL mode with full synchronisation. A missing file is an error, never a
// new empty database. A file that is empty (it stays so), damaged, no database, or that cannot be read or
// written is refused with kUnrecognizedFormat and the engine's words.
// EveryPage also reads every page of the file's tables and indexes, so that a damaged one is refused
// before anything is written; it takes time that grows with the file, so only the clinic connection's
// opening asks for it.
enum class ClinicCheck { Schema, EveryPage };
QSqlDatabase openClinic(const QString& connectionName, const QString& file,
                        ClinicCheck check = ClinicCheck::Schema);
// Creates the clinic file, readable and writable by its owner only, and opens it as a new, empty
// database; refused when the file exists.
QSqlDatabase createClinic(const QString& connectionName, const QString& file);
// Opens the configuration file for reading only and attaches the writable scratch database, creating
// the scratch tables when missing. The scratch file is its owner's alone, in a folder made owner-only
// when it is created.
QSqlDatabase openConfig(const QString& connectionName, const QString& file, const QString& scratchFile);
// Opens a database file for reading only, with nothing attached: the labels for a start that cannot go on.
QSqlDatabase openForReading(const QString& connectionName, const QString& file);
// A missing folder is made owner-only, with its parents; one that exists is left as it is, as it may be
// shared.
void ensurePrivateFolder(const QString& folder);
// A connection of its own for a data-bound list or a report, opened once per connection string, or once
// per name when a name is given (for users that must not share a connection).
QSqlDatabase openFromConnectionString(const QString& connectionString, const QString& connectionName = {});
// Whether what the connection commits still reaches the file it opened. Not so once the clinic file, or
// the write-ahead log and shared memory that were there when the connection opened, have been removed or
// replaced: another program that takes itself for the file's last user does that, and commits then land in
// a file nobody reads again. True for a connection whose files were not noted when it opened.
// Once false it stays false, for every connection of the program to that file: each then writes nothing
// more (a write fails as refuseLostWrites says) and closes without folding its log into the file, so what
// the user was told is not saved stays unsaved and the file stays sound.
bool writesReachTheFile(const QSqlDatabase& connection);
// Throws the error of a write that cannot reach the clinic file, in the user's language.
[[noreturn]] void refuseLostWrites();
// The same for a write through the connection. The first time the program refuses one because the clinic
// file itself was replaced or removed, the error says so, names the file and asks for a restart.
[[noreturn]] void refuseLostWrites(const QSqlDatabase& connection);
// Tells the user, once for the program, that the connection's clinic file was replaced or removed while
// the program had it open and that the program must start again; nothing when it was not, or was told.
void tellIfReplaced(const QSqlDatabase& connection);
// Folds what the clinic file's write-ahead log holds into the file and cuts the log to nothing, as every
// commit through a clinic connection does: a file put in the clinic file's place between two saves then
// meets no log of the old one. Never waits: false when a reader still needs the log (another
// workstation's, a report's, the names read for the search); the fold is then tried again shortly while
// events run, and the next commit or close does it too. False too once the connection's files were
// removed or replaced.
bool foldLog(const QSqlDatabase& connection);
// While it lives, commits through the clinic connection leave what they write in the log (as the engine
// does until the log grows long); at its end the log is folded and cut. For a run of many commits, such
// as the start's upgrade, that needs one fold rather than one each.
class LogFoldedAtTheEnd {
public:
    explicit LogFoldedAtTheEnd(const QSqlDatabase& connection);
    ~LogFoldedAtTheEnd();
    LogFoldedAtTheEnd(const LogFoldedAtTheEnd&) = delete;
    LogFoldedAtTheEnd& operator=(const LogFoldedAtTheEnd&) = delete;

private:
    QSqlDatabase connection_;
};
// Where one connection's writes of a table's rows stand: a count that each insert, change or delete of a
// row through the connection raises. A reader that keeps a copy of the table reads again only the rows
// written since its last mark.
struct RowWritesMark {
    // Which noting the count belongs to; 0 for none.
    quint64 log = 0;
    quint64 count = 0;
};
// Starts noting the rows of the table that the connection writes (once per opening of the connection) and
// gives the mark now; an empty mark when the rows cannot be told by key, as the key column is not the
// table's row id.
RowWritesMark markRowWrites(const QSqlDatabase& connection, const QString& table, const QString& key);
// The keys of the table's rows written through the connection since the mark (committed or not, each
// once), and the mark now. False when they are not all known: the mark is empty or of another opening, or
// more rows were written since than are kept.
bool rowsWrittenSince(const QSqlDatabase& connection, const QString& table, const RowWritesMark& since,
                      std::vector<qint64>& keys, RowWritesMark& now);
// Has the file itself keep the keys of the table's rows that any connection of any program inserts, deletes,
// or changes the key or one of the columns of: a table of the file, table + "Written", that triggers of the
// file fill, each key once under a number that grows with every write (written_id). Other programs that
// write the table need know nothing of it. Nothing is made when it is there already.
void keepRowWritesInFile(const QSqlDatabase& connection, const QString& table, const QString& key,
                         const QStringList& columns);
// How far the file's keys written stand, for fileRowsWrittenSince; -1 when the file keeps none for the table.
qint64 fileRowWritesMark(const QSqlDatabase& connection, const QString& table);
// The keys written since the mark (each once, in order) and the mark now, as the connection reads the file
// in its current transaction. False when they are not known: no mark, the file keeps none, or its count
// stands before the mark (a file put in the other's place); also when more than `most` were written.
bool fileRowsWrittenSince(const QSqlDatabase& connection, const QString& table, const QString& key,
                          qint64 since, size_t most, std::vector<qint64>& keys, qint64& now);
// The connection's data version, read in a transaction of its own: it changes with every commit of any
// other connection up to now. -1 while the connection is inside a transaction (an unfinished statement
// keeps one open), as it would then tell only of commits before the transaction began.
qint64 dataVersionNow(const QSqlDatabase& connection);
// How many times the program has seen another program change the schema of a clinic file it has open (a
// VACUUM, an index made or dropped, a backup restored through the engine), looking at the connection's file
// now: the rows a reader keeps may all be others, and the marks of rows written tell nothing of them.
quint64 schemaChangedElsewhere(const QSqlDatabase& connection);
// Closes and forgets the connection; the handle becomes invalid. A clinic connection, however it is closed,
// folds its write-ahead log into the file only while the names still lead to the files it opened; when
// the clinic file was replaced, a log and index that are still its own are folded into the file it opened
// and removed. Before closing, tells the user once that the clinic file was replaced (tellIfReplaced).
void release(QSqlDatabase& connection);

// UCASE and UPPER that know every letter, LIKE that ignores the case of every letter, the collation
// UNOCASE, and ORDERKEY; registered on every connection the program opens.
void registerTextFunctions(const QSqlDatabase& connection);

// The program's text order, which UNOCASE compares by: as the user's language orders words, accented
// letters beside their base letters and told apart only where the letters are equal, letter case aside;
// texts that differ only in letter case are equal. Italian until set.
void setTextOrderLanguage(const QString& languageCode);

// A text's key in the program's text order: compared byte by byte, the keys of two texts are in the order
// UNOCASE gives them, and equal exactly where it finds them equal. ORDERKEY(text) gives the same key as a
// BLOB (Null for Null), so that the engine orders rows exactly as a list kept in memory.
std::string orderKey(const QString& text);
// The same key at the end of the given one.
void appendOrderKey(std::string& key, const QString& text);

// Runs every statement of a script (no values to bind); throws VbError at the first failure.
void execScript(const QSqlDatabase& connection, const QString& script);

// Reads the rows of a statement through a connection of its own that only reads, opened and closed by
// this call in the calling thread and never among the program's connections (whose list the program's own
// thread goes through): for a thread other than the program's. Each row's values come in order (whole
// numbers, texts, Nulls). Throws VbError on failure.
void readApart(const QString& file, const QString& sql,
               const std::function<void(const QVariantList& row)>& row);

// The command that checks the file with the standard tool, as a shell takes it when pasted: the path is
// quoted unless a shell leaves every character of it alone.
QString checkCommand(const QString& file);
// What the user is told of an engine's error on a connection of the driver: a damaged file, a full disk
// or a file that another writer holds is named in the user's language, then come the engine's words; the
// statement never appears.
QString describeFailure(const QSqlDriver* driver, const QSqlError& error);
// The error's text as describeFailure gives it with the labels as they read now (an error met before the
// labels could be read); the error's own text when it is not the engine's.
QString describeAgain(const VbError& error);

// Runs a statement with its values bound in order; throws VbError on failure.
QSqlQuery exec(const QSqlDatabase& connection, const QString& sql, const QVariantList& values = {});
// Runs a statement for its rows, forward only.
QSqlQuery select(const QSqlDatabase& connection, const QString& sql, const QVariantList& values = {});

// True when the table has that column (names compare without regard to case).
bool hasColumn(const QSqlDatabase& connection, const QString& table, const QString& column);
// The column's name when the table has it; otherwise a VbError that names table and column. Identifiers
// built from data pass through here before they reach a statement.
QString checkedColumn(const QSqlDatabase& connection, const QString& table, const QString& column);

// A Null reads as empty text.
QString text(const QVariant& value);

}  // namespace db
