#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QWindow>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "core/reportwindow.h"
#include "core/updatelocaldatabase.h"
#include "platform/datacontrol.h"
#include "platform/datebox.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "records/cuser.h"
#include "records/frminsplant.h"
#include "records/frmmain.h"
#include "records/frmpatient.h"
#include "records/frmselexaminationtype.h"
#include "records/patientsearch.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/heldnames.h"
#include "support/namesinorder.h"
#include "support/programending.h"
#include "support/recordingmsgbox.h"
#include "support/recordingshell.h"
#include "support/scriptedmodals.h"
#include "support/statementrows.h"

namespace {

void dropClosedWindows() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Keys typed one by one; a letter beyond ASCII arrives as the text of its key, as a keyboard layout sends it.
void typeKeys(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// A record window of a later part of the program: records each property in the order it was set.
class FakeRecordWindow : public QWidget, public RecordWindow {
public:
    explicit FakeRecordWindow(const QString& name) { setObjectName(name); }
    void setMode(int32_t mode) override { calls.push_back("Mode=" + std::to_string(mode)); }
    void setIDPaziente(int32_t id) override { calls.push_back("IDPaziente=" + std::to_string(id)); }
    void setListedPatient(const rec::RecordPatient& patient) override {
        calls.push_back("PatientName=" + patient.shownName().toStdString());
    }
    void setIDScheda(int32_t id) override { calls.push_back("IDScheda=" + std::to_string(id)); }
    void showRecord() override {
        calls.push_back("show");
        show();
    }
    // What the examination and low-vision windows do when they close: they tell the kind and key of the
    // record they hold (-1 for a new one never saved).
    void closeAsTheRecordWindowDoes(QWidget* mainWindow, const QString& type, qint64 id) {
        hide();
        RecordList::instance()->refreshExaminations(type, int32_t(id));
        mainWindow->show();
    }
    std::vector<std::string> calls;
};

class FakeReport : public QWidget, public ReportWindow {
public:
    void setPrintType(int32_t kind) override { calls.push_back("PrintType=" + std::to_string(kind)); }
    void setIDScheda(int32_t id) override { calls.push_back("IDScheda=" + std::to_string(id)); }
    void showModal() override { calls.push_back("show"); }
    std::vector<std::string> calls;
};

// The rows as the file holds them, read through a connection of the test's own.
class FileReader {
public:
    explicit FileReader(const QString& file) : name_(QStringLiteral("test:patientlist-reader")) {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        c.setDatabaseName(file);
        c.open();
    }
    ~FileReader() { QSqlDatabase::removeDatabase(name_); }
    int count(const QString& sql) const {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.exec(sql);
        return q.next() ? q.value(0).toInt() : -1;
    }

private:
    QString name_;
};

class PatientList : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        scopedClock = std::make_unique<ScopedClock>(std::make_unique<FakeClock>());
        gUser = std::make_shared<CUser>();
        gUser->setIDUser(5);
    }

    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmPatient*>(w)) {
                w->close();
            }
        }
        delete list;
        for (const char* name : {RecordWindow::kExamination, RecordWindow::kLowVision, RecordWindow::kChart,
                                 ReportWindow::kDesignName, RecordList::kDesignName, "frmMDI"}) {
            FormRegistry::unregisterFactory(QLatin1String(name));
        }
        FormRegistry::unloadAll();
        dropClosedWindows();
        gUser.reset();
        scopedClock.reset();
        DatabaseTest::TearDown();
    }

    // The list as the main window has it: registered under its name and shown.
    frmMain* openList() {
        FormRegistry::registerFactory(QLatin1String(RecordList::kDesignName), [this] {
            list = new frmMain();
            return list.data();
        });
        auto* w = static_cast<frmMain*>(FormRegistry::byName(QLatin1String(RecordList::kDesignName)));
        w->show();
        QCoreApplication::processEvents();
        awaitNames(w);
        return w;
    }

    // The names read on their thread once the list has shown, so that each key lists its patients at once.
    static void awaitNames(const frmMain* w) {
        EXPECT_TRUE(QTest::qWaitFor([w] { return w->namesAtHand(); }, 10000)) << "the names never came";
    }

    // The list inside the main window, as the program shows them after the sign-in; by default once the
    // names are at hand.
    frmMDI* openMainWindow(bool withTheNames = true) {
        FormRegistry::registerFactory(QLatin1String(RecordList::kDesignName), [this] {
            list = new frmMain();
            return list.data();
        });
        FormRegistry::registerFactory("frmMDI", [] { return FormRegistry::form<frmMDI>(); });
        auto* mdi = static_cast<frmMDI*>(FormRegistry::byName("frmMDI"));
        mdi->show();
        QCoreApplication::processEvents();
        if (list && withTheNames) {
            awaitNames(list);
        }
        return mdi;
    }

    // The patient window on the screen (the last one found when there are several); nullptr for none.
    static frmPatient* shownPatient() {
        frmPatient* patient = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<frmPatient*>(top); p && p->isVisible()) {
                patient = p;
            }
        }
        return patient;
    }

    FakeRecordWindow* registerFake(const char* name) {
        auto* fake = new FakeRecordWindow(QLatin1String(name));
        fakes.push_back(fake);
        FormRegistry::registerFactory(QLatin1String(name), [fake] { return fake; });
        return fake;
    }

    static qint64 insert(const QString& sql, const QVariantList& values) {
        return clinicSql(sql, values).lastInsertId().toLongLong();
    }
    static qint64 addPatient(const QVariant& surname, const QVariant& firstname, const QVariant& email = {}) {
        return insert("INSERT INTO tblPatients (surname, firstname, email) VALUES (?, ?, ?)",
                      {surname, firstname, email});
    }
    static qint64 addExamination(qint64 patient, const QString& date, const QVariant& note) {
        return insert("INSERT INTO tblExaminations (patient_id, exdate, exdesc) VALUES (?, ?, ?)",
                      {patient, date, note});
    }
    static qint64 addPlant(qint64 patient, const QString& date, const QVariant& note) {
        return insert("INSERT INTO tblZelPlants (patient_id, plantdate, plantnote) VALUES (?, ?, ?)",
                      {patient, date, note});
    }
    static qint64 addLowVision(qint64 patient, const QString& date, const QVariant& note) {
        const qint64 id = insert("INSERT INTO tblLowVision (patient_id, lvdate, lvdesc) VALUES (?, ?, ?)",
                                 {patient, date, note});
        insert("INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id) VALUES (?, 1), (?, 2)", {id, id});
        return id;
    }

    // Each shown row of a grid as its shown columns' texts joined by "|", every row read.
    static QStringList shownRows(QTableView* grid) {
        auto* model = static_cast<QSqlQueryModel*>(grid->model());
        while (model->canFetchMore()) {
            model->fetchMore();
        }
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int visual = 0; visual < model->columnCount(); ++visual) {
                const int c = grid->horizontalHeader()->logicalIndex(visual);
                if (grid->isColumnHidden(c)) {
                    continue;
                }
                const QVariant value = model->index(r, c).data();
                auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(c));
                cells << (delegate ? delegate->displayText(value, QLocale()) : value.toString());
            }
            rows << cells.join('|');
        }
        return rows;
    }
    static QStringList captions(QTableView* grid) {
        QStringList out;
        for (int visual = 0; visual < grid->model()->columnCount(); ++visual) {
            const int c = grid->horizontalHeader()->logicalIndex(visual);
            if (!grid->isColumnHidden(c)) {
                out << grid->model()->headerData(c, Qt::Horizontal).toString();
            }
        }
        return out;
    }
    static QVariant value(QTableView* grid, int row, const char* column) {
        auto* model = static_cast<QSqlQueryModel*>(grid->model());
        return model->index(row, model->record().indexOf(column)).data();
    }
    static int currentRow(QTableView* grid) { return grid->currentIndex().row(); }
    // The surname and first name of each listed patient.
    static QStringList names(frmMain* w) {
        QStringList out;
        for (const QString& row : shownRows(w->TDBGrid1)) {
            const QStringList cells = row.split('|');
            out << (cells[0] + " " + cells[1]).trimmed();
        }
        return out;
    }
    static void selectRow(QTableView* grid, int row) { grid->setCurrentIndex(grid->model()->index(row, 4)); }

    std::unique_ptr<ScopedClock> scopedClock;
    ScopedRecordingMsgBox box;
    ScopedRecordingShell shell;
    QPointer<frmMain> list;
    std::vector<QPointer<FakeRecordWindow>> fakes;
};

