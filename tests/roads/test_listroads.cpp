#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QGroupBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSqlQueryModel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/frmmdi.h"
#include "core/generale.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "platform/datebox.h"
#include "records/frmpatient.h"
#include "records/patientsearch.h"
#include "roads/roadsfixture.h"
#include "roads/useractions.h"
#include "roads/xwindows.h"
#include "support/heldnames.h"
#include "support/sqlitetool.h"
#include "support/statementrows.h"

namespace {

constexpr int kPatients = 1200;

// A practice whose patient list runs over several pages: names in both cases (also of letters beyond ASCII),
// with accents, apostrophes and blanks, without a surname or a first name, equal names told apart by key. The
// patient of the fixture has two older examinations.
class ListRoads : public Roads {
protected:
    void addToClinic(const QSqlDatabase& c) const override {
        db::exec(c,
                 QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO tblPatients (surname, firstname) SELECT "
                     "CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN printf('Ferrò%03d', i % 50) "
                     "WHEN 2 THEN printf('FERRO%03d', i % 50) WHEN 3 THEN printf('d''Angelo %03d', i % 40) "
                     "WHEN 4 THEN printf('%s%02d', CASE (i / 7) % 2 WHEN 0 THEN 'Élodie' ELSE 'élodie' END, "
                     "(i / 14) % 20) "
                     "WHEN 5 THEN 'Neri' ELSE printf('rossi%04d', i) "
                     "END, CASE i % 3 WHEN 0 THEN NULL WHEN 1 THEN 'Anna' ELSE 'Zoë' END FROM n")
                     .arg(kPatients));
        for (const char* date : {"2015-04-01", "2018-09-12"}) {
            db::exec(c, QStringLiteral("INSERT INTO tblExaminations (patient_id, exdate) VALUES (?, ?)"),
                     {kPatient, QString::fromLatin1(date)});
        }
    }

    // Every patient's key in the list's order, as the engine orders the names with the program's text
    // order: those whose names contain the keyword, or all.
    static QList<qint64> keysInOrder(const QString& keyword = {}) {
        const QString pattern = PatientSearch::likePattern(keyword);
        QSqlQuery q =
            db::select(gConn,
                       QStringLiteral("SELECT patient_id FROM tblPatients WHERE UCASE(surname) LIKE ? "
                                      "ESCAPE '\\' OR UCASE(firstname) LIKE ? ESCAPE '\\' OR ? "
                                      "ORDER BY surname COLLATE UNOCASE, firstname COLLATE UNOCASE, "
                                      "patient_id"),
                       {pattern, pattern, keyword.isEmpty()});
        QList<qint64> keys;
        while (q.next()) {
            keys << q.value(0).toLongLong();
        }
        return keys;
    }

    QSqlQueryModel* patients() const { return list->TData1->model(); }

    // The keys of the rows the list has read so far.
    QList<qint64> listedKeys() const {
        QList<qint64> keys;
        for (int r = 0; r < patients()->rowCount(); ++r) {
            keys << datagrid::cell(patients(), r, QStringLiteral("patient_id")).toLongLong();
        }
        return keys;
    }

    // The list scrolled down as the user drags its thumb to the bottom.
    void scrollToTheEnd() const {
        QScrollBar* bar = list->TDBGrid1->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }

    // What the user has of the patient list: its rows, the current one, where it is scrolled, the name shown.
    struct Shown {
        QList<qint64> keys;
        int current = -1;
        int scrolled = -1;
        QString surname;
        bool operator==(const Shown&) const = default;
        friend void PrintTo(const Shown& s, std::ostream* os) {
            *os << s.keys.size() << " rows, current " << s.current << ", scrolled to " << s.scrolled << ", "
                << s.surname.toStdString();
        }
    };
    Shown shown() const {
        return {listedKeys(), list->TDBGrid1->currentIndex().row(),
                list->TDBGrid1->verticalScrollBar()->value(), list->txtSurName->text()};
    }

