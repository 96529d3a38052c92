#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSqlQueryModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>
#include <string>

#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/recordlist.h"
#include "core/updatelocaldatabase.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "platform/formregistry.h"
#include "records/cuser.h"
#include "records/frmmain.h"
#include "records/frmusers.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"
#include "support/statementrows.h"

// The list grids on the screen the executable runs on: every column shows its caption and the texts of
// the rows in sight whole, where the grid has room.

namespace {

class GridWidths : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        gUser = std::make_shared<CUser>();
        gUser->setIDUser(1);
    }

    void TearDown() override {
        FormRegistry::unregisterFactory(QLatin1String(RecordList::kDesignName));
        FormRegistry::unregisterFactory(QStringLiteral("frmMDI"));
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gUser.reset();
        DatabaseTest::TearDown();
    }

    // The patient list inside the main window, as the program shows it after the sign-in.
    static frmMain* openMainWindow() {
        FormRegistry::registerFactory(QLatin1String(RecordList::kDesignName),
                                      [] { return FormRegistry::form<frmMain>(); });
        FormRegistry::registerFactory(QStringLiteral("frmMDI"), [] { return FormRegistry::form<frmMDI>(); });
        FormRegistry::byName(QStringLiteral("frmMDI"))->show();
        QCoreApplication::processEvents();
        frmMain* list = FormRegistry::form<frmMain>();
        // Each key lists its patients at once once the names, read on their thread, are at hand.
        EXPECT_TRUE(QTest::qWaitFor([list] { return list->namesAtHand(); }, 10000));
        return list;
    }

    static void closeAll() {
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each shown cell of the rows in sight, and each caption, drawn whole: the text and the style's margins
    // within the column, and the style's elision leaving the text as it is.
    static void expectWhole(QTableView* grid) {
        ASSERT_TRUE(grid->isVisible());
        QHeaderView* header = grid->horizontalHeader();
        auto* model = static_cast<QSqlQueryModel*>(grid->model());
        const QFontMetrics metrics(grid->font());
        const int margins =
            2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
        int shown = 0;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (grid->isColumnHidden(c)) {
                continue;
            }
            ++shown;
            const QString caption = model->headerData(c, Qt::Horizontal).toString();
            SCOPED_TRACE(caption.toStdString());
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
            auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(c));
            for (int row = 0; row < model->rowCount() && grid->rowViewportPosition(row) < grid->height();
                 ++row) {
                const QVariant value = model->index(row, c).data();
                const QString text =
                    delegate ? delegate->displayText(value, grid->locale()) : value.toString();
                SCOPED_TRACE(text.toStdString());
                const int room = header->sectionSize(c) - margins;
                EXPECT_LE(metrics.horizontalAdvance(text), room);
                EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, room), text);
            }
        }
        EXPECT_GT(shown, 0);
    }

    // Whether every shown column lies inside the grid's width, no scrolling needed.
    static int columnsWidth(QTableView* grid) {
        int width = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (!grid->isColumnHidden(c)) {
                width += grid->horizontalHeader()->sectionSize(c);
            }
        }
        return width;
    }

    ScopedRecordingMsgBox box;
};

}  // namespace

