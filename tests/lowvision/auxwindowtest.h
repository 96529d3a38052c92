/*
 * Brings the clinic database up to date before each test and offers helpers to fill it, query it
 * and read the grids of the aid windows. Rows go in through addGroup and addItem, which return the
 * new key, and come back as text through rows, scalar and gridColumn, so that a test can compare
 * whole results at once. Grids are expected to show a QSqlQueryModel, and columns are named by
 * their database field. Message boxes are read from the recorder of the base class with prompts.
 */
#pragma once

#include <QApplication>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QVariant>

#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "exercisewindowtest.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"

// The aid windows over a clinic database brought up to date, with the catalogue's groups, types, distances
// and aids (owner "C") copied in, and the rows a test adds for the practice.
class AuxWindowTest : public ExerciseWindowTest {
protected:
    bool shippedClinicSchema() const override { return true; }
    void SetUp() override {
        ExerciseWindowTest::SetUp();
        if (!HasFatalFailure()) {
            UpgradeDatabase();
        }
    }

    // Takes the finished insert as a temporary and reads its key at once, before another insert
    // can run. A key that is no number reads as 0.
    static qint64 lastKey(QSqlQuery&& q) {
        const QVariant key = q.lastInsertId();
        return key.toLongLong();
    }
    // The colour is bound as it comes, so a test can store "255", "&HFF" or a word that is no
    // number.
    static qint64 addGroup(const QString& name, const QString& owner = "U", const QVariant& colour = "255",
                           bool enabled = true, bool hidden = false) {
        return lastKey(
            clinicSql("INSERT INTO tblAuxGroups (auxgroupname, auxgroupowner, auxgroupbackcolor, "
                      "enabled, hidden) VALUES (?, ?, ?, ?, ?)",
                      {name, owner, colour, enabled ? 1 : 0, hidden ? 1 : 0}));
    }
    // The aid gets zoom type N and neither distance links nor zoom rows; a test that needs them
    // inserts them itself.
    static qint64 addItem(qint64 group, const QString& name, const QString& owner = "U",
                          bool enabled = true) {
        return lastKey(
            clinicSql("INSERT INTO tblAuxItems (auxgroup_id, auxtype_id, auxname, auxitemowner, "
                      "auxzoomtype, enabled) VALUES (?, ?, ?, ?, 'N', ?)",
                      {group, typeId("Manuale"), name, owner, enabled ? 1 : 0}));
    }
    static qint64 catalogueGroup(const QString& name) {
        // The owner is part of the condition, so a practice group of the same name is not found.
        // No match gives 0.
        return scalar("SELECT auxgroup_id FROM tblAuxGroups WHERE auxgroupname = ? AND auxgroupowner = 'C'",
                      {name})
            .toLongLong();
    }
    static qint64 typeId(const QString& name) {
        return scalar("SELECT auxtype_id FROM tblAuxTypes WHERE auxtype = ?", {name}).toLongLong();
    }
    static qint64 distanceId(const QString& name) {
        return scalar("SELECT auxdist_id FROM tblAuxDistances WHERE auxdistname = ?", {name}).toLongLong();
    }
    static QVariant scalar(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = clinicSql(sql, values);
        // Without a row the result is an invalid QVariant, which toInt and toLongLong turn into 0,
        // just as they do a Null.
        return q.next() ? q.value(0) : QVariant();
    }
    // One text per row, the values of the columns joined by "|"; Null as "NULL".
    static QStringList rows(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = clinicSql(sql, values);
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c) {
                // A Null would read as empty text, so it is spelled out to keep the two apart.
                cells << (q.value(c).isNull() ? QStringLiteral("NULL") : q.value(c).toString());
            }
            out << cells.join(u'|');
        }
        return out;
    }

    // The column's values of the grid's rows, in order.
    static QStringList gridColumn(QTableView* grid, const QString& column) {
        auto* model = qobject_cast<QSqlQueryModel*>(grid->model());
        // The model loads long results in portions and rowCount counts only what is loaded, so the
        // rest is fetched first.
        while (model->canFetchMore()) {
            model->fetchMore();
        }
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row) {
            out << datagrid::cell(model, row, column).toString();
        }
        return out;
    }
    // The texts of the column's cells that its width cannot hold, measured as the grid draws a cell's text:
    // inside the focus frame's margin and one pixel more on either side.
    static QStringList cutCells(QTableView* grid, const QString& column) {
        auto* model = qobject_cast<QSqlQueryModel*>(grid->model());
        const int c = model->record().indexOf(column);
        // A metric of 2 gives a margin of 3, so a text 100 pixels wide needs 106.
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        QStringList out;
        // Looks only at the rows loaded so far; calling gridColumn first loads them all.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row, c).data(Qt::DisplayRole).toString();
            const int need = grid->fontMetrics().horizontalAdvance(text) + 2 * margin;
            if (need > grid->columnWidth(c)) {
                out << QStringLiteral("%1: needs %2, has %3").arg(text).arg(need).arg(grid->columnWidth(c));
            }
        }
        return out;
    }
    static QString currentCell(QTableView* grid, const QString& column) {
        const int row = datagrid::currentRow(grid);
        // No current row gives an empty text, which equals no key.
        return row < 0 ? QString()
                       : datagrid::cell(qobject_cast<QSqlQueryModel*>(grid->model()), row, column).toString();
    }
    static void selectRow(QTableView* grid, const QString& column, const QVariant& value) {
        auto* model = qobject_cast<QSqlQueryModel*>(grid->model());
        // The value is compared as a whole number, so this suits key columns and not names.
        datagrid::makeCurrent(grid, datagrid::findRow(model, column, value.toLongLong()));
    }
    // Types the text key by key, letters beyond ASCII too.
    static void type(QWidget* box, const QString& text) {
        for (const QChar c : text) {
            // The key code says nothing here: the box takes the letter from the event's text. Each
            // letter is an event of its own, so a keyword box reacts once per letter.
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    QStringList prompts() {
        QStringList out;
        // Lists the boxes shown since the last box->clear(), oldest first.
        for (const auto& shown : box->shown()) {
            out << shown.prompt;
        }
        return out;
    }
};