// The patients of the search tests: accents, an apostrophe, a "%" and a "_" in names, one without surname.
struct Patients {
    qint64 rossi, rossini, dangelo, ferro, sconto, cento, scontox, nameless;
};

Patients addSearchPatients() {
    Patients p{};
    p.rossi = PatientList::clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Rossi', 'Mario')")
                  .lastInsertId()
                  .toLongLong();
    const auto add = [](const QVariant& s, const QVariant& f) {
        return PatientList::clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES (?, ?)", {s, f})
            .lastInsertId()
            .toLongLong();
    };
    p.rossini = add("rossini", QString::fromUtf8("Élodie"));
    p.dangelo = add("D'Angelo", "Anna");
    p.ferro = add(QString::fromUtf8("Ferrò"), "Luca");
    p.sconto = add("Sconto_50", "Paolo");
    p.cento = add("Cento%", "Rita");
    p.scontox = add("Scontox50", "Piero");
    p.nameless = add(QVariant(), "Zeno");
    return p;
}

}  // namespace

TEST_F(PatientList, OpensWithEveryPatientByNameAndItsCaptions) {
    addSearchPatients();
    frmMain* w = openList();
    EXPECT_EQ(w->windowTitle(), GetLabel(196));
    EXPECT_EQ(w->SSTab1->tabText(0), GetLabel(195));
    EXPECT_EQ(w->SSTab1->tabText(1), GetLabel(196));
    EXPECT_EQ(w->cmdAzione[0]->text(), GetLabel(4));
    EXPECT_EQ(w->lastRecId(), -1);
    EXPECT_EQ(captions(w->TDBGrid1), QStringList({GetLabel(174), GetLabel(173), GetLabel(178), GetLabel(180),
                                                  GetLabel(182), GetLabel(270), GetLabel(183)}));
    // A Null surname first; then letters without regard to case.
    EXPECT_EQ(names(w), QStringList({"Zeno", "Cento% Rita", "D'Angelo Anna", QString::fromUtf8("Ferrò Luca"),
                                     "Rossi Mario", QString::fromUtf8("rossini Élodie"), "Sconto_50 Paolo",
                                     "Scontox50 Piero"}));
    EXPECT_EQ(currentRow(w->TDBGrid1), 0);
    EXPECT_EQ(w->txtSurName->text(), "");
    EXPECT_EQ(w->txtFirstName->text(), "Zeno");
    EXPECT_FALSE(w->cmdPat[3]->isEnabled()) << "no chart window yet";
    EXPECT_FALSE(w->cmdPat[4]->isEnabled()) << "no report window yet";
}

// The window manager activates the main window just after it first appears, and a dialog takes the focus
// from it: the list is not drawn again for that, and whatever draws it meanwhile shows the same colours.
TEST_F(PatientList, TheListLooksTheSameWithOrWithoutTheFocusAndIsNotRedrawnForIt) {
    addSearchPatients();
    // A desktop whose scheme greys the chosen row of a window without the focus.
    const QPalette desktop = QApplication::palette();
    QPalette greying = desktop;
    greying.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
    greying.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    QApplication::setPalette(greying);
    const auto restore = qScopeGuard([&desktop] { QApplication::setPalette(desktop); });
    frmMDI* mdi = openMainWindow();
    ASSERT_TRUE(list);
    QTableView* grid = list->TDBGrid1;
    selectRow(grid, 1);
    QWidget other;
    const auto activate = [](QWidget* w) {
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        QCoreApplication::processEvents();
    };

    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } count;
    for (QWidget* w :
         {grid->viewport(), grid->horizontalHeader()->viewport(), grid->verticalHeader()->viewport()}) {
        w->installEventFilter(&count);
    }
    // The focus on the list's tabs, as after the sign-in.
    list->SSTab1->tabBar()->setFocus();
    activate(mdi);
    count.paints = 0;
    activate(&other);
    EXPECT_EQ(count.paints, 0) << "deactivated";
    activate(mdi);
    EXPECT_EQ(count.paints, 0) << "activated";
    for (QWidget* w :
         {grid->viewport(), grid->horizontalHeader()->viewport(), grid->verticalHeader()->viewport()}) {
        w->removeEventFilter(&count);
    }

    // The rows as the screen shows them, drawn again at once.
    const auto shown = [grid] {
        grid->viewport()->repaint();
        const QPoint at = grid->viewport()->mapTo(grid->window(), QPoint());
        return grid->screen()
            ->grabWindow(grid->window()->winId(), at.x(), at.y(), grid->viewport()->width(),
                         grid->viewport()->height())
            .toImage();
    };
    grid->setFocus();
    QCoreApplication::processEvents();
    const QImage focused = shown();
    activate(&other);
    EXPECT_TRUE(shown() == focused) << "the chosen row's colours change with the focus";
    EXPECT_EQ(currentRow(grid), 1);
}

// The main window's list orders the names as an Italian reader does, alike when it opens (the engine sorts)
// and after a key and its erasing (the names kept in memory sort).
TEST_F(PatientList, TheMainWindowListsNamesInTheLanguagesOrder) {
    for (const QString& name : namesAsStored()) {
        addPatient(name, "");
    }
    addPatient(QVariant(), "Zeno");
    openMainWindow();
    ASSERT_TRUE(list);
    const QStringList expected = QStringList{"Zeno"} + namesInItalianOrder();
    EXPECT_EQ(names(list), expected);
    QStringList withE;
    for (const QString& name : expected) {
        if (name.contains('e', Qt::CaseInsensitive)) {
            withE << name;
        }
    }
    typeKeys(list->txtKeyword, "e");
    EXPECT_EQ(names(list), withE);
    QTest::keyClick(list->txtKeyword, Qt::Key_Backspace);
    EXPECT_EQ(names(list), expected);
}

