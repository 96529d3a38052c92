// Prepares a program folder for its first start: when the settings name no clinic database that exists,
// creates one with a single administrator; one that exists without any user gets that administrator. The
// initial password is VELTRIX_ADMIN_PASSWORD or, when that is not set, a random one printed here once.
#include <openssl/rand.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

#include "core/capp.h"
#include "core/database.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"
#include "platform/vberror.h"
#include "records/passwords.h"

namespace {

QString randomPassword() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    constexpr int kLength = 16;
    unsigned char bytes[kLength];
    if (RAND_bytes(bytes, kLength) != 1) {
        throw VbError(5, QStringLiteral("No random numbers for the initial password."));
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

void addAdministrator(const QSqlDatabase& connection, const QString& password) {
    rec::Transaction save(connection);
    QSqlQuery type = db::select(
        connection,
        QStringLiteral("SELECT usertype_id FROM tblUserTypes WHERE usertypecode = 'A' COLLATE UNOCASE"));
    rec::insertRow(connection, QStringLiteral("tblUsers"),
                   {{QStringLiteral("username"), QStringLiteral("admin")},
                    {QStringLiteral("password"), HashPassword(password)},
                    {QStringLiteral("fullname"), QStringLiteral("Amministratore")},
                    {QStringLiteral("userenabled"), 1},
                    {QStringLiteral("usertype_id"), type.next() ? type.value(0) : QVariant()}});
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
    // File systems without the no-replace rename.
    if (error == EINVAL) {
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            error = EEXIST;
        } else if (::rename(source.constData(), target.constData()) == 0) {
            return;
        } else {
            error = errno;
        }
    }
    throw VbError(db::kDatabaseError,
                  QStringLiteral("Cannot put the new clinic database %1 in place as %2: %3")
                      .arg(from, to, QString::fromLocal8Bit(std::strerror(error))));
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
            throw VbError(
                db::kDatabaseError,
                QStringLiteral("The new clinic database %1 could not be written whole.").arg(partial));
        }
        putInPlace(partial, file);
    } catch (...) {
        removeWithItsCompanions(partial);
        throw;
    }
    removeWithItsCompanions(partial);
}

int run(const QString& programFolder) {
    CApp app(programFolder, QStringLiteral("veltrix"));
    app.setSezione(QStringLiteral("APP"));
    const QString name = app.CaricaStringaIni(QStringLiteral("DB_NAME"), QString());
    const QString folder = app.CaricaStringaIni(QStringLiteral("DB_FULL_PATH"), QString());
    if (name.isEmpty()) {
        std::fprintf(stderr, "%s names no clinic database (DB_NAME).\n", qPrintable(app.FileIni()));
        return 1;
    }
    const QString file = folder.isEmpty() ? app.Path() + name : folder + name;
    const QByteArray given = qgetenv("VELTRIX_ADMIN_PASSWORD");
    const QString password = given.isEmpty() ? randomPassword() : QString::fromUtf8(given);

    if (QFileInfo::exists(file)) {
        // A clinic file without any user, as an earlier set-up may have left it, gets its administrator;
        // one with users is left as it is.
        bool hasUsers = false;
        try {
            QSqlDatabase connection = db::openClinic(QStringLiteral("setup"), file);
            const auto release = qScopeGuard([&] { db::release(connection); });
            hasUsers = userCount(connection) > 0;
            if (!hasUsers) {
                addAdministrator(connection, password);
            }
        } catch (const VbError& e) {
            throw VbError(e.number(), QStringLiteral("Clinic database %1: %2").arg(file, e.description()));
        }
        if (hasUsers) {
            std::printf("Clinic database: %s\n", qPrintable(file));
            return 0;
        }
        std::printf("Added the administrator \"admin\" to the clinic database %s, which had no user.\n",
                    qPrintable(file));
    } else {
        createWithAdministrator(file, password);
        std::printf("Created the clinic database %s with the administrator \"admin\".\n", qPrintable(file));
    }
    if (given.isEmpty()) {
        std::printf("Initial password (shown only now): %s\n", qPrintable(password));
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
