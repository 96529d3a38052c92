#pragma once

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

// A copy of the built configuration database in gConnCfg and a new, small clinic database in gConn
// (tblUserTypes, tblExaminations and tblAuxDistances, no rows; or the shipped schema), with their files and
// connection strings in the globals and Italian as the language. Every connection opened during the test is
// released afterwards.
class DatabaseTest : public ::testing::Test {
public:
    // Runs a statement on the clinic or the configuration database, its values bound in order. The
    // configuration copy is changed through a writable connection of the test's own.
    static QSqlQuery clinicSql(const QString& sql, const QVariantList& values = {});
    static QSqlQuery configSql(const QString& sql, const QVariantList& values = {});

protected:
    void SetUp() override;
    // True: the clinic database is a new one from the shipped schema, not yet upgraded.
    virtual bool shippedClinicSchema() const { return false; }
    void TearDown() override;

    QString file(const QString& name) const;
    QString clinicFile() const { return file(QStringLiteral("VELTRIX.db")); }
    QString configFile() const { return file(QStringLiteral("VELTRIXCFG.db")); }
    QString scratchFile() const { return file(QStringLiteral("scratch.db")); }

private:
    QTemporaryDir dir_;
    QStringList connectionsBefore_;
};