// Keys typed one by one: after each one the list, its order, the name boxes, the record list and the note.
TEST_F(PatientList, EachKeyNarrowsTheList) {
    const Patients p = addSearchPatients();
    addExamination(p.rossi, "2026-01-02", "visita");
    addPlant(p.rossini, "2026-02-03", "lente");
    frmMain* w = openList();
    const struct {
        const char* key;  // typed after the keys of the rows above; "\b" erases one character
        QStringList names;
        QStringList records;  // of the first patient listed
        const char* note;
    } steps[] = {
        {"r",
         {"Cento% Rita", QString::fromUtf8("Ferrò Luca"), "Rossi Mario", QString::fromUtf8("rossini Élodie"),
          "Scontox50 Piero"},
         {},
         ""},
        // "ò" is a letter of its own: "ro" is not in "Ferrò".
        {"o",
         {"Rossi Mario", QString::fromUtf8("rossini Élodie"), "Scontox50 Piero"},
         {"Esame|02/01/2026|visita"},
         "visita"},
        {"S", {"Rossi Mario", QString::fromUtf8("rossini Élodie")}, {"Esame|02/01/2026|visita"}, "visita"},
        {"S", {"Rossi Mario", QString::fromUtf8("rossini Élodie")}, {"Esame|02/01/2026|visita"}, "visita"},
        {"i", {"Rossi Mario", QString::fromUtf8("rossini Élodie")}, {"Esame|02/01/2026|visita"}, "visita"},
        {"n", {QString::fromUtf8("rossini Élodie")}, {"Impianto|03/02/2026|lente"}, "lente"},
        {"x", {}, {}, ""},
        {"\b", {QString::fromUtf8("rossini Élodie")}, {"Impianto|03/02/2026|lente"}, "lente"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(w->txtKeyword->text().toStdString() + " + " + step.key);
        if (std::string(step.key) == "\b") {
            QTest::keyClick(w->txtKeyword, Qt::Key_Backspace);
        } else {
            typeKeys(w->txtKeyword, QString::fromUtf8(step.key));
        }
        EXPECT_EQ(names(w), step.names);
        const QStringList first = step.names.isEmpty() ? QStringList() : step.names[0].split(' ');
        EXPECT_EQ(w->txtSurName->text(), first.isEmpty() ? "" : first[0]);
        EXPECT_EQ(w->txtFirstName->text(), first.isEmpty() ? "" : first[1]);
        EXPECT_EQ(shownRows(w->TDBGrid2), step.records);
        EXPECT_EQ(w->txtNote->toPlainText(), step.note);
    }
}

// Every character of the keyword is itself: wildcards, the escape character, apostrophes, accents in any
// case.
TEST_F(PatientList, KeywordsMatchAsTyped) {
    addSearchPatients();
    clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Back\\slash', 'Ugo')");
    frmMain* w = openList();
    const struct {
        const char* keyword;
        QStringList names;
    } cases[] = {
        {"%", {"Cento% Rita"}},
        {"_", {"Sconto_50 Paolo"}},
        {"o_5", {"Sconto_50 Paolo"}},
        {"\\", {"Back\\slash Ugo"}},
        {"\\s", {"Back\\slash Ugo"}},
        {"'", {"D'Angelo Anna"}},
        {"d'a", {"D'Angelo Anna"}},
        {"RÒ", {QString::fromUtf8("Ferrò Luca")}},
        {"éLO", {QString::fromUtf8("rossini Élodie")}},
        {"elod", {}},
        {"zeno", {"Zeno"}},
        {"i ", {}},  // as typed: the blank is part of the keyword
        {"",
         {"Zeno", "Back\\slash Ugo", "Cento% Rita", "D'Angelo Anna", QString::fromUtf8("Ferrò Luca"),
          "Rossi Mario", QString::fromUtf8("rossini Élodie"), "Sconto_50 Paolo", "Scontox50 Piero"}},
    };
    for (const auto& c : cases) {
        w->txtKeyword->clear();
        typeKeys(w->txtKeyword, QString::fromUtf8(c.keyword));
        EXPECT_EQ(w->txtKeyword->text(), QString::fromUtf8(c.keyword));
        EXPECT_EQ(names(w), c.names) << c.keyword;
    }
}

TEST_F(PatientList, NoMatchLeavesOnlyNewPatient) {
    addSearchPatients();
    frmMain* w = openList();
    QTest::keyClicks(w->txtKeyword, "qqq");
    ASSERT_TRUE(names(w).isEmpty());
    for (int i = 1; i <= 5; ++i) {
        box->clear();
        w->cmdPat[i]->setEnabled(true);
        click(w->cmdPat[i]);
        ASSERT_EQ(box->shown().size(), 1u) << i;
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(230)) << i;
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical) << i;
        EXPECT_EQ(box->shown()[0].title, GetLabel(12)) << i;
    }
    // The record buttons' messages have no title of their own.
    for (const auto& [i, label] : {std::pair{0, 230}, std::pair{1, 227}, std::pair{2, 227}}) {
        box->clear();
        click(w->cmdExa[i]);
        ASSERT_EQ(box->shown().size(), 1u) << i;
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(label)) << i;
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical) << i;
        EXPECT_EQ(box->shown()[0].title, "") << i;
    }
    box->clear();
    ScriptedModals modals;
    // The new patient window opens; its Cancel closes it.
    modals.then([](QDialog* d) { static_cast<frmPatient*>(d)->cmdAzione[3]->click(); });
    click(w->cmdPat[0]);
    EXPECT_EQ(modals.asked(), std::vector<QString>({"frmPatient"}));
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(PatientList, RecordListOrderTypesDatesAndNotes) {
    const qint64 patient = addPatient("Rossi", "Mario");
    const qint64 other = addPatient("Verdi", "Anna");
    addExamination(other, "2026-03-01", "altro");
    addExamination(patient, "2025-11-05", "controllo");
    const qint64 sameDayExam = addExamination(patient, "2026-01-02", "visita");
    for (int i = 0; i < 3; ++i) {
        addPlant(0, "2020-01-01", "altro paziente");
    }
    const qint64 sameDayPlant = addPlant(patient, "2026-01-02", "lente");
    addLowVision(patient, "2025-12-01", QVariant());
    addPlant(patient, "2026-01-02 09:30:00", QVariant("sera"));
    ASSERT_GT(sameDayPlant, sameDayExam);
    frmMain* w = openList();
    EXPECT_EQ(captions(w->TDBGrid2), QStringList({GetLabel(201), GetLabel(202), GetLabel(192)}));
    // Newest first; of one date the newer key first.
    EXPECT_EQ(shownRows(w->TDBGrid2),
              QStringList({"Impianto|02/01/2026|sera", "Impianto|02/01/2026|lente", "Esame|02/01/2026|visita",
                           "Ipovisione|01/12/2025|", "Esame|05/11/2025|controllo"}));
    EXPECT_EQ(w->txtNote->toPlainText(), "sera");
    selectRow(w->TDBGrid2, 2);
    EXPECT_EQ(w->txtNote->toPlainText(), "visita");
    selectRow(w->TDBGrid2, 3);
    EXPECT_EQ(w->txtNote->toPlainText(), "") << "a Null note, not the one before";
    selectRow(w->TDBGrid1, 1);
    EXPECT_EQ(shownRows(w->TDBGrid2), QStringList({"Esame|01/03/2026|altro"}));
    EXPECT_EQ(w->txtSurName->text(), "Verdi");

    gLangCode = "EN";
    auto* english = new frmMain();
    EXPECT_EQ(shownRows(english->TDBGrid2).value(3), "Low vision|01/12/2025|");
    delete english;
}

