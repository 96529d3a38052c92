/*
 * Gives each database test its own pair of SQLite files in a temporary folder and points the
 * program's globals at them. SetUp copies the built configuration file, creates the clinic file,
 * then fills the paths, connection strings and connections that the code under test reads. The two
 * SQL helpers work through those same globals, so they are usable only between SetUp and TearDown.
 * TearDown finds leftover connections by comparing the connection names with those noted at the
 * start.
 */
#include "support/databasefixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <stdexcept>

#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "platform/formregistry.h"

namespace {

// An ASSERT here returns from this function only, so the caller has to look for the failure
// itself.
void createClinicDatabase(const QString& file) {
    const QString name = QStringLiteral("fixture:create-clinic");
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(file);
        ASSERT_TRUE(connection.open());
        db::exec(connection,
                 QStringLiteral("CREATE TABLE tblUserTypes (usertype_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "usertypecode TEXT)"));
        // The table that makes a file a clinic database.
        db::exec(connection,
                 QStringLiteral("CREATE TABLE tblExaminations (examination_id INTEGER PRIMARY KEY "
                                "AUTOINCREMENT, patient_id INTEGER)"));
        db::exec(connection,
                 QStringLiteral("CREATE TABLE tblAuxDistances (auxdist_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "auxdistname TEXT, auxdistvisus REAL, enabled INTEGER NOT NULL DEFAULT 1)"));
        connection.close();
    }
    // Qt wants no handle on a connection when it is removed; the block above ends the life of the
    // local one first.
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

void DatabaseTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    connectionsBefore_ = QSqlDatabase::connectionNames();

    const QString built = QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db");
    ASSERT_TRUE(QFile::copy(built, configFile())) << "missing " << built.toStdString();
    // QFile::copy carries the permissions over, so a read-only built file would give a copy that
    // configSql cannot write to.
    QFile(configFile()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (shippedClinicSchema()) {
        // This one, with a capital C, comes from the program and uses the shipped schema; the
        // other is the small one above.
        CreateClinicDatabase(clinicFile());
    } else {
        createClinicDatabase(clinicFile());
    }
    // Stops before the globals are set when creating the clinic file failed inside the helper.
    if (HasFatalFailure()) {
        return;
    }

    gDbCfgFile = configFile();
    gConnStringCfg = db::configConnectionString(configFile(), QString(), scratchFile());
    gConnCfg = db::openConfig(QStringLiteral("config"), configFile(), scratchFile());
    gDbFile = clinicFile();
    gConnString = db::clinicConnectionString(clinicFile());
    gConn = db::openClinic(QStringLiteral("clinic"), clinicFile());
    gLangCode = QStringLiteral("IT");
}

void DatabaseTest::TearDown() {
    // What a test registered must not reach the next: each starts with no window and no menu action.
    FormRegistry::unregisterAll();
    frmMDI::clearMenuActions();
    db::release(gConn);
    db::release(gConnCfg);
    // Data-bound controls open connections of their own.
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (!connectionsBefore_.contains(name)) {
            // False keeps the lookup from opening a connection that is closed.
            QSqlDatabase connection = QSqlDatabase::database(name, false);
            db::release(connection);
        }
    }
    gDbFile.clear();
    gConnString.clear();
    gDbCfgFile.clear();
    gConnStringCfg.clear();
    gLangCode.clear();
}

QSqlQuery DatabaseTest::clinicSql(const QString& sql, const QVariantList& values) {
    return db::exec(gConn, sql, values);
}

QSqlQuery DatabaseTest::configSql(const QString& sql, const QVariantList& values) {
    // The program reads the configuration database only; tests change their copy through a connection of
    // their own, whose commits the program's connection sees at its next statement.
    const QString name = QStringLiteral("fixture:config-writer");
    // The writer stays registered under its name, so later calls in the same test reuse it. On the
    // first call the lookup yields an invalid handle, which counts as not open.
    QSqlDatabase writer = QSqlDatabase::database(name, false);
    if (!writer.isOpen()) {
        writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        writer.setDatabaseName(gDbCfgFile);
        if (!writer.open()) {
            throw std::runtime_error("cannot open the configuration copy for writing");
        }
        db::registerTextFunctions(writer);
    }
    return db::exec(writer, sql, values);
}

QString DatabaseTest::file(const QString& name) const {
    return QDir(dir_.path()).filePath(name);
}