    // The list scrolled to a patient, and the patient clicked.
    void scrollAndClick(qint64 key) const {
        const QModelIndex at = patients()->index(int(listedKeys().indexOf(key)), 1);
        list->TDBGrid1->scrollTo(at, QAbstractItemView::PositionAtCenter);
        QTest::mouseClick(list->TDBGrid1->viewport(), Qt::LeftButton, {},
                          list->TDBGrid1->visualRect(at).center());
    }

    // Counts, from now on, the rows that the patient list's statements and the record list's give on their
    // connections: the grids' own and the search's.
    class Reads {
    public:
        explicit Reads(const frmMain* list) {
            QStringList names = {list->TData1->connectionName(), list->TData2->connectionName()};
            for (const QString& name : QSqlDatabase::connectionNames()) {
                if (name.startsWith(QLatin1String("patientsearch:"))) {
                    names << name;
                }
            }
            for (const QString& name : names) {
                rows_.push_back(std::make_unique<StatementRows>(
                    QSqlDatabase::database(name, false), [this](const char* sql) {
                        const bool records = std::strstr(sql, "qryExaminations") != nullptr;
                        ++(records ? recordRows : patientRows);
                    }));
            }
        }
        int patientRows = 0;
        int recordRows = 0;

    private:
        std::vector<std::unique_ptr<StatementRows>> rows_;
    };
};

}  // namespace

// Signed in, the list shows the first patients in order and spans every patient, without having read the
// rest; scrolled to the end it reads the last patients alone, and a keyword finds every patient whose names
// hold it.
TEST_F(ListRoads, TheSignInListShowsItsFirstScreenAndReadsTheRestOnDemand) {
    const QList<qint64> all = keysInOrder();
    ASSERT_EQ(all.size(), kPatients + 1);
    ASSERT_TRUE(waitFor([&] { return patients()->rowCount() > 0; }));
    EXPECT_EQ(patients()->rowCount(), all.size());
    EXPECT_EQ(list->TDBGrid1->currentIndex().row(), 0);
    Reads reads(list);
    QList<qint64> firstScreen;
    for (int r = 0; list->TDBGrid1->rowViewportPosition(r) < list->TDBGrid1->viewport()->height(); ++r) {
        firstScreen << datagrid::cell(patients(), r, QStringLiteral("patient_id")).toLongLong();
    }
    EXPECT_EQ(firstScreen, all.mid(0, firstScreen.size()));
    EXPECT_EQ(reads.patientRows, 0) << "the first screen was read again";

    scrollToTheEnd();
    const QRect last = list->TDBGrid1->visualRect(patients()->index(patients()->rowCount() - 1, 1));
    EXPECT_TRUE(list->TDBGrid1->viewport()->rect().intersects(last)) << "the last patient is not in sight";
    EXPECT_GT(reads.patientRows, 0);
    EXPECT_LT(reads.patientRows, all.size() - firstScreen.size()) << "every row was read on the way";
    EXPECT_EQ(listedKeys(), all);

    ASSERT_TRUE(waitFor([&] { return list->namesAtHand(); }));
    for (const char* keyword : {"ferr", "ZO", "d'a", ""}) {
        SCOPED_TRACE(keyword);
        list->txtKeyword->clear();
        QTest::keyClicks(list->txtKeyword, QString::fromUtf8(keyword));
        scrollToTheEnd();
        EXPECT_EQ(listedKeys(), keysInOrder(QString::fromUtf8(keyword)));
    }
}