// A record window shown, the main window hidden; when it closes, the record it opened is current again,
// found by kind and key together.
TEST_F(PatientList, AClosedRecordWindowLeavesItsRecordCurrent) {
    FakeRecordWindow* exam = registerFake(RecordWindow::kExamination);
    FakeRecordWindow* lowVision = registerFake(RecordWindow::kLowVision);
    const qint64 patient = addPatient("Rossi", "Mario");
    for (int i = 0; i < 4; ++i) {
        addExamination(0, "2000-01-01", "filler");
        addLowVision(0, "2000-01-01", "filler");
    }
    const qint64 examId = addExamination(patient, "2025-01-01", "vecchia");
    const qint64 lowVisionId = addLowVision(patient, "2026-01-01", "nuova");
    ASSERT_EQ(examId, lowVisionId) << "the two kinds share the key";
    frmMain* w = openList();
    ASSERT_EQ(shownRows(w->TDBGrid2),
              QStringList({"Ipovisione|01/01/2026|nuova", "Esame|01/01/2025|vecchia"}));

    selectRow(w->TDBGrid2, 1);
    click(w->cmdExa[2]);
    EXPECT_EQ(exam->calls, std::vector<std::string>({"Mode=6", "IDPaziente=" + std::to_string(patient),
                                                     "PatientName=ROSSI MARIO",
                                                     "IDScheda=" + std::to_string(examId), "show"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->lastRecId(), examId);
    EXPECT_EQ(w->lastRecType(), "E");
    exam->closeAsTheRecordWindowDoes(w, "E", examId);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(currentRow(w->TDBGrid2), 1);
    EXPECT_EQ(w->txtNote->toPlainText(), "vecchia");

    // A new one: the chooser's first kind; afterwards the newest record is current.
    selectRow(w->TDBGrid2, 0);
    click(w->cmdExa[2]);
    EXPECT_EQ(lowVision->calls.front(), "Mode=6");
    lowVision->closeAsTheRecordWindowDoes(w, "L", lowVisionId);
    EXPECT_EQ(currentRow(w->TDBGrid2), 0);
    exam->calls.clear();
    ScriptedModals modals;
    modals.then([](QDialog* d) { d->findChild<QAbstractButton*>("cmdAzione(1)")->click(); });
    click(w->cmdExa[0]);
    EXPECT_EQ(modals.asked(), std::vector<QString>({"frmSelExaminationType"}));
    EXPECT_EQ(exam->calls, std::vector<std::string>({"IDPaziente=" + std::to_string(patient),
                                                     "PatientName=ROSSI MARIO", "Mode=1", "show"}));
    EXPECT_EQ(w->lastRecId(), -1);
    const qint64 saved = addExamination(patient, "2025-06-01", "appena salvata");
    exam->closeAsTheRecordWindowDoes(w, "E", saved);
    EXPECT_EQ(currentRow(w->TDBGrid2), 1) << "the record just made, not the newest";
    EXPECT_EQ(w->txtNote->toPlainText(), "appena salvata");

    // A new one closed without a save: the record current before it opened is current again, though
    // another record came before it meanwhile.
    selectRow(w->TDBGrid2, 2);
    modals.then([](QDialog* d) { d->findChild<QAbstractButton*>("cmdAzione(1)")->click(); });
    click(w->cmdExa[0]);
    addExamination(patient, "2026-07-01", "di un altro");
    exam->closeAsTheRecordWindowDoes(w, "E", -1);
    EXPECT_EQ(currentRow(w->TDBGrid2), 3);
    EXPECT_EQ(w->txtNote->toPlainText(), "vecchia");
}

TEST_F(PatientList, AnImplantClosedLeavesItsRecordCurrent) {
    const qint64 patient = addPatient("Rossi", "Mario");
    const qint64 plant = addPlant(patient, "2025-01-01", "impianto");
    const qint64 exam = addExamination(patient, "2026-01-01", "esame");
    ASSERT_EQ(plant, exam);
    frmMain* w = openList();
    selectRow(w->TDBGrid2, 1);
    ScriptedModals modals;
    modals.then([](QDialog* d) {
        auto* dialog = static_cast<frmInsPlant*>(d);
        EXPECT_EQ(dialog->Mode(), 2);
        EXPECT_EQ(dialog->IDScheda(), 1);
        dialog->txtNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(dialog->txtNote, " cambiato");
        dialog->cmdAzione[1]->click();
    });
    click(w->cmdExa[2]);
    EXPECT_EQ(modals.asked(), std::vector<QString>({"frmInsPlant"}));
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(currentRow(w->TDBGrid2), 1);
    EXPECT_EQ(w->txtNote->toPlainText(), "impianto cambiato");

    // A new implant: the list is read again from its newest record.
    modals.then([](QDialog* d) {
        d->findChild<QAbstractButton*>("optType(1)")->click();
        d->findChild<QAbstractButton*>("cmdAzione(1)")->click();
    });
    modals.then([patient](QDialog* d) {
        auto* dialog = static_cast<frmInsPlant*>(d);
        EXPECT_EQ(dialog->IDPaziente(), patient);
        EXPECT_EQ(dialog->Mode(), 1);
        dialog->cmdAzione[1]->click();
    });
    click(w->cmdExa[0]);
    EXPECT_EQ(modals.asked(), std::vector<QString>({"frmInsPlant", "frmSelExaminationType", "frmInsPlant"}));
    EXPECT_EQ(shownRows(w->TDBGrid2).size(), 3);
    EXPECT_EQ(shownRows(w->TDBGrid2).value(0), "Impianto|02/01/2026|");
    EXPECT_EQ(currentRow(w->TDBGrid2), 0);
}

TEST_F(PatientList, ChooserCancelAndFrameCloseOpenNothing) {
    FakeRecordWindow* exam = registerFake(RecordWindow::kExamination);
    addPatient("Rossi", "Mario");
    frmMain* w = openList();
    ScriptedModals modals;
    modals.then([](QDialog* d) { d->findChild<QAbstractButton*>("cmdAzione(0)")->click(); });
    modals.then([](QDialog* d) { d->close(); });
    click(w->cmdExa[0]);
    click(w->cmdExa[0]);
    EXPECT_EQ(modals.asked(), std::vector<QString>({"frmSelExaminationType", "frmSelExaminationType"}));
    EXPECT_TRUE(exam->calls.empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(PatientList, ChooserGivesTheKindChosen) {
    registerFake(RecordWindow::kExamination);
    registerFake(RecordWindow::kLowVision);
    const struct {
        int option;  // -1: the option selected when it opens
        int button;  // -1: closed from the title bar
        const char* type;
    } cases[] = {
        {-1, 1, "E"}, {0, 1, "E"}, {1, 1, "P"}, {2, 1, "L"}, {1, 0, "N"}, {1, -1, ""},
    };
    for (const auto& c : cases) {
        frmSelExaminationType chooser;
        chooser.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(chooser.windowTitle(), GetLabel(235));
        EXPECT_TRUE(chooser.optType[0]->isChecked());
        if (c.option >= 0) {
            chooser.optType[c.option]->click();
        }
        if (c.button >= 0) {
            click(chooser.cmdAzione[c.button]);
        } else {
            chooser.close();
        }
        EXPECT_EQ(chooser.RecType(), c.type) << c.option << " " << c.button;
        EXPECT_FALSE(chooser.isVisible());
    }
}

TEST_F(PatientList, KindsWithoutTheirWindowCannotBeChosenOrOpened) {
    frmSelExaminationType chooser;
    chooser.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(chooser.optType[0]->isEnabled());
    EXPECT_TRUE(chooser.optType[1]->isEnabled());
    EXPECT_FALSE(chooser.optType[2]->isEnabled());
    EXPECT_TRUE(chooser.optType[1]->isChecked());
    click(chooser.cmdAzione[1]);
    EXPECT_EQ(chooser.RecType(), "P");

    const qint64 patient = addPatient("Rossi", "Mario");
    addExamination(patient, "2026-01-01", "esame");
    addPlant(patient, "2025-01-01", "impianto");
    addLowVision(patient, "2024-01-01", "ipovisione");
    frmMain* w = openList();
    const bool openable[] = {false, true, false};
    for (int row = 0; row < 3; ++row) {
        selectRow(w->TDBGrid2, row);
        EXPECT_EQ(w->cmdExa[2]->isEnabled(), openable[row]) << row;
    }
}

// The whole patient goes in one transaction: the rows of five tables, no other patient's.
TEST_F(PatientList, DeletingAPatientRemovesExactlyItsRows) {
    const qint64 keep = addPatient("Bianchi", "Anna");
    const qint64 gone = addPatient("Rossi", "Mario");
    for (const qint64 p : {keep, gone}) {
        addExamination(p, "2026-01-01", "e");
        addExamination(p, "2026-01-02", "e");
        addPlant(p, "2026-01-03", "p");
        addLowVision(p, "2026-01-04", "l");
    }
    FileReader file(clinicFile());
    const auto rowsOf = [&](qint64 p) {
        const QString id = QString::number(p);
        return std::vector<int>{
            file.count("SELECT count(*) FROM tblPatients WHERE patient_id = " + id),
            file.count("SELECT count(*) FROM tblExaminations WHERE patient_id = " + id),
            file.count("SELECT count(*) FROM tblZelPlants WHERE patient_id = " + id),
            file.count("SELECT count(*) FROM tblLowVision WHERE patient_id = " + id),
            file.count("SELECT count(*) FROM tblLowVisionAux WHERE lowvision_id IN (SELECT lowvision_id FROM "
                       "tblLowVision WHERE patient_id = " +
                       id + ")"),
        };
    };
    const std::vector<int> everyRow{1, 2, 1, 1, 2};
    ASSERT_EQ(rowsOf(gone), everyRow);
    frmMain* w = openList();
    selectRow(w->TDBGrid1, 1);
    ASSERT_EQ(w->txtSurName->text(), "Rossi");

    box->answer(vbmsg::vbNo);
    click(w->cmdPat[1]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(164));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbCritical);
    EXPECT_EQ(box->shown()[0].title, GetLabel(12));
    EXPECT_EQ(rowsOf(gone), everyRow);

    // A failure midway leaves every row, the list as it was, and says why.
    clinicSql(
        "CREATE TRIGGER failMidway BEFORE DELETE ON tblLowVision BEGIN SELECT RAISE(ABORT, 'disk "
        "trouble'); END");
    box->clear();
    box->answer(vbmsg::vbYes);
    click(w->cmdPat[1]);
    ASSERT_EQ(box->shown().size(), 2u);
    EXPECT_TRUE(box->shown()[1].prompt.startsWith(GetLabel(1661) + " "))
        << box->shown()[1].prompt.toStdString();
    EXPECT_TRUE(box->shown()[1].prompt.contains("disk trouble"));
    EXPECT_EQ(rowsOf(gone), everyRow);
    EXPECT_EQ(currentRow(w->TDBGrid1), 1);
    EXPECT_EQ(names(w).size(), 2);

    clinicSql("DROP TRIGGER failMidway");
    box->clear();
    box->answer(vbmsg::vbYes);
    click(w->cmdPat[1]);
    EXPECT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(rowsOf(gone), std::vector<int>({0, 0, 0, 0, 0}));
    EXPECT_EQ(rowsOf(keep), everyRow);
    EXPECT_EQ(names(w), QStringList({"Bianchi Anna"}));
    EXPECT_EQ(currentRow(w->TDBGrid1), 0);
}

TEST_F(PatientList, APatientAlreadyDeletedIsReported) {
    addPatient("Bianchi", "Anna");
    const qint64 gone = addPatient("Rossi", "Mario");
    frmMain* w = openList();
    selectRow(w->TDBGrid1, 1);
    clinicSql("DELETE FROM tblPatients WHERE patient_id = ?", {gone});
    box->answer(vbmsg::vbYes);
    click(w->cmdPat[1]);
    ASSERT_EQ(box->shown().size(), 2u);
    EXPECT_EQ(box->shown()[1].prompt, GetLabel(1661) + " " + GetLabel(1501));
    EXPECT_EQ(names(w), QStringList({"Bianchi Anna"}));
}

TEST_F(PatientList, DeletingARecordRemovesThatRowOnly) {
    const qint64 patient = addPatient("Rossi", "Mario");
    const qint64 exam = addExamination(patient, "2026-03-01", "esame");
    const qint64 plant = addPlant(patient, "2026-02-01", "impianto");
    const qint64 lowVision = addLowVision(patient, "2026-01-01", "ipovisione");
    addLowVision(patient, "2025-01-01", "altra");
    FileReader file(clinicFile());
    frmMain* w = openList();
    const struct {
        int question;
        QString remaining;
        QString check;
    } steps[] = {
        {165, "SELECT count(*) FROM tblExaminations",
         QString("SELECT count(*) FROM tblExaminations WHERE examination_id = %1").arg(exam)},
        {166, "SELECT count(*) FROM tblZelPlants",
         QString("SELECT count(*) FROM tblZelPlants WHERE plant_id = %1").arg(plant)},
        {165, "SELECT count(*) FROM tblLowVisionAux",
         QString("SELECT count(*) FROM tblLowVisionAux WHERE lowvision_id = %1").arg(lowVision)},
    };
    const int remainingAfter[] = {0, 0, 2};
    for (size_t i = 0; i < std::size(steps); ++i) {
        box->clear();
        box->answer(vbmsg::vbYes);
        click(w->cmdExa[1]);
        ASSERT_EQ(box->shown().size(), 1u) << i;
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(steps[i].question)) << i;
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbCritical) << i;
        EXPECT_EQ(file.count(steps[i].check), 0) << i;
        EXPECT_EQ(file.count(steps[i].remaining), remainingAfter[i]) << i;
        EXPECT_EQ(int(shownRows(w->TDBGrid2).size()), 3 - int(i)) << i;
    }
    EXPECT_EQ(file.count("SELECT count(*) FROM tblLowVision"), 1);

    // A record someone else deleted meanwhile.
    clinicSql("DELETE FROM tblLowVision");
    box->clear();
    box->answer(vbmsg::vbYes);
    click(w->cmdExa[1]);
    ASSERT_EQ(box->shown().size(), 2u);
    EXPECT_EQ(box->shown()[1].prompt, GetLabel(1662) + " " + GetLabel(1660));
    EXPECT_TRUE(shownRows(w->TDBGrid2).isEmpty());
}

TEST_F(PatientList, EmailOpensTheEncodedAddress) {
    addPatient("A", "senza", QVariant());
    addPatient("B", "vuoto", "  ");
    addPatient("C", "con", "mario rossi?subject=x&cc=y@esempio.it");
    frmMain* w = openList();
    for (int row : {0, 1}) {
        box->clear();
        selectRow(w->TDBGrid1, row);
        click(w->cmdPat[5]);
        ASSERT_EQ(box->shown().size(), 1u) << row;
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(284)) << row;
        EXPECT_EQ(box->shown()[0].title, GetLabel(12)) << row;
    }
    EXPECT_TRUE(shell->openedUrls.empty());
    box->clear();
    selectRow(w->TDBGrid1, 2);
    click(w->cmdPat[5]);
    EXPECT_TRUE(box->shown().empty());
    ASSERT_EQ(shell->openedUrls.size(), 1u);
    EXPECT_EQ(shell->openedUrls[0], "mailto:mario%20rossi%3Fsubject=x&cc=y@esempio.it");

    shell->openSucceeds = false;
    click(w->cmdPat[5]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1663));
}

