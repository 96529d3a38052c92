#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/recordlist.h"
#include "core/updatelocaldatabase.h"
#include "platform/datacontrol.h"
#include "platform/formregistry.h"
#include "records/cuser.h"
#include "records/frmmain.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"

// What a key of the patient search repaints of the patient grid, in the main window on the screen the
// executable runs on: at a wide screen the columns fill a small part of the grid, and each key used to
// repaint all of it twice, its columns hidden and shown again.

namespace {

class GridRepaint : public DatabaseTest {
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
        gLangCode = "IT";
    }

    void TearDown() override {
        FormRegistry::unregisterFactory(QLatin1String(RecordList::kDesignName));
        FormRegistry::unregisterFactory(QStringLiteral("frmMDI"));
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gUser.reset();
        DatabaseTest::TearDown();
    }

    // The patient list inside the main window, as the program shows it after the sign-in, once the names
    // are at hand and the first screen has been drawn.
    static frmMain* openMainWindow() {
        FormRegistry::registerFactory(QLatin1String(RecordList::kDesignName),
                                      [] { return FormRegistry::form<frmMain>(); });
        FormRegistry::registerFactory(QStringLiteral("frmMDI"), [] { return FormRegistry::form<frmMDI>(); });
        QWidget* mdi = FormRegistry::byName(QStringLiteral("frmMDI"));
        mdi->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(mdi));
        frmMain* list = FormRegistry::form<frmMain>();
        EXPECT_TRUE(QTest::qWaitFor([list] { return list->namesAtHand(); }, 10000));
        QTest::qWait(50);
        return list;
    }
};

// The paints of a widget and what each one covered.
class Paints : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

// The part of the viewport beneath the columns, where cells are drawn.
QRect underTheColumns(const QTableView* grid) {
    const int right = grid->horizontalHeader()->length() - grid->horizontalHeader()->offset();
    return QRect(0, 0, right, grid->viewport()->height()).intersected(grid->viewport()->rect());
}

// A part of the grid (its viewport, its row selectors) as the screen shows it, and as it draws itself afresh:
// a drawing afresh paints the whole widget whatever its updates say, the screen keeps what was last shown.
QImage onScreen(QWidget* part) {
    const QPoint at = part->mapTo(part->window(), QPoint());
    return part->screen()
        ->grabWindow(part->window()->winId(), at.x(), at.y(), part->width(), part->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage drawnAfresh(QWidget* part) {
    return part->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Each key of a search, narrowing the list down to no patient and widening it back, repaints the cells of the
// grid's viewport once, and nothing right of the columns but the strip a scroll bar leaves as it goes: the
// columns are not hidden and shown again, and a column widened for a longer name in sight repaints no
// more; the screen shows the list the key found, its cells and its row selectors, as the grid draws it
// afresh.
TEST_F(GridRepaint, AKeyRepaintsTheCellsOnceWithoutHidingOrShowingAColumn) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO tblPatients (surname, firstname, town) SELECT printf('Zanetti%04d', i), "
        "printf('Nome%04d', i), 'Padova' FROM n");
    // Far down the list at first, and in sight from the key that finds a hundred patients.
    clinicSql(
        "INSERT INTO tblPatients (surname, firstname, town) VALUES ('Zanetti2400 Della Rovere Montefeltro', "
        "'Maria', 'Padova')");
    frmMain* w = openMainWindow();
    QTableView* grid = w->TDBGrid1;
    QHeaderView* header = grid->horizontalHeader();
    QHeaderView* selectors = grid->verticalHeader();
    ASSERT_GT(grid->viewport()->height(), 0);
    ASSERT_TRUE(selectors->isVisible());
    int resized = 0;
    QObject::connect(header, &QHeaderView::sectionResized, grid, [&resized] { ++resized; });
    Paints paints;
    grid->viewport()->installEventFilter(&paints);

    const int surname = static_cast<QSqlQueryModel*>(grid->model())->record().indexOf("surname");
    const struct {
        const char* key;  // "\b" erases one character
        int rows;
        bool widens = false;  // brings a longer surname into sight
    } keys[] = {
        {"z", 3001}, {"a", 3001}, {"n", 3001},      {"e", 3001},  {"t", 3001},  {"t", 3001},
        {"i", 3001}, {"2", 1001}, {"4", 101, true}, {"5", 10},    {"6", 1},     {"x", 0},
        {"\b", 1},   {"\b", 10},  {"\b", 101},      {"\b", 1001}, {"\b", 3001},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(w->txtKeyword->text().toStdString() + " + " + (k.key[0] == '\b' ? "Backspace" : k.key));
        paints.regions.clear();
        resized = 0;
        const int widthBefore = grid->viewport()->width();
        const int surnameBefore = header->sectionSize(surname);
        if (k.key[0] == '\b') {
            QTest::keyClick(w->txtKeyword, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(w->txtKeyword, QString::fromLatin1(k.key));
        }
        QTest::qWait(60);
        EXPECT_EQ(w->TData1->model()->rowCount(), k.rows);
        EXPECT_EQ(resized, 0) << "columns were hidden or shown";
        EXPECT_EQ(header->sectionSize(surname) > surnameBefore, k.widens) << "the surname column's width";
        const QRect columns = underTheColumns(grid);
        ASSERT_LT(columns.width(), grid->viewport()->width()) << "the columns fill the grid";
        // Where the scroll bar went, as the list came to fit, the viewport shows what it gained.
        const QRect gained(widthBefore, 0, std::max(0, grid->viewport()->width() - widthBefore),
                           grid->viewport()->height());
        int cellPaints = 0;
        for (const QRegion& region : paints.regions) {
            const QRect painted = region.boundingRect();
            cellPaints += painted.intersects(columns);
            EXPECT_TRUE(columns.contains(painted) || gained.contains(painted))
                << "repainted " << painted.width() << " x " << painted.height() << " at " << painted.x()
                << " of a viewport of " << grid->viewport()->width() << " x " << grid->viewport()->height()
                << " whose columns end at " << columns.right();
        }
        EXPECT_EQ(cellPaints, 1) << "repaints of the cells";
        EXPECT_TRUE(onScreen(grid->viewport()) == drawnAfresh(grid->viewport()))
            << "the screen shows another list";
        // The selectors too: their numbers and the current row's mark as the rows found have them.
        EXPECT_TRUE(selectors->updatesEnabled()) << "the row selectors are left without updates";
        EXPECT_TRUE(onScreen(selectors) == drawnAfresh(selectors)) << "the row selectors show another list";
    }
    grid->viewport()->removeEventFilter(&paints);
}