// From the main menu the chart covers the main window with its list; nothing changed the list, so after
// Escape it is as it was, scrolled where it was, read again by no statement.
TEST_F(ListRoads, BackFromTheMenusChartTheListIsAsItWasAndIsNotReadAgain) {
    auto* mdi = qobject_cast<frmMDI*>(FormRegistry::byName("frmMDI"));
    ASSERT_NE(mdi, nullptr);
    scrollAndClick(keysInOrder().at(400));
    const Shown before = shown();
    ASSERT_GT(before.current, 300);
    ASSERT_GT(before.scrolled, 0);
    // The names are read once, after the list is first drawn, whatever happens later.
    ASSERT_TRUE(waitFor([&] { return list->namesAtHand(); }));
    Reads reads(list);
    // The chart runs modal: it is left from inside its loop.
    bool chartSeen = false;
    ASSERT_TRUE(fromMainMenu("mnuArdentis", [&] {
        frmPoster* chart = onScreen<frmPoster>();
        if (!chart || !exposed(chart)) {
            return false;
        }
        chartSeen = true;
        typeOnChart(chart, Qt::Key_Escape);
        return true;
    })) << seenTexts();
    ASSERT_TRUE(chartSeen) << seenTexts();
    ASSERT_TRUE(waitFor([&] { return exposed(mdi); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(reads.patientRows, 0);
    EXPECT_EQ(reads.recordRows, 0);
}

// New examination for a patient far down the list, a chart from it left with Escape, the examination saved
// and closed: the patient list is as it was and not read again, the record list shows the new
// examination at its place, the newest, before the patient's two older ones.
TEST_F(ListRoads, BackFromTheExaminationTheListIsAsItWasWithTheNewExaminationInItsPlace) {
    scrollAndClick(kPatient);
    ASSERT_EQ(datagrid::cell(patients(), list->TDBGrid1->currentIndex().row(), QStringLiteral("patient_id"))
                  .toInt(),
              kPatient);
    const Shown before = shown();
    ASSERT_GT(before.scrolled, 0);
    ASSERT_TRUE(waitFor([&] { return list->namesAtHand(); }));
    Reads reads(list);
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    runOnChart(exam, exam->cmdTest[1], true, 3, Ending::Escape);
    QTest::mouseClick(exam->cmdAzione[2], Qt::LeftButton);
    const QVariant saved = savedValue("tblExaminations", "examination_id");
    ASSERT_TRUE(saved.isValid()) << seenTexts();
    QTest::mouseClick(exam->cmdAzione[0], Qt::LeftButton);
    QWidget* main = FormRegistry::byName("frmMDI");
    ASSERT_TRUE(waitFor([&] { return exposed(main); })) << seenTexts();
    QCoreApplication::processEvents();

    EXPECT_EQ(shown(), before);
    EXPECT_EQ(reads.patientRows, 0);
    QSqlQueryModel* records = list->TData2->model();
    ASSERT_EQ(records->rowCount(), 3);
    EXPECT_EQ(datagrid::cell(records, 0, QStringLiteral("rec_id")), saved);
    EXPECT_EQ(datagrid::cell(records, 0, QStringLiteral("rectype")).toString(), "E");
    EXPECT_EQ(datagrid::cell(records, 0, QStringLiteral("recdate")).toString().left(10),
              QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(list->TDBGrid2->currentIndex().row(), 0);
}

// With a keyword typed and its third patient chosen, New patient: the patient typed, saved and the window
// closed, or the window cancelled. Afterwards the patient saved, far down the list, or else the one chosen
// before, is the current row in sight, the name boxes show it, and the next new examination is that
// patient's.
TEST_F(ListRoads, AfterNewPatientTheSavedOrTheChosenPatientIsTheNextExaminations) {
    int count = kPatients + 1;
    ASSERT_TRUE(waitFor([&] { return list->namesAtHand(); }));
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "cancelled");
        list->SSTab1->setCurrentIndex(0);
        list->txtKeyword->clear();
        QTest::keyClicks(list->txtKeyword, "ferr");
        ASSERT_GT(patients()->rowCount(), 3);
        scrollAndClick(listedKeys().at(2));
        const qint64 chosen = listedKeys().at(2);
        ASSERT_EQ(list->TDBGrid1->currentIndex().row(), 2);
        const QString chosenSurname = list->txtSurName->text();
        const QString chosenFirstname = list->txtFirstName->text();

        bool typed = false;
        answers.then([&](QWidget* w) {
            auto* patient = qobject_cast<frmPatient*>(w);
            if (!patient) {
                ADD_FAILURE() << "the new-patient window was to come, but " << w->objectName().toStdString()
                              << " came";
                return;
            }
            if (!save) {
                press(patient->cmdAzione[3]);
                return;
            }
            typed = typeInto(patient->txtSurName, "ferrzini") && typeInto(patient->txtFirstName, "anna") &&
                    typeInto(patient->txtBirthDate, "01021990");
            press(patient->cmdAzione[2]);
            EXPECT_TRUE(QTest::qWaitFor([patient] { return patient->cmdAzione[0]->isEnabled(); }, 5000))
                << "not saved";
            press(patient->cmdAzione[0]);
        });
        QTest::mouseClick(list->cmdPat[0], Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return answers.scriptUsed() && onScreen<frmPatient>() == nullptr; }))
            << seenTexts();
        QCoreApplication::processEvents();

        QSqlQuery last = db::select(gConn, "SELECT max(patient_id), count(*) FROM tblPatients");
        ASSERT_TRUE(last.next());
        const qint64 maxKey = last.value(0).toLongLong();
        if (save) {
            ASSERT_TRUE(typed) << "the keys did not reach the new-patient window";
            ++count;
        }
        ASSERT_EQ(last.value(1).toInt(), count) << seenTexts();
        const qint64 expected = save ? maxKey : chosen;
        const int row = list->TDBGrid1->currentIndex().row();
        ASSERT_GE(row, 0);
        EXPECT_EQ(datagrid::cell(patients(), row, QStringLiteral("patient_id")).toLongLong(), expected);
        EXPECT_EQ(list->txtKeyword->text(), "ferr");
        if (save) {
            EXPECT_GT(row, 100) << "a patient named after every Ferro stands after them";
            EXPECT_EQ(keysInOrder("ferr").indexOf(expected), row);
        } else {
            EXPECT_EQ(row, 2);
        }
        const QRect at = list->TDBGrid1->visualRect(patients()->index(row, 1));
        EXPECT_TRUE(list->TDBGrid1->viewport()->rect().contains(at.center()))
            << "the current row is not in sight";
        EXPECT_EQ(list->txtSurName->text(), save ? QString("ferrzini") : chosenSurname);
        EXPECT_EQ(list->txtFirstName->text(), save ? QString("anna") : chosenFirstname);

        frmExamination* exam = newRecord<frmExamination>(0);
        ASSERT_NE(exam, nullptr);
        EXPECT_EQ(exam->IDPaziente(), expected);
        const QString name =
            save ? QString("FERRZINI ANNA") : (chosenSurname + " " + chosenFirstname).toUpper();
        EXPECT_TRUE(exam->Frame4->title().contains("( " + name + " )"))
            << exam->Frame4->title().toStdString();
        QTest::mouseClick(exam->cmdAzione[3], Qt::LeftButton);
        QWidget* main = FormRegistry::byName("frmMDI");
        ASSERT_TRUE(waitFor([&] { return exposed(main); })) << seenTexts();
        answers.clear();
    }
}