// The names that a column of the default width cuts, and every fiscal code, whole in both languages; the
// seven columns take less than the grid's width. A column the user widened stays so at the next key.
TEST_F(GridWidths, ThePatientGridShowsEveryNameAndCodeWhole) {
    const struct {
        const char* surname;
        const char* firstname;
        const char* address;
        const char* town;
    } patients[] = {
        {"D'Alessandro", "Maria Antonietta", "Via Giuseppe Garibaldi 128", "San Giovanni in Persiceto"},
        {"Della Rovere Montefeltro", "Gian Galeazzo", "Piazza della Repubblica 7", "Reggio nell'Emilia"},
        {"Rossi", "Maria Antonietta", "Corso Vittorio Emanuele II 45", "Roma"},
        {"Bianchi", "Anna", "Via Roma 1", "Bologna"},
    };
    for (const auto& p : patients) {
        clinicSql(
            "INSERT INTO tblPatients (surname, firstname, address1, town, cap, prov, codfis) VALUES (?, ?, "
            "?, ?, '40017', 'BO', 'RSSMRA80A01H501U')",
            {QString::fromUtf8(p.surname), QString::fromUtf8(p.firstname), QString::fromUtf8(p.address),
             QString::fromUtf8(p.town)});
    }
    for (const char* language : {"IT", "EN"}) {
        SCOPED_TRACE(language);
        gLangCode = language;
        frmMain* w = openMainWindow();
        ASSERT_EQ(w->TDBGrid1->model()->rowCount(), 4);
        SCOPED_TRACE(std::to_string(w->TDBGrid1->width()) + " wide");
        expectWhole(w->TDBGrid1);
        EXPECT_LE(columnsWidth(w->TDBGrid1), w->TDBGrid1->viewport()->width());

        QHeaderView* header = w->TDBGrid1->horizontalHeader();
        const int surname = header->logicalIndex(0);
        const int widened = header->sectionSize(surname) + 80;
        header->resizeSection(surname, widened);
        QTest::keyClicks(w->txtKeyword, "ro");
        QCoreApplication::processEvents();
        EXPECT_EQ(w->TDBGrid1->model()->rowCount(), 3);
        EXPECT_EQ(header->sectionSize(surname), widened);
        expectWhole(w->TDBGrid1);
        closeAll();
    }
}

// A list of many patients is sized from the rows in sight: the rows beyond them are not read for it; a
// longer name among them widens its column once it comes into sight.
TEST_F(GridWidths, ThePatientGridIsSizedWithoutReadingEveryRow) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO tblPatients (surname, firstname) SELECT printf('Rossi%04d', i), 'Anna' FROM n");
    gLangCode = "IT";
    frmMain* w = openMainWindow();
    QSqlQueryModel* model = static_cast<QSqlQueryModel*>(w->TDBGrid1->model());
    EXPECT_EQ(model->rowCount(), 2000);
    int rowsRead = 0;
    {
        const StatementRows reads(QSqlDatabase::database(w->TData1->connectionName(), false),
                                  [&rowsRead](const char*) { ++rowsRead; });
        EXPECT_EQ(datagrid::cell(model, 1999, QStringLiteral("surname")).toString(), "Rossi2000");
    }
    EXPECT_GT(rowsRead, 0) << "the last patients were read before they came into sight";
    expectWhole(w->TDBGrid1);
}

// A name longer than every name of the first screen, at the end of a long list, shows whole once the list
// is scrolled there, by Ctrl+End or by the scroll bar.
TEST_F(GridWidths, ANameScrolledIntoSightShowsWhole) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO tblPatients (surname, firstname) SELECT printf('Rossi%04d', i), 'Anna' FROM n");
    clinicSql(
        "INSERT INTO tblPatients (surname, firstname) VALUES ('Zanardelli Della Rovere Montefeltro', "
        "'Maria Antonietta')");
    gLangCode = "IT";
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Ctrl+End" : "scroll bar");
        frmMain* w = openMainWindow();
        QTableView* grid = w->TDBGrid1;
        if (byKey) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        } else {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(grid->rowAt(grid->viewport()->height() - 1), 2000);
        expectWhole(grid);
        closeAll();
    }
}

// The record list's and the user list's captions and texts whole, in both languages; the user list opens
// wide enough for its columns.
TEST_F(GridWidths, TheRecordAndUserGridsShowTheirCaptionsWhole) {
    const qint64 patient = clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Rossi', 'Anna')")
                               .lastInsertId()
                               .toLongLong();
    clinicSql("INSERT INTO tblExaminations (patient_id, exdate, exdesc) VALUES (?, '2024-03-05', ?)",
              {patient, QStringLiteral("Controllo annuale della pressione oculare")});
    clinicSql("INSERT INTO tblZelPlants (patient_id, plantdate, plantnote) VALUES (?, '2024-01-10', 'Lente')",
              {patient});
    clinicSql("INSERT INTO tblLowVision (patient_id, lvdate, lvdesc) VALUES (?, '2023-11-20', 'Ipovisione')",
              {patient});
    clinicSql(
        "INSERT INTO tblUsers (username, fullname, userenabled, usertype_id) SELECT 'mbianchi', 'Maria "
        "Antonietta Bianchi Della Rovere Montefeltro di Sant''Angelo in Vado', 1, usertype_id FROM "
        "tblUserTypes WHERE usertypecode = 'A'");
    for (const char* language : {"IT", "EN"}) {
        SCOPED_TRACE(language);
        gLangCode = language;
        frmMain* w = openMainWindow();
        w->SSTab1->setCurrentIndex(1);
        QCoreApplication::processEvents();
        ASSERT_EQ(w->TDBGrid2->model()->rowCount(), 3);
        expectWhole(w->TDBGrid2);

        auto* users = FormRegistry::form<frmUsers>();
        users->show();
        QCoreApplication::processEvents();
        ASSERT_GT(users->TDBGrid1->model()->rowCount(), 0);
        expectWhole(users->TDBGrid1);
        EXPECT_LE(columnsWidth(users->TDBGrid1), users->TDBGrid1->viewport()->width());
        closeAll();
    }
}