TEST_F(PatientList, ChartAndPrintListReachTheirWindows) {
    FakeRecordWindow* chart = registerFake(RecordWindow::kChart);
    auto* report = new FakeReport;
    FormRegistry::registerFactory(QLatin1String(ReportWindow::kDesignName), [report] { return report; });
    addPatient("Bianchi", "Anna");
    const qint64 rossi = addPatient("Rossi", "Mario");
    frmMain* w = openList();
    EXPECT_TRUE(w->cmdPat[3]->isEnabled());
    EXPECT_TRUE(w->cmdPat[4]->isEnabled());
    selectRow(w->TDBGrid1, 1);
    click(w->cmdPat[3]);
    EXPECT_EQ(chart->calls, std::vector<std::string>({"IDScheda=" + std::to_string(rossi), "show"}));
    click(w->cmdPat[4]);
    EXPECT_EQ(report->calls, std::vector<std::string>({"PrintType=1", "show"}));
}

// Edit opens the patient without waiting and finds the patient again in a list read anew, however far down.
TEST_F(PatientList, EditOpensThePatientAndReselectsIt) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
        "INSERT INTO tblPatients (surname, firstname) SELECT printf('Cognome%03d', i), 'Nome' FROM n");
    frmMain* w = openList();
    auto* model = static_cast<QSqlQueryModel*>(w->TDBGrid1->model());
    ASSERT_EQ(model->rowCount(), 400) << "the whole list from the first screen on";
    selectRow(w->TDBGrid1, 350);
    const qint64 id = value(w->TDBGrid1, 350, "patient_id").toLongLong();
    // Another user's new patient, listed first.
    clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Aaron', 'Primo')");
    click(w->cmdPat[2]);
    frmPatient* patient = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<frmPatient*>(top); p && p->isVisible()) {
            patient = p;
        }
    }
    ASSERT_NE(patient, nullptr);
    EXPECT_EQ(patient->Mode(), 6);
    EXPECT_EQ(patient->IDScheda(), id);
    EXPECT_EQ(patient->txtSurName->text(), "Cognome351");
    EXPECT_EQ(value(w->TDBGrid1, 0, "surname").toString(), "Aaron");
    EXPECT_EQ(currentRow(w->TDBGrid1), 351);
    EXPECT_EQ(w->txtSurName->text(), "Cognome351");

    // A double-click on a row does the same.
    w->TDBGrid1->scrollToTop();
    const QPoint first = w->TDBGrid1->visualRect(model->index(0, 1)).center();
    QTest::mouseClick(w->TDBGrid1->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(w->TDBGrid1->viewport(), Qt::LeftButton, {}, first);
    int patients = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmPatient*>(top) && top->isVisible()) {
            ++patients;
        }
    }
    EXPECT_EQ(patients, 2);
}