// A patient chosen on the third row of the list, with or without a keyword; another workstation deletes the
// two patients above them, either while the new-patient window is open (then cancelled) or before Modifica
// opens the patient's window. Read again, the list has the chosen patient on its first row: they are the
// current row, the name boxes show them, and no box tells of a missing patient.
TEST_F(ListRoads, APatientWhoMovedToTheFirstRowStaysTheCurrentOne) {
    enum class Way { NewPatientCancelled, Edit };
    const struct {
        const char* what;
        Way way;
        const char* keyword;
    } cases[] = {
        {"new patient cancelled", Way::NewPatientCancelled, ""},
        {"new patient cancelled, with a keyword", Way::NewPatientCancelled, "ferr"},
        {"Modifica", Way::Edit, ""},
        {"Modifica, with a keyword", Way::Edit, "ferr"},
    };
    ASSERT_TRUE(waitFor([&] { return list->namesAtHand(); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->SSTab1->setCurrentIndex(0);
        list->txtKeyword->clear();
        QTest::keyClicks(list->txtKeyword, c.keyword);
        ASSERT_GT(patients()->rowCount(), 3);
        const QList<qint64> keys = listedKeys();
        const qint64 chosen = keys.at(2);
        scrollAndClick(chosen);
        ASSERT_EQ(list->TDBGrid1->currentIndex().row(), 2);
        const QString surname = list->txtSurName->text();
        const QString firstname = list->txtFirstName->text();
        const auto deleteTheTwoAbove = [&] {
            const SqliteToolRun run = sqliteTool(
                clinicFile(), QStringLiteral("DELETE FROM tblPatients WHERE patient_id IN (%1, %2);")
                                  .arg(keys.at(0))
                                  .arg(keys.at(1)));
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        };
        answers.clear();
        if (c.way == Way::NewPatientCancelled) {
            answers.then([&](QWidget* w) {
                auto* patient = qobject_cast<frmPatient*>(w);
                ASSERT_NE(patient, nullptr) << w->objectName().toStdString();
                deleteTheTwoAbove();
                press(patient->cmdAzione[3]);
            });
            QTest::mouseClick(list->cmdPat[0], Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return answers.scriptUsed() && onScreen<frmPatient>() == nullptr; }))
                << seenTexts();
        } else {
            deleteTheTwoAbove();
            QTest::mouseClick(list->cmdPat[2], Qt::LeftButton);
            ASSERT_TRUE(waitFor([] { return onScreen<frmPatient>() != nullptr; })) << seenTexts();
        }
        QCoreApplication::processEvents();

        EXPECT_EQ(list->TDBGrid1->currentIndex().row(), 0);
        EXPECT_EQ(datagrid::cell(patients(), 0, QStringLiteral("patient_id")).toLongLong(), chosen);
        EXPECT_EQ(list->txtSurName->text(), surname);
        EXPECT_EQ(list->txtFirstName->text(), firstname);
        for (const auto& seen : answers.seen()) {
            EXPECT_TRUE(seen.scripted) << seen.text.toStdString();
        }
        if (frmPatient* patient = onScreen<frmPatient>()) {
            EXPECT_EQ(patient->IDScheda(), chosen);
            press(patient->cmdAzione[0]);
            ASSERT_TRUE(waitFor([] { return onScreen<frmPatient>() == nullptr; })) << seenTexts();
        }
    }
}

