/*
 * Gives the aid chooser's tests a small archive of their own and opens the window over it. SetUp
 * empties the aid tables that the base class filled, then adds two groups and keeps their keys and
 * those of two distances. A test files aids with addAid, whose zoom columns come from a Zoom, and
 * then calls open; showAid picks a row as a user would. The window is followed through a QPointer,
 * so TearDown can tell whether it still exists.
 */
#pragma once

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <vector>

#include "auxwindowtest.h"
#include "lowvision/frminsaux.h"

// The zoom definition of an aid as stored.
struct Zoom {
    // A Zoom left as it is stores type N and a Null fixed value, but 0 rather than Null in the
    // three range columns.
    QString type = QStringLiteral("N");
    QVariant fixed;
    double start = 0;
    double end = 0;
    double step = 0;
    QString list;

    static Zoom fixedAt(const QVariant& value, const QString& type = QStringLiteral("F")) {
        Zoom z;
        z.type = type;
        z.fixed = value;
        return z;
    }
    static Zoom range(double start, double end, double step) {
        Zoom z;
        z.type = QStringLiteral("R");
        z.start = start;
        z.end = end;
        z.step = step;
        return z;
    }
    static Zoom listOf(const QString& list) {
        Zoom z;
        z.type = QStringLiteral("L");
        z.list = list;
        return z;
    }
};

// The aid chooser over a small aid archive of the test's own: the shipped distances (Lontano 0.5,
// Intermedio 0.4, Vicino 0.3) and types, no shipped groups or aids.
class AuxChooserTest : public AuxWindowTest {
protected:
    void SetUp() override {
        AuxWindowTest::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so the failure is
        // checked here before the tables are touched.
        if (HasFatalFailure()) {
            return;
        }
        // Rows go before the rows they point to: zooms and distance links hold an auxitem_id, aids
        // an auxgroup_id. Types and distances stay, since typeId and distanceId look them up.
        for (const char* table : {"tblAuxItemZooms", "tblAuxItemDistance", "tblAuxItems", "tblAuxGroups"}) {
            clinicSql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        }
        far = distanceId("Lontano");
        near = distanceId("Vicino");
        lenses = addGroup("Lenti", "C", "255");
        ownLenses = addGroup("Lenti mie", "U", "65280");
    }
    void TearDown() override {
        // The pointer is null if the window is already deleted. settle carries out a deferred
        // delete before the base class takes the application objects down.
        if (chooser) {
            chooser->close();
        }
        settle();
        AuxWindowTest::TearDown();
    }

    // An aid of the owner at the distances, with a zoom row (of the same owner) for each target value.
    static qint64 addAid(qint64 group, const QString& name, const std::vector<qint64>& distances,
                         const std::vector<double>& targets = {}, const Zoom& zoom = Zoom(),
                         const QString& owner = "C", const QString& type = "Manuale",
                         const QVariant& doc = QVariant()) {
        // The targets are stored as given and not worked out from zoom, so a test can pair a
        // definition with zoom rows of its choice.
        const qint64 id = lastKey(clinicSql(
            "INSERT INTO tblAuxItems (auxgroup_id, auxtype_id, auxname, auxdesc, auxdoc, auxvisualangle, "
            "auxitemowner, auxzoomtype, auxzoomfixedvalue, auxzoomrangestart, auxzoomrangend, "
            "auxzoomranestep, auxzoomvaluelist, enabled) VALUES (?, ?, ?, ?, ?, 12.5, ?, ?, ?, ?, ?, ?, ?, "
            "1)",
            {group, typeId(type), name, "Descrizione di " + name, doc, owner, zoom.type, zoom.fixed,
             zoom.start, zoom.end, zoom.step, zoom.list}));
        for (const qint64 d : distances) {
            clinicSql(
                "INSERT INTO tblAuxItemDistance (auxdist_id, auxitem_id, auxdistitemowner) VALUES (?, ?, ?)",
                {d, id, owner});
        }
        for (const double t : targets) {
            clinicSql(
                "INSERT INTO tblAuxItemZooms (auxitem_id, auxitemzoomowner, auxitemtargetzoomvalue) "
                "VALUES (?, ?, ?)",
                {id, owner, t});
        }
        return id;
    }

    frmInsAux* open(int mode, double target, int32_t record = 7, int32_t row = 0) {
        chooser = new frmInsAux();
        // The window gets its mode, record, row and target before it is shown.
        chooser->setMode(mode);
        chooser->setIDLowVision(record);
        chooser->setIDScheda(row);
        chooser->setTargetVisus(target);
        chooser->show();
        settle();
        return chooser;
    }

    // Double-clicks the aid's row in the grid.
    static void showAid(QTableView* grid, qint64 id) {
        selectRow(grid, "auxitem_id", id);
        ASSERT_EQ(currentCell(grid, "auxitem_id"), QString::number(id));
        // A row scrolled out of view has its rectangle outside the viewport, and the clicks would
        // miss it.
        grid->scrollTo(grid->currentIndex());
        const QPoint at = grid->visualRect(grid->currentIndex()).center();
        // An item view takes a double click as one only on the index it last saw pressed, so a
        // plain click goes first.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    static QStringList entries(const frmInsAux* w) {
        QStringList out;
        for (int i = 0; i < w->cboAuxZoomValue->count(); ++i) {
            out << w->cboAuxZoomValue->itemText(i);
        }
        return out;
    }
    // Texts written the English way; under a "," locale "." becomes ",".
    static QString localised(QString text) { return text.replace(u'.', QLocale().decimalPoint()); }
    static QStringList localised(const QStringList& texts) {
        QStringList out;
        for (const QString& t : texts) {
            out << localised(t);
        }
        return out;
    }

    QPointer<frmInsAux> chooser;
    qint64 far = 0;
    qint64 near = 0;
    qint64 lenses = 0;
    qint64 ownLenses = 0;
};