// After New patient the list is read again; the patient saved is current, else the one current before.
// A keyword that does not find the patient saved gives way to the whole list.
TEST_F(PatientList, NewPatientRereadsTheListWithTheSavedOrTheChosenPatientCurrent) {
    addPatient("Rossi", "Mario");
    addPatient("Rossetti", "Ada");
    addPatient("Bianchi", "Anna");
    frmMain* w = openList();
    const auto typed = [](const char* surname, bool save) {
        return [surname, save](QDialog* d) {
            auto* patient = static_cast<frmPatient*>(d);
            QTest::keyClicks(patient->txtFirstName, "Zoe");
            QTest::keyClicks(patient->txtSurName, surname);
            QTest::keyClicks(patient->txtBirthDate, "01/02/1990");
            if (save) {
                patient->cmdAzione[2]->click();
                patient->cmdAzione[0]->click();
            } else {
                patient->cmdAzione[3]->click();
            }
        };
    };
    const struct {
        const char* keyword;
        int chosen;
        const char* surname;
        bool save;
        const char* keywordAfter;
        QStringList listed;
        int current;
        const char* shown;
    } cases[] = {
        {"",
         0,
         "Zanetti",
         true,
         "",
         {"Bianchi Anna", "Rossetti Ada", "Rossi Mario", "Zanetti Zoe"},
         3,
         "Zanetti"},
        {"ross", 1, "Rossa", false, "ross", {"Rossetti Ada", "Rossi Mario"}, 1, "Rossi"},
        {"ross", 1, "Rossa", true, "ross", {"Rossa Zoe", "Rossetti Ada", "Rossi Mario"}, 0, "Rossa"},
        {"ross",
         1,
         "Verdi",
         true,
         "",
         {"Bianchi Anna", "Rossa Zoe", "Rossetti Ada", "Rossi Mario", "Verdi Zoe", "Zanetti Zoe"},
         4,
         "Verdi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " " + c.surname + (c.save ? " saved" : " cancelled"));
        w->txtKeyword->setText(QString::fromUtf8(c.keyword));
        selectRow(w->TDBGrid1, c.chosen);
        ScriptedModals modals;
        modals.then(typed(c.surname, c.save));
        click(w->cmdPat[0]);
        EXPECT_TRUE(box->shown().empty());
        EXPECT_EQ(w->txtKeyword->text(), c.keywordAfter);
        EXPECT_EQ(names(w), c.listed);
        EXPECT_EQ(currentRow(w->TDBGrid1), c.current);
        EXPECT_EQ(w->txtSurName->text(), c.shown);
    }
}

// Another program's patient committed while the list reads the names written (after another commit of that
// program) is listed at the next key, though the read did not see it.
TEST_F(PatientList, APatientCommittedWhileEveryNameIsReadIsListedAtTheNextKey) {
    addSearchPatients();
    frmMain* w = openList();
    QSqlDatabase search;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QLatin1String("patientsearch:"))) {
            search = QSqlDatabase::database(name, false);
        }
    }
    ASSERT_TRUE(search.isOpen());
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "test:other-program");
        other.setDatabaseName(clinicFile());
        ASSERT_TRUE(other.open());
        const auto commit = [&other](const char* surname) {
            QSqlQuery insert(other);
            insert.prepare("INSERT INTO tblPatients (surname, firstname) VALUES (?, 'Ada')");
            insert.addBindValue(QString::fromUtf8(surname));
            EXPECT_TRUE(insert.exec());
        };
        commit("Rossetti");
        bool committed = false;
        const StatementRows during(search, [&](const char* sql) {
            // A read of names, not of the file's note of the patients written.
            if (!committed && std::strstr(sql, "tblPatients") && !std::strstr(sql, "tblPatientsWritten")) {
                committed = true;
                commit("Rossetto");
            }
        });
        typeKeys(w->txtKeyword, "r");
        EXPECT_TRUE(committed);
        // The read began before the commit: the list is the one it read.
        EXPECT_TRUE(names(w).contains("Rossetti Ada"));
        EXPECT_FALSE(names(w).contains("Rossetto Ada"));
        typeKeys(w->txtKeyword, "o");
        EXPECT_EQ(names(w), QStringList({"Rossetti Ada", "Rossetto Ada", "Rossi Mario",
                                         QString::fromUtf8("rossini Élodie"), "Scontox50 Piero"}));
        other.close();
    }
    QSqlDatabase::removeDatabase("test:other-program");
}

// The list reads again only the patients the program itself wrote since its last look, from the keys its
// connection noted. After more writes than that note keeps, with no look in between, a patient written
// just after the look is still listed at the next key.
TEST_F(PatientList, APatientWrittenBeforeManyOtherWritesIsListedAtTheNextKey) {
    // The note keeps at least its last 4096 keys and at most twice that.
    constexpr int kBefore = 8000;
    constexpr int kAfter = 4099;
    const auto bulk = [](int count) {
        clinicSql(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO tblPatients (surname, firstname) SELECT 'Bulk' || i, 'Ada' FROM n")
                      .arg(count));
    };
    addPatient("Rossi", "Mario");
    frmMain* w = openList();
    bulk(kBefore);
    typeKeys(w->txtKeyword, "z");
    EXPECT_TRUE(names(w).isEmpty()) << names(w).join(", ").toStdString();
    addPatient("Zanardi", "Ugo");
    clinicSql(
        QString(
            "UPDATE tblPatients SET firstname = 'Eva' WHERE patient_id IN "
            "(SELECT patient_id FROM tblPatients WHERE surname LIKE 'Bulk%' ORDER BY patient_id LIMIT %1)")
            .arg(kAfter));
    typeKeys(w->txtKeyword, "a");
    EXPECT_EQ(names(w), QStringList({"Zanardi Ugo"}));
    // Every written patient is there with its new name.
    w->txtKeyword->clear();
    typeKeys(w->txtKeyword, "bulk1");
    EXPECT_TRUE(names(w).contains("Bulk1 Eva")) << names(w).mid(0, 3).join(", ").toStdString();
}

// Exit is the main window's: a patient still being edited is named first, and No keeps the program running.
TEST_F(PatientList, ExitAsksAboutPatientsBeingEdited) {
    addPatient("Rossi", "Mario");
    QPointer<QWidget> mdi = openMainWindow();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->window(), mdi.data());
    QCoreApplication::processEvents();

    click(list->cmdPat[2]);
    QPointer<frmPatient> patient = shownPatient();
    ASSERT_TRUE(patient);
    click(patient->cmdAzione[1]);
    ASSERT_TRUE(patient->isEditing());

    box->answer(vbmsg::vbNo);
    click(list->cmdAzione[0]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1664) + "\nRossi Mario\n\n" + GetLabel(1665));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2);
    EXPECT_TRUE(gConn.isOpen());
    EXPECT_TRUE(mdi->isVisible());
    EXPECT_TRUE(patient->isVisible());

    box->answer(vbmsg::vbYes);
    click(list->cmdAzione[0]);
    EXPECT_FALSE(gConn.isValid());
    EXPECT_FALSE(gConnCfg.isValid());
    dropClosedWindows();
    EXPECT_TRUE(patient.isNull());
    EXPECT_TRUE(mdi.isNull());
    EXPECT_TRUE(list.isNull());
    for (const QString& name : QSqlDatabase::connectionNames()) {
        EXPECT_FALSE(name.startsWith("datacontrol:") || name.startsWith("patientsearch:"))
            << name.toStdString();
    }
}