namespace {

constexpr int kLongList = 2500;

// A practice of thousands of patients, signed in while the search's read of every name is held at its first
// row until the road lets it go.
class LongListRoads : public Roads {
protected:
    void SetUp() override {
        names_ = std::make_unique<HeldNames>();
        Roads::SetUp();
    }

    void TearDown() override {
        names_->letGo();
        Roads::TearDown();
        names_.reset();
    }

    void addToClinic(const QSqlDatabase& c) const override {
        db::exec(
            c, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO tblPatients (surname, firstname) SELECT printf('Zanetti%04d', i), "
                              "printf('Nome%d', i) FROM n")
                   .arg(kLongList));
    }

    bool namesHeld() const { return names_->held(); }
    void letTheNamesGo() { names_->letGo(); }

    QSqlQueryModel* patients() const { return list->TData1->model(); }
    QTableView* grid() const { return list->TDBGrid1; }

    // A key typed as the keyboard gives it: through the X server to the window with the input focus on a
    // display, else to the focused widget.
    static void press(xcb_keysym_t symbol, Qt::Key key, bool control = false) {
        constexpr xcb_keysym_t kControl = 0xffe3;
        if (xwindows::connection() &&
            (control ? xwindows::typeChord(kControl, symbol) : xwindows::typeKeys({symbol}))) {
            xwindows::sync();
            QTest::qWait(50);
            return;
        }
        QTest::keyClick(QApplication::focusWidget(), key, control ? Qt::ControlModifier : Qt::NoModifier);
    }

