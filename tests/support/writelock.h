#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Another program's save in progress on a database file: a connection of its own holds the file's write
// lock while this lives. The connection that meets the lock stops waiting at once, so its save fails the
// way it does once the busy time-out has passed, without the wait.
class ScopedWriteLock {
public:
    ScopedWriteLock(const QSqlDatabase& waiting, const QString& file) : waiting_(waiting) {
        QSqlQuery timeout(waiting_);
        if (timeout.exec(QStringLiteral("PRAGMA busy_timeout")) && timeout.next()) {
            waitMs_ = timeout.value(0).toInt();
        }
        timeout.finish();
        QSqlQuery(waiting_).exec(QStringLiteral("PRAGMA busy_timeout = 0"));
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
            holder.setDatabaseName(file);
            EXPECT_TRUE(holder.open()) << holder.lastError().text().toStdString();
            QSqlQuery begin(holder);
            locked_ = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
            EXPECT_TRUE(locked_) << begin.lastError().text().toStdString();
        }
    }
    ~ScopedWriteLock() {
        {
            QSqlDatabase holder = QSqlDatabase::database(kName, false);
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
            holder.close();
        }
        QSqlDatabase::removeDatabase(kName);
        QSqlQuery(waiting_).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(waitMs_));
    }
    ScopedWriteLock(const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;

    bool locked() const { return locked_; }

private:
    static inline const QString kName = QStringLiteral("another-instance");
    QSqlDatabase waiting_;
    int waitMs_ = 0;
    bool locked_ = false;
};