TEST_F(PatientList, ExitWithNothingBeingEditedAsksNothing) {
    addPatient("Rossi", "Mario");
    QPointer<QWidget> mdi = openMainWindow();
    click(list->cmdPat[2]);
    click(list->cmdAzione[0]);
    EXPECT_TRUE(box->shown().empty());
    EXPECT_FALSE(gConn.isValid());
    dropClosedWindows();
    EXPECT_TRUE(mdi.isNull());
    for (QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<frmPatient*>(top)) << "the patient window is closed";
    }
}

namespace {

// The ways out of the program while a patient window is open: the main window's File > Exit, its frame's
// close box, and the list's Exit button.
struct WayOut {
    const char* name;
    void (*leave)(frmMDI* mdi, frmMain* list);
};

const WayOut kWaysOut[] = {
    {"FileExit", [](frmMDI* mdi, frmMain*) { mdi->menuItem("mnuEsci")->trigger(); }},
    {"FrameClose", [](frmMDI* mdi, frmMain*) { mdi->windowHandle()->close(); }},
    {"ListExit", [](frmMDI*, frmMain* list) { click(list->cmdAzione[0]); }},
};

void PrintTo(const WayOut& way, std::ostream* os) {
    *os << way.name;
}

class PatientListExit : public PatientList, public ::testing::WithParamInterface<WayOut> {};

}  // namespace

// Every way out asks about the patient being edited: No keeps the program, the window and its input, which
// can still be saved; Yes closes the window, releases both connections and ends the event loop, no window
// left.
TEST_P(PatientListExit, AsksAboutThePatientBeingEditedThenEndsTheProgram) {
    const qint64 id = addPatient("Rossi", "Mario");
    clinicSql("UPDATE tblPatients SET birthdate = '1950-03-04' WHERE patient_id = ?", {id});
    QPointer<frmMDI> mdi = openMainWindow();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->window(), mdi.data());

    click(list->cmdPat[2]);
    QPointer<frmPatient> patient = shownPatient();
    ASSERT_TRUE(patient);
    click(patient->cmdAzione[1]);
    QTest::keyClicks(patient->txtAddress1, "Via Roma 1");
    ASSERT_TRUE(patient->isEditing());
    const QString question = GetLabel(1664) + "\nRossi Mario\n\n" + GetLabel(1665);
    const FileReader file(clinicFile());
    const QString saved =
        QStringLiteral("SELECT COUNT(*) FROM tblPatients WHERE patient_id = %1 AND address1 = '%2'").arg(id);

    box->answer(vbmsg::vbNo);
    GetParam().leave(mdi, list);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, question);
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2);
    dropClosedWindows();
    ASSERT_TRUE(mdi);
    EXPECT_TRUE(mdi->isVisible());
    EXPECT_TRUE(list && list->isVisible());
    ASSERT_TRUE(patient);
    EXPECT_TRUE(patient->isVisible());
    EXPECT_TRUE(patient->isEditing());
    EXPECT_EQ(patient->txtAddress1->text(), "Via Roma 1");
    click(patient->cmdAzione[2]);
    EXPECT_EQ(box->shown().size(), 1u) << box->shown().back().prompt.toStdString();
    EXPECT_EQ(file.count(saved.arg("Via Roma 1")), 1);

    // Edited again; this time the input is let go.
    click(patient->cmdAzione[1]);
    patient->txtAddress1->clear();
    QTest::keyClicks(patient->txtAddress1, "Via Po 2");
    box->clear();
    box->answer(vbmsg::vbYes);
    const ProgramEnding ending;
    EXPECT_EQ(ending.run([&] { GetParam().leave(mdi, list); }), 0) << "the event loop ends";
    dropClosedWindows();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, question);
    EXPECT_FALSE(gConn.isValid());
    EXPECT_FALSE(gConnCfg.isValid());
    EXPECT_FALSE(gUser);
    EXPECT_TRUE(patient.isNull());
    EXPECT_TRUE(mdi.isNull());
    EXPECT_TRUE(list.isNull());
    EXPECT_EQ(ProgramEnding::shownWindows(), std::vector<std::string>());
    EXPECT_EQ(file.count(saved.arg("Via Roma 1")), 1);
    EXPECT_EQ(file.count(saved.arg("Via Po 2")), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, PatientListExit, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// A window of another part of the program, shown without waiting, that may refuse to close (as one asking
// the user would).
class OtherWindow : public QWidget {
public:
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (refuse) {
            event->ignore();
        } else {
            event->accept();
        }
    }
};

}  // namespace

// The exit closes every other window before it releases anything; one that stays open keeps the program.
TEST_F(PatientList, ExitClosesEveryOtherWindowFirstAndStopsAtOneThatStays) {
    QPointer<frmMDI> mdi = openMainWindow();
    auto closing = std::make_unique<OtherWindow>();
    auto staying = std::make_unique<OtherWindow>();
    staying->refuse = true;
    closing->show();
    staying->show();
    QCoreApplication::processEvents();

    mdi->menuItem("mnuEsci")->trigger();
    dropClosedWindows();
    EXPECT_FALSE(closing->isVisible());
    EXPECT_TRUE(staying->isVisible());
    ASSERT_TRUE(mdi);
    EXPECT_TRUE(mdi->isVisible());
    EXPECT_TRUE(gConn.isOpen());
    EXPECT_TRUE(gConnCfg.isOpen());

    staying->refuse = false;
    const ProgramEnding ending;
    EXPECT_EQ(ending.run([&] { mdi->menuItem("mnuEsci")->trigger(); }), 0) << "the event loop ends";
    dropClosedWindows();
    EXPECT_FALSE(staying->isVisible());
    EXPECT_TRUE(mdi.isNull());
    EXPECT_FALSE(gConn.isValid());
    EXPECT_FALSE(gConnCfg.isValid());
    EXPECT_TRUE(box->shown().empty());
}

// Ctrl+Tab and Ctrl+Shift+Tab switch the tabs from wherever the focus is, the grids included, in the main
// window (whose own area would take the keys to go from window to window), and the row
// the user had stays current.
TEST_F(PatientList, CtrlTabSwitchesTheTabsFromTheGridsAndTheKeywordBox) {
    addPatient("Rossi", "Mario");
    addPatient("Verdi", "Luca");
    addPatient("Bianchi", "Anna");
    // Inside the main window, as the program shows it.
    frmMDI* mdi = openMainWindow();
    frmMain* w = list.data();
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(mdi);
    w->TDBGrid1->setFocus();
    QTest::keyClick(w->TDBGrid1, Qt::Key_Down);
    const int row = currentRow(w->TDBGrid1);
    ASSERT_EQ(row, 1);
    const struct {
        const char* from;
        int tab;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int then;
    } cases[] = {
        {"patient grid", 0, Qt::Key_Tab, Qt::ControlModifier, 1},
        {"record grid", 1, Qt::Key_Tab, Qt::ControlModifier, 0},
        {"patient grid", 0, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {"record grid", 1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {"keyword box", 0, Qt::Key_Tab, Qt::ControlModifier, 1},
        {"keyword box", 0, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.then));
        w->SSTab1->setCurrentIndex(c.tab);
        QWidget* from = std::string(c.from) == "patient grid"  ? static_cast<QWidget*>(w->TDBGrid1)
                        : std::string(c.from) == "record grid" ? static_cast<QWidget*>(w->TDBGrid2)
                                                               : static_cast<QWidget*>(w->txtKeyword);
        from->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), from);
        QTest::keyClick(from, c.key, c.modifiers);
        EXPECT_EQ(w->SSTab1->currentIndex(), c.then);
        EXPECT_EQ(currentRow(w->TDBGrid1), row);
    }
    EXPECT_EQ(w->txtSurName->text(), "Rossi") << "the chosen patient's records are shown";
    EXPECT_TRUE(box->shown().empty());
}