    // The scroll bar's thumb dragged by the mouse to below the bar's end.
    void dragTheThumbToTheBottom() const {
        QScrollBar* bar = grid()->verticalScrollBar();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        const QPoint thumb =
            bar->style()
                ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar)
                .center();
        const QPoint below(thumb.x(), bar->height() + 40);
        if (xwindows::drag(bar->mapToGlobal(thumb), bar->mapToGlobal(below))) {
            xwindows::sync();
            EXPECT_TRUE(waitFor([bar] { return bar->value() == bar->maximum(); }, 5000))
                << "the thumb stopped";
            return;
        }
        const auto send = [bar](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(bar, &event);
        };
        send(QEvent::MouseButtonPress, thumb, Qt::LeftButton);
        send(QEvent::MouseMove, below, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, below, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    // The last patient stands whole in the grid's sight, and the screen shows the main window as drawn.
    void expectTheLastPatientShown() const {
        const int last = patients()->rowCount() - 1;
        EXPECT_EQ(datagrid::cell(patients(), last, QStringLiteral("surname")).toString(),
                  QStringLiteral("Zanetti%1").arg(kLongList));
        EXPECT_TRUE(grid()->viewport()->rect().contains(grid()->visualRect(patients()->index(last, 1))));
        QWidget* main = FormRegistry::byName("frmMDI");
        EXPECT_TRUE(waitFor([main] { return showsItselfWhole(main); }, 5000))
            << "the screen shows another list";
    }

    std::unique_ptr<HeldNames> names_;
};

// The same practice, signed in as the staff do it: Enter in the password box and the patient's surname typed
// at once, a key every 50 ms, through the X server on a display (else to the focused widget), while the
// password is checked, the sign-in goes and the main window comes and is given the focus.
class TypedAtOnceRoads : public LongListRoads {
protected:
    static constexpr const char* kSurname = "zanetti24";

    void signIn(frmLogin* login) override {
        QTest::keyClicks(login->txtUsername, "anna");
        // Enter in the user name goes on to the password.
        QTest::keyClick(login->txtUsername, Qt::Key_Return);
        QTest::keyClicks(login->txtPwd, "Segreta");
        EXPECT_EQ(login->focusWidget(), login->txtPwd);
        if (xwindows::connection()) {
            // The Enter comes through the X server like the letters after it: to the sign-in's window.
            login->activateWindow();
            ASSERT_TRUE(waitFor([login] { return login->isActiveWindow(); }, 5000))
                << "the sign-in has no focus";
        }
        typeAtOnce(0xff0d /* Return */, Qt::Key_Return);
        for (const char c : std::string(kSurname)) {
            typeAtOnce(xcb_keysym_t(c), Qt::Key(QChar(c).toUpper().unicode()));
        }
    }

    // The key sent as the keyboard sends it, without waiting for the program, then 50 ms.
    static void typeAtOnce(xcb_keysym_t symbol, Qt::Key key) {
        if (xwindows::connection() && xwindows::typeKeys({symbol})) {
            xwindows::sync();
        } else if (QWidget* focus = QApplication::focusWidget()) {
            QTest::keyClick(focus, key);
        }
        QTest::qWait(50);
    }
};

}  // namespace

// Signed in, the focus is in the keyword box: a surname typed at once shows there key by key while every
// name is still being read, and the list holds the patients it finds once the names have come.
TEST_F(LongListRoads, ASurnameTypedAtOnceShowsInTheKeywordBoxWhileTheNamesAreRead) {
    ASSERT_TRUE(waitFor([&] { return names_->reached(); })) << "the names were never read";
    EXPECT_EQ(QApplication::focusWidget(), list->txtKeyword);
    const QString typed = QStringLiteral("zanetti24");
    for (const QChar c : typed) {
        press(xcb_keysym_t(c.unicode()), Qt::Key(QChar(c).toUpper().unicode()));
    }
    EXPECT_TRUE(waitFor([&] { return list->txtKeyword->text() == typed; }, 5000))
        << list->txtKeyword->text().toStdString();
    EXPECT_TRUE(namesHeld()) << "the keys waited for the names";
    EXPECT_EQ(patients()->rowCount(), kLongList + 1) << "the list changed before the names came";
    keepScreenshot("typed-while-the-names-are-read");

    letTheNamesGo();
    ASSERT_TRUE(waitFor([&] { return patients()->rowCount() == 100; })) << patients()->rowCount();
    for (int row = 0; row < 100; ++row) {
        ASSERT_EQ(datagrid::cell(patients(), row, QStringLiteral("surname")).toString(),
                  QStringLiteral("Zanetti%1").arg(2400 + row));
    }
    EXPECT_EQ(list->txtSurName->text(), "Zanetti2400");
}