// Names that widen the columns past the grid bring the sideways scroll bar, which reaches the end of the
// last column: whether a key brings them (one that finds fewer patients, or as many as before, which changes
// nothing else of the grid) or the list is scrolled to them.
TEST_F(GridWidths, ColumnsWidenedPastTheGridCanBeScrolledToTheirEnd) {
    // Far down the list, after a screen of short names: two patients of long names and addresses, two of
    // short ones, and none of the others holds a "q" or a "w".
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO tblPatients (surname, firstname, town) SELECT printf('Bassi%03d', i), 'Anna', 'Roma' "
        "FROM n");
    for (const char* surname : {"Quadri", "Quinto"}) {
        clinicSql("INSERT INTO tblPatients (surname, firstname, town) VALUES (?, 'Ida', 'Roma')",
                  {QString::fromLatin1(surname)});
    }
    for (const char* surname : {"Wolkenstein Della Rovere Montefeltro di Sant'Angelo in Vado",
                                "Wolkenstein Della Rovere Montefeltro di Urbania e Casteldurante"}) {
        clinicSql(
            "INSERT INTO tblPatients (surname, firstname, address1, town, cap, prov, codfis) VALUES (?, "
            "'Maria Antonietta Giovanna Battista', 'Corso Vittorio Emanuele II di Savoia Carignano 128', "
            "'San Giovanni in Persiceto di Bologna', '40017', 'BO', 'RSSMRA80A01H501U')",
            {QString::fromUtf8(surname)});
    }
    gLangCode = "IT";
    const struct {
        const char* what;
        const char* before;  // the keyword typed first
        const char* key;     // typed over the whole keyword; none: the list scrolled to its end
        int rows;
    } cases[] = {
        {"a key that finds fewer patients", "", "w", 2},
        {"a key that finds as many patients", "q", "w", 2},
        {"the list scrolled to its end", "", nullptr, 204},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frmMain* w = openMainWindow();
        QTableView* grid = w->TDBGrid1;
        QTest::keyClicks(w->txtKeyword, c.before);
        QTest::qWait(20);
        ASSERT_LT(columnsWidth(grid), grid->viewport()->width()) << "the columns are wide from the start";
        if (c.key) {
            QTest::keyClick(w->txtKeyword, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(w->txtKeyword, c.key);
        } else {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        }
        QTest::qWait(20);
        ASSERT_EQ(grid->model()->rowCount(), c.rows);
        expectWhole(grid);

        const int width = columnsWidth(grid);
        SCOPED_TRACE(std::to_string(width) + " pixels of columns in a viewport " +
                     std::to_string(grid->viewport()->width()) + " wide");
        if (grid->screen()->size().width() < 1920) {
            ASSERT_GT(width, grid->viewport()->width()) << "the names do not widen the columns past the grid";
        }
        QScrollBar* across = grid->horizontalScrollBar();
        EXPECT_EQ(across->isVisible(), width > grid->viewport()->width());
        across->setValue(across->maximum());
        QCoreApplication::processEvents();
        QHeaderView* header = grid->horizontalHeader();
        int last = -1;
        for (int column = 0; column < header->count(); ++column) {
            if (!grid->isColumnHidden(column) &&
                (last < 0 || header->visualIndex(column) > header->visualIndex(last))) {
                last = column;
            }
        }
        ASSERT_GE(last, 0);
        EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last),
                  grid->viewport()->width())
            << "the last column stays out of reach";
        closeAll();
    }
}