namespace {

// Where the scroll bar draws its part now.
QRect partOf(const QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// A press on the scroll bar's part, a move to the point and a release there, as the mouse drags it.
void dragScrollBar(QScrollBar* bar, QStyle::SubControl part, QPoint to) {
    const QPoint from = partOf(bar, part).center();
    const auto send = [bar](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QCoreApplication::processEvents();
}

}  // namespace

// Over thousands of patients the scroll bar spans every patient from the list's first screen on, and every
// way to the end of the list reaches the last one: End and Ctrl+End in the grid (which make it current),
// the thumb dragged to the bottom and past it, the track clicked below the thumb and the arrow at its end.
TEST_F(PatientList, EveryWayToTheEndOfTheListReachesTheLastPatient) {
    constexpr int kPatients = 2500;
    clinicSql(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                      "INSERT INTO tblPatients (surname, firstname) SELECT printf('Cognome%04d', i), "
                      "printf('Nome%d', i) FROM n")
                  .arg(kPatients));
    frmMDI* mdi = openMainWindow();
    ASSERT_TRUE(list);
    mdi->resize(1366, 768);
    QCoreApplication::processEvents();
    QTableView* grid = list->TDBGrid1;
    QScrollBar* bar = grid->verticalScrollBar();
    const auto* model = grid->model();
    EXPECT_EQ(model->rowCount(), kPatients);
    EXPECT_EQ(bar->maximum() + bar->pageStep(), kPatients) << "the scroll bar spans another list";
    const auto lastInSight = [grid, model] {
        const QRect last = grid->visualRect(model->index(model->rowCount() - 1, 1));
        return grid->viewport()->rect().contains(last);
    };
    const auto lastSurname = [grid, model] {
        return value(grid, model->rowCount() - 1, "surname").toString();
    };

    const struct {
        const char* way;
        std::function<void()> go;
        bool current;
    } ways[] = {
        {"End", [grid] { QTest::keyClick(grid, Qt::Key_End); }, true},
        {"Ctrl+End", [grid] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); }, true},
        {"the thumb dragged to the bottom",
         [bar] {
             dragScrollBar(bar, QStyle::SC_ScrollBarSlider, QPoint(bar->width() / 2, bar->height() + 40));
         },
         false},
        {"the track clicked below the thumb, then the arrow at its end, until they stop",
         [bar] {
             for (QRect below = partOf(bar, QStyle::SC_ScrollBarAddPage); !below.isEmpty();
                  below = partOf(bar, QStyle::SC_ScrollBarAddPage)) {
                 QTest::mouseClick(bar, Qt::LeftButton, {}, below.center());
             }
             for (int before = -1; before != bar->value();) {
                 before = bar->value();
                 QTest::mouseClick(bar, Qt::LeftButton, {},
                                   partOf(bar, QStyle::SC_ScrollBarAddLine).center());
             }
         },
         false},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        grid->scrollToTop();
        ASSERT_EQ(currentRow(grid), 0);
        ASSERT_FALSE(lastInSight());
        w.go();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TRUE(lastInSight());
        EXPECT_EQ(lastSurname(), QString("Cognome%1").arg(kPatients));
        if (w.current) {
            EXPECT_EQ(currentRow(grid), kPatients - 1);
            EXPECT_EQ(list->txtSurName->text(), lastSurname());
        }
    }
}

namespace {

// The patient list's grid's first paint, in any window, and whether its list had every name at hand then.
class FirstPaint : public QObject {
public:
    FirstPaint() { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    std::atomic<bool> painted{false};
    bool namesAtHand = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == QLatin1String("TDBGrid1")) {
            for (QObject* o = watched; o; o = o->parent()) {
                if (auto* list = qobject_cast<frmMain*>(o)) {
                    namesAtHand = list->namesAtHand();
                }
            }
            painted = true;
        }
        return false;
    }
};

}  // namespace

// The main window's list is drawn before a single patient's names are read: the search has none at hand
// when the list is first drawn, and reads them all on their thread afterwards.
TEST_F(PatientList, TheMainWindowsFirstScreenReadsNoNameBeforeItIsDrawn) {
    addSearchPatients();
    FirstPaint grid;
    std::atomic<int> before{0};
    std::atomic<int> after{0};
    std::atomic<bool> apart{false};
    const Qt::HANDLE interfaceThread = QThread::currentThreadId();
    {
        // Each row that a read of every patient's names gives on a connection apart.
        const NewConnections reads({}, [&](const char* sql) {
            if (sql && std::strcmp(sql, "SELECT patient_id, surname, firstname FROM tblPatients") == 0) {
                ++(grid.painted ? after : before);
                apart = apart || QThread::currentThreadId() != interfaceThread;
            }
        });
        openMainWindow();
        ASSERT_TRUE(list);
    }
    ASSERT_TRUE(grid.painted);
    EXPECT_FALSE(grid.namesAtHand) << "the names were read before the list was drawn";
    EXPECT_EQ(before, 0) << "names read before the list was drawn";
    EXPECT_GT(after, 0) << "the names were never read on their thread";
    EXPECT_TRUE(apart);
    EXPECT_EQ(names(list).size(), 8);
}

// Patients of equal names (letter case aside) stand in the order of their keys: on the first screen, which
// the engine orders (from the end too, for the last rows), once the names are read and kept, for a keyword,
// and after two more of them are written.
TEST_F(PatientList, HomonymsStandInKeyOrderOnTheFirstScreenAndOnceTheNamesAreRead) {
    // Three kinds of equal names, at the start (no surname), in the middle and at the end of the list, each
    // written in several letter cases, their keys spread among other patients'; the last kind reaches over
    // from the first step of rows into the next, which is read from the end.
    const std::pair<QVariant, QString> homonyms[] = {
        {QVariant(), "Zeno"}, {"Bianchi", "Anna"},  {"zanetti", "Luca"}, {"BIANCHI", "anna"},
        {"Zanetti", "LUCA"},  {QVariant(), "zeno"}, {"bianchi", "ANNA"}, {"ZANETTI", "luca"},
    };
    for (int i = 0; i < 300; ++i) {
        const auto& [surname, firstname] = homonyms[size_t(i / 2) % std::size(homonyms)];
        addPatient(i % 2 == 0 ? surname : QVariant(QString("Neri%1").arg(300 - i, 3, 10, QChar('0'))),
                   i % 2 == 0 ? QVariant(firstname) : QVariant("Ada"));
    }
    const auto inOrder = [](const QString& keyword) {
        const QString pattern = PatientSearch::likePattern(keyword);
        QSqlQuery q = clinicSql(
            "SELECT patient_id FROM tblPatients WHERE ? OR UCASE(surname) LIKE ? ESCAPE '\\' OR "
            "UCASE(firstname) LIKE ? ESCAPE '\\' ORDER BY surname COLLATE UNOCASE, firstname COLLATE "
            "UNOCASE, "
            "patient_id",
            {keyword.isEmpty(), pattern, pattern});
        QList<qint64> keys;
        while (q.next()) {
            keys << q.value(0).toLongLong();
        }
        return keys;
    };
    const auto listed = [this] {
        QList<qint64> keys;
        for (int row = 0; row < list->TDBGrid1->model()->rowCount(); ++row) {
            keys << value(list->TDBGrid1, row, "patient_id").toLongLong();
        }
        return keys;
    };

    auto held = std::make_unique<HeldNames>();
    openMainWindow(false);
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->reached(); }));
    EXPECT_EQ(listed(), inOrder("")) << "on the first screen";
    EXPECT_TRUE(held->held()) << "the names came before the first screen was read";
    held.reset();
    awaitNames(list);

    typeKeys(list->txtKeyword, "a");
    EXPECT_EQ(listed(), inOrder("a")) << "for a keyword";
    QTest::keyClick(list->txtKeyword, Qt::Key_Backspace);
    EXPECT_EQ(listed(), inOrder("")) << "with the names kept";
    addPatient("Bianchi", "Anna");
    addPatient(QVariant(), "ZENO");
    typeKeys(list->txtKeyword, "n");
    EXPECT_EQ(listed(), inOrder("n")) << "with the new ones";
}
