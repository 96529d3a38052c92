// Prepares a program folder for its first start: when the settings name no clinic database that exists,
// creates one with a single administrator. The initial password is VELTRIX_ADMIN_PASSWORD or, when that is
// not set, a random one printed here once.
#include <openssl/rand.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <cstdio>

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
    if (QFileInfo::exists(file)) {
        std::printf("Clinic database: %s\n", qPrintable(file));
        return 0;
    }

    const QByteArray given = qgetenv("VELTRIX_ADMIN_PASSWORD");
    const QString password = given.isEmpty() ? randomPassword() : QString::fromUtf8(given);
    CreateClinicDatabase(file);
    QSqlDatabase connection = db::openClinic(QStringLiteral("setup"), file);
    {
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
    db::release(connection);
    std::printf("Created the clinic database %s with the administrator \"admin\".\n", qPrintable(file));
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
