// Prepares a program folder for its first start: when the settings name no clinic database that exists,
// creates one with a single administrator; one that exists without any user, or empty, gets that
// administrator (and an empty one the tables too). The initial password is VELTRIX_ADMIN_PASSWORD or, when
// that is not set, a random one printed here once. It speaks the language of the settings, with the labels
// of the configuration database beside it.
#include <openssl/err.h>
#include <openssl/rand.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "core/capp.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"
#include "core/userlabels.h"
#include "platform/vberror.h"
#include "records/passwords.h"

namespace {

constexpr int32_t kLabelNoClinicFileNamed = 2376;
constexpr int32_t kLabelCreated = 2377;
constexpr int32_t kLabelAdministratorAdded = 2378;
constexpr int32_t kLabelEmptyFileCompleted = 2379;
constexpr int32_t kLabelLeftAlone = 2380;
constexpr int32_t kLabelInitialPassword = 2381;
constexpr int32_t kLabelNotCreated = 2382;
constexpr int32_t kLabelNotCompleted = 2383;
constexpr int32_t kLabelAppearedMeanwhile = 2384;
constexpr int32_t kLabelNotWrittenWhole = 2385;
constexpr int32_t kLabelNoRandomNumbers = 2386;

// The text in the user's language, then, on a line of its own, the engine's or library's words.
QString withTheirWords(const QString& text, const QString& theirs) {
    return theirs.isEmpty() ? text : text + QLatin1Char('\n') + theirs;
}

QString randomPassword() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    constexpr int kLength = 16;
    unsigned char bytes[kLength];
    if (RAND_bytes(bytes, kLength) != 1) {
        char reason[256] = "";
        ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
        throw VbError(VbError::InvalidProcedureCall,
                      withTheirWords(labelForUser(kLabelNoRandomNumbers,
                                                  QStringLiteral("The system gave no random numbers for "
                                                                 "the initial password: set "
                                                                 "VELTRIX_ADMIN_PASSWORD and run the "
                                                                 "set-up again.")),
                                     QString::fromLocal8Bit(reason)));
    }
    QString out;
    for (unsigned char b : bytes) {
        out += QLatin1Char(alphabet[b % (sizeof(alphabet) - 1)]);
    }
    return out;
}

qint64 userCount(const QSqlDatabase& connection) {
    QSqlQuery users = db::select(connection, QStringLiteral("SELECT count(*) FROM tblUsers"));
    return users.next() ? users.value(0).toLongLong() : 0;
}

// Inside the caller's transaction.
void insertAdministrator(const QSqlDatabase& connection, const QString& password) {
    QSqlQuery type = db::select(
        connection,
        QStringLiteral("SELECT usertype_id FROM tblUserTypes WHERE usertypecode = 'A' COLLATE UNOCASE"));
    rec::insertRow(connection, QStringLiteral("tblUsers"),
                   {{QStringLiteral("username"), QStringLiteral("admin")},
                    {QStringLiteral("password"), HashPassword(password)},
                    {QStringLiteral("fullname"), QStringLiteral("Amministratore")},
                    {QStringLiteral("userenabled"), 1},
                    {QStringLiteral("usertype_id"), type.next() ? type.value(0) : QVariant()}});
}

void addAdministrator(const QSqlDatabase& connection, const QString& password) {
    rec::Transaction save(connection);
    insertAdministrator(connection, password);
    save.commit();
}

void removeWithItsCompanions(const QString& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile::remove(file + QLatin1String(suffix));
    }
}

// The file takes the clinic file's name, never replacing one that appeared there meanwhile.
void putInPlace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return;
    }
    int error = errno;
    // File systems without the no-replace rename: a hard link never replaces a name either.
    if (error == EINVAL) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return;
        }
        error = errno;
        // Nor hard links: the name looked at just before the rename is the most such a file system allows.
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
            if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
                error = EEXIST;
            } else if (::rename(source.constData(), target.constData()) == 0) {
                return;
            } else {
                error = errno;
            }
        }
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (error == EEXIST) {
        throw VbError(db::kDatabaseError,
                      withTheirWords(labelForUser(kLabelAppearedMeanwhile,
                                                  QStringLiteral("Another file %1 appeared meanwhile and "
                                                                 "was left as it was: the new clinic "
                                                                 "database was not put in its place."))
                                         .arg(to),
                                     reason));
    }
    throw VbError(db::kDatabaseError, reason);
}

// The new database is made under a name of its own in the same folder and takes its place only once it
// holds the administrator, in the file itself with no log beside it: a set-up that fails halfway (a full
// disk) leaves no clinic file that nobody can sign in to, and the next run starts again.
void createWithAdministrator(const QString& file, const QString& password) {
    const QString partial = file + QStringLiteral(".setup");
    // What a set-up that ended halfway left.
    removeWithItsCompanions(partial);
    try {
        CreateClinicDatabase(partial);
        bool whole = false;
        {
            QSqlDatabase connection = db::openClinic(QStringLiteral("setup"), partial);
            const auto release = qScopeGuard([&] { db::release(connection); });
            addAdministrator(connection, password);
            // Folds the log into the file and removes it, or says why not.
            QSqlQuery mode = db::exec(connection, QStringLiteral("PRAGMA journal_mode=DELETE"));
            whole = mode.next() &&
                    mode.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
        }
        if (!whole || QFileInfo::exists(partial + QStringLiteral("-wal")) ||
            QFileInfo::exists(partial + QStringLiteral("-journal"))) {
            throw VbError(db::kDatabaseError,
                          labelForUser(kLabelNotWrittenWhole,
                                       QStringLiteral("The new clinic database %1 could not be written "
                                                      "whole."))
                              .arg(partial));
        }
        putInPlace(partial, file);
    } catch (...) {
        removeWithItsCompanions(partial);
        throw;
    }
    removeWithItsCompanions(partial);
}