// A surname typed while every name is being read; then a new patient of that surname is saved, and the list
// read again for them while the names are still on their way. The new patient is the current row, and stays
// so once the names have come: the search that waited for them is not run after the list was read again.
TEST_F(LongListRoads, ANewPatientSavedWhileTheNamesAreReadStaysCurrentOnceTheyCome) {
    ASSERT_TRUE(waitFor([&] { return names_->reached(); })) << "the names were never read";
    EXPECT_EQ(QApplication::focusWidget(), list->txtKeyword);
    const QString typed = QStringLiteral("zanetti24");
    for (const QChar c : typed) {
        press(xcb_keysym_t(c.unicode()), Qt::Key(QChar(c).toUpper().unicode()));
    }
    ASSERT_TRUE(waitFor([&] { return list->txtKeyword->text() == typed; }, 5000))
        << list->txtKeyword->text().toStdString();
    ASSERT_TRUE(namesHeld()) << "the keys waited for the names";

    // The names come a while after the window has closed, when the list is read again for the new patient.
    std::atomic<bool> closed{false};
    std::thread comeLater([&] {
        while (!closed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        letTheNamesGo();
    });
    bool saved = false;
    answers.then([&](QWidget* w) {
        auto* patient = qobject_cast<frmPatient*>(w);
        if (!patient) {
            ADD_FAILURE() << "the new-patient window was to come, but " << w->objectName().toStdString();
            return;
        }
        saved = typeInto(patient->txtSurName, "zanetti2450b") && typeInto(patient->txtFirstName, "anna") &&
                typeInto(patient->txtBirthDate, "01021990");
        ::press(patient->cmdAzione[2]);
        saved = saved && QTest::qWaitFor([patient] { return patient->cmdAzione[0]->isEnabled(); }, 5000);
        EXPECT_TRUE(namesHeld()) << "the names came before the save";
        QObject::connect(patient, &frmPatient::closing, [&closed] { closed = true; });
        ::press(patient->cmdAzione[0]);
    });
    QTest::mouseClick(list->cmdPat[0], Qt::LeftButton);
    const bool back = waitFor([&] { return answers.scriptUsed() && onScreen<frmPatient>() == nullptr; });
    closed = true;
    comeLater.join();
    ASSERT_TRUE(back) << seenTexts();
    ASSERT_TRUE(saved) << "not saved; " << seenTexts();
    ASSERT_TRUE(waitFor([&] { return list->namesAtHand(); }));
    // Longer than the waiting search's look for the names.
    QTest::qWait(200);

    QSqlQuery last = db::select(gConn, "SELECT max(patient_id) FROM tblPatients");
    ASSERT_TRUE(last.next());
    const qint64 newPatient = last.value(0).toLongLong();
    EXPECT_EQ(list->txtKeyword->text(), typed);
    EXPECT_EQ(patients()->rowCount(), 101);
    const int row = grid()->currentIndex().row();
    EXPECT_EQ(row, 51);
    EXPECT_EQ(datagrid::cell(patients(), row, QStringLiteral("patient_id")).toLongLong(), newPatient);
    EXPECT_EQ(list->txtSurName->text(), "zanetti2450b");
    EXPECT_TRUE(grid()->viewport()->rect().contains(grid()->visualRect(patients()->index(row, 1)).center()))
        << "the current row is not in sight";
}

// From the first screen on the grid's scroll bar spans every patient; End and Ctrl+End in the grid make the
// last patient current and show it, before the names are read and after; so does the thumb dragged to the
// bottom.
TEST_F(LongListRoads, EndCtrlEndAndTheThumbReachTheLastPatient) {
    ASSERT_TRUE(waitFor([&] { return names_->reached(); })) << "the names were never read";
    QScrollBar* bar = grid()->verticalScrollBar();
    EXPECT_EQ(patients()->rowCount(), kLongList + 1);
    EXPECT_EQ(bar->maximum() + bar->pageStep(), kLongList + 1) << "the scroll bar spans another list";
    const QPoint first = grid()->visualRect(patients()->index(0, 1)).center();
    if (!xwindows::connection() || !xwindows::click(grid()->viewport()->mapToGlobal(first))) {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, first);
    }
    ASSERT_TRUE(waitFor([&] { return grid()->hasFocus(); }, 5000));
    const struct {
        const char* way;
        bool control;
        bool namesRead;
    } keys[] = {
        {"End", false, false}, {"Ctrl+End", true, false}, {"End", false, true}, {"Ctrl+End", true, true}};
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.way) + (k.namesRead ? " with the names read" : " before the names"));
        if (k.namesRead && namesHeld()) {
            letTheNamesGo();
            ASSERT_TRUE(waitFor([&] { return list->namesAtHand(); }));
        }
        EXPECT_EQ(k.namesRead, !namesHeld());
        press(0xff50 /* Home */, Qt::Key_Home, true);
        ASSERT_TRUE(waitFor([&] { return grid()->currentIndex().row() == 0; }, 5000));
        press(0xff57 /* End */, Qt::Key_End, k.control);
        EXPECT_TRUE(waitFor([&] { return grid()->currentIndex().row() == kLongList; }, 5000))
            << grid()->currentIndex().row();
        EXPECT_EQ(list->txtSurName->text(), QStringLiteral("Zanetti%1").arg(kLongList));
        expectTheLastPatientShown();
    }
    keepScreenshot("end-of-the-list-by-ctrl-end");

    press(0xff50 /* Home */, Qt::Key_Home, true);
    ASSERT_TRUE(waitFor([&] { return bar->value() == 0; }, 5000));
    dragTheThumbToTheBottom();
    EXPECT_EQ(bar->value(), bar->maximum());
    expectTheLastPatientShown();
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    keepScreenshot("end-of-the-list-by-the-thumb");
}

