#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "core/database.h"

// The label's Italian text as the configuration file holds it, the language of the shipped settings.
inline QString italianLabel(const QString& configFile, int id) {
    QSqlDatabase config = db::openForReading(QStringLiteral("test:labels"), configFile);
    QString text;
    {
        QSqlQuery q =
            db::select(config, QStringLiteral("SELECT label_IT FROM tblLabels WHERE label_id = ?"), {id});
        if (q.next()) {
            text = q.value(0).toString();
        }
    }
    db::release(config);
    return text;
}