// An empty clinic file, as the sqlite3 tool leaves one that it was pointed at, gets the tables and the
// administrator in place, so it keeps its owner and permissions. All of it is one transaction in a
// rollback journal: a set-up that fails halfway leaves the file empty, as the engine gives an empty file
// back on rollback, and the next run, whose lock first rolls back what a crash left in the journal beside
// it, finds it empty again. False, with nothing written, when the file is not empty once it is locked.
bool completeEmptyFile(const QString& file, const QString& password) {
    QFile schema(QStringLiteral(":/clinic/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        throw VbError(db::kDatabaseError, QStringLiteral("The clinic database definition is missing."));
    }
    const QString name = QStringLiteral("setup-empty");
    bool completed = false;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        const auto remove = qScopeGuard([&] {
            connection.close();
            connection = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        });
        // Read and write, never create: a file removed meanwhile is not made again here.
        connection.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
            QStringLiteral("?mode=rw"));
        connection.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI"));
        if (!connection.open()) {
            throw VbError(db::kDatabaseError, connection.lastError().text());
        }
        db::registerTextFunctions(connection);
        db::exec(connection, QStringLiteral("PRAGMA synchronous=FULL"));
        rec::Transaction all(connection);
        // Under the write lock no other program can fill it now. The engine counts a page already inside
        // the transaction, so the file itself is asked.
        if (QFileInfo(file).size() == 0) {
            db::execScript(connection, QString::fromUtf8(schema.readAll()));
            insertAdministrator(connection, password);
            all.commit();
            completed = true;
        }
    }
    return completed;
}

int run(const QString& programFolder) {
    gApp = std::make_unique<CApp>(programFolder, QStringLiteral("veltrix"));
    gDbCfgFile = gApp->Path() + QStringLiteral("VELTRIXCFG.db");
    CApp& app = *gApp;
    app.setSezione(QStringLiteral("APP"));
    const QString name = app.CaricaStringaIni(QStringLiteral("DB_NAME"), QString());
    const QString folder = app.CaricaStringaIni(QStringLiteral("DB_FULL_PATH"), QString());
    if (name.isEmpty()) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(labelForUser(kLabelNoClinicFileNamed,
                                             QStringLiteral("The settings file %1 names no clinic "
                                                            "database: DB_NAME of section [APP] is "
                                                            "missing."))
                                    .arg(app.FileIni())));
        return 1;
    }
    const QString file = folder.isEmpty() ? app.Path() + name : folder + name;
    const QByteArray given = qgetenv("VELTRIX_ADMIN_PASSWORD");
    const QString password = given.isEmpty() ? randomPassword() : QString::fromUtf8(given);

    if (QFileInfo::exists(file)) {
        // A clinic file without any user, as an earlier set-up may have left it, gets its administrator;
        // one with users is left as it is.
        bool hasUsers = false;
        bool wasEmpty = false;
        try {
            // A journal beside it may be that of a completion cut short, whose rollback leaves it empty.
            wasEmpty =
                (QFileInfo(file).size() == 0 || QFileInfo::exists(file + QStringLiteral("-journal"))) &&
                completeEmptyFile(file, password);
            if (!wasEmpty) {
                QSqlDatabase connection = db::openClinic(QStringLiteral("setup"), file);
                const auto release = qScopeGuard([&] { db::release(connection); });
                hasUsers = userCount(connection) > 0;
                if (!hasUsers) {
                    addAdministrator(connection, password);
                }
            }
        } catch (const VbError& e) {
            throw VbError(e.number(),
                          withTheirWords(labelForUser(kLabelNotCompleted,
                                                      QStringLiteral("The clinic database %1 could not be "
                                                                     "opened or completed, and it was "
                                                                     "left as it was."))
                                             .arg(file),
                                         e.description()));
        }
        if (hasUsers) {
            std::printf("%s\n", qPrintable(labelForUser(kLabelLeftAlone,
                                                        QStringLiteral("The clinic database %1 already "
                                                                       "has its users and was left as it "
                                                                       "was."))
                                               .arg(file)));
            return 0;
        }
        std::printf("%s\n",
                    qPrintable((wasEmpty ? labelForUser(kLabelEmptyFileCompleted,
                                                        QStringLiteral("The clinic database %1 was empty: "
                                                                       "it now has its tables and the "
                                                                       "administrator \"admin\"."))
                                         : labelForUser(kLabelAdministratorAdded,
                                                        QStringLiteral("Added the administrator \"admin\" "
                                                                       "to the clinic database %1, which "
                                                                       "had no user.")))
                                   .arg(file)));
    } else {
        try {
            createWithAdministrator(file, password);
        } catch (const VbError& e) {
            throw VbError(e.number(),
                          withTheirWords(labelForUser(kLabelNotCreated,
                                                      QStringLiteral("The clinic database %1 could not be "
                                                                     "created; nothing was left in its "
                                                                     "place, so the set-up can be run "
                                                                     "again."))
                                             .arg(file),
                                         e.description()));
        }
        std::printf("%s\n", qPrintable(labelForUser(kLabelCreated,
                                                    QStringLiteral("Created the clinic database %1 with "
                                                                   "the administrator \"admin\"."))
                                           .arg(file)));
    }
    if (given.isEmpty()) {
        std::printf("%s\n", qPrintable(labelForUser(kLabelInitialPassword,
                                                    QStringLiteral("Initial password (shown only now): %1"))
                                           .arg(password)));
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString folder = args.size() > 1 ? args.at(1) : QCoreApplication::applicationDirPath();
    try {
        return run(folder);
    } catch (const VbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
}