// The surname typed right after the password's Enter, while the password is checked and the main window
// comes, ends whole in the keyword box, in the order typed, and the list shows that search once the names
// have come.
TEST_F(TypedAtOnceRoads, ASurnameTypedRightAfterThePasswordsEnterEndsWholeInTheKeywordBox) {
    EXPECT_TRUE(waitFor([&] { return list->txtKeyword->text() == QLatin1String(kSurname); }, 5000))
        << "the keyword box shows \"" << list->txtKeyword->text().toStdString() << "\"";
    EXPECT_EQ(QApplication::focusWidget(), list->txtKeyword);
    EXPECT_FALSE(FormRegistry::isLoaded<frmLogin>());
    ASSERT_TRUE(waitFor([&] { return names_->reached(); })) << "the names were never read";
    EXPECT_TRUE(namesHeld()) << "the keys waited for the names";
    keepScreenshot("typed-right-after-the-password");

    letTheNamesGo();
    ASSERT_TRUE(waitFor([&] { return patients()->rowCount() == 100; })) << patients()->rowCount();
    for (int row = 0; row < 100; ++row) {
        ASSERT_EQ(datagrid::cell(patients(), row, QStringLiteral("surname")).toString(),
                  QStringLiteral("Zanetti%1").arg(2400 + row));
    }
    EXPECT_EQ(list->txtSurName->text(), "Zanetti2400");
    EXPECT_EQ(list->txtKeyword->text(), QLatin1String(kSurname));
}
