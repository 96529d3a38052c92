#include <QAbstractItemModel>
#include <QDate>
#include <QGroupBox>
#include <QScrollBar>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>
#include <cstring>
#include <memory>
#include <vector>

#include "core/frmmdi.h"
#include "core/generale.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "platform/datebox.h"
#include "records/frmpatient.h"
#include "records/patientsearch.h"
#include "roads/roadsfixture.h"
#include "roads/xwindows.h"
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

    // The list scrolled down as the user drags its thumb to the bottom, again and again, until it has
    // read every row and stands at its end.
    void scrollToTheEnd() const {
        QScrollBar* bar = list->TDBGrid1->verticalScrollBar();
        for (int i = 0; i < 100 && (patients()->canFetchMore() || bar->value() < bar->maximum()); ++i) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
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

    // The list scrolled down past its first page, and a patient there clicked.
    void scrollAndClick(qint64 key) const {
        while (!listedKeys().contains(key) && patients()->canFetchMore()) {
            list->TDBGrid1->verticalScrollBar()->setValue(list->TDBGrid1->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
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

// Signed in, the list shows the first patients in order, without having read the rest; scrolled to the end
// it reads on to the last patient, and a keyword finds every patient whose names hold it.
TEST_F(ListRoads, TheSignInListShowsItsFirstScreenAndReadsTheRestOnDemand) {
    const QList<qint64> all = keysInOrder();
    ASSERT_EQ(all.size(), kPatients + 1);
    ASSERT_TRUE(waitFor([&] { return patients()->rowCount() > 0; }));
    EXPECT_LT(patients()->rowCount(), all.size());
    EXPECT_TRUE(patients()->canFetchMore());
    EXPECT_EQ(listedKeys(), all.mid(0, patients()->rowCount()));
    EXPECT_EQ(list->TDBGrid1->currentIndex().row(), 0);

    scrollToTheEnd();
    EXPECT_FALSE(patients()->canFetchMore());
    EXPECT_EQ(listedKeys(), all);
    const QRect last = list->TDBGrid1->visualRect(patients()->index(patients()->rowCount() - 1, 1));
    EXPECT_TRUE(list->TDBGrid1->viewport()->rect().intersects(last)) << "the last patient is not in sight";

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

namespace {

// A field clicked and the text typed into it as the user does: on an X display with the mouse and the
// keyboard through the X server (lower-case letters, digits), elsewhere as events to the field.
bool typeInto(QWidget* field, const char* text) {
    if (xwindows::connection()) {
        if (!xwindows::click(field->mapToGlobal(field->rect().center())) ||
            !QTest::qWaitFor([field] { return field->hasFocus(); }, 5000)) {
            return false;
        }
        std::vector<xcb_keysym_t> keys;
        for (const char* c = text; *c; ++c) {
            keys.push_back(xcb_keysym_t(static_cast<unsigned char>(*c)));
        }
        const size_t before = size_t(field->property("text").toString().size());
        return xwindows::typeKeys(keys) &&
               QTest::qWaitFor(
                   [&] {
                       return size_t(field->property("text").toString().size()) >= before + std::strlen(text);
                   },
                   5000);
    }
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QString::fromLatin1(text));
    return true;
}

void press(QPushButton* button) {
    if (!xwindows::connection() || !xwindows::click(button->mapToGlobal(button->rect().center()))) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

}  // namespace

// With a keyword typed and its third patient chosen, New patient: the patient typed, saved and the window
// closed, or the window cancelled. Afterwards the patient saved, far down the list, or else the one chosen
// before, is the current row in sight, the name boxes show it, and the next new examination is that
// patient's.
TEST_F(ListRoads, AfterNewPatientTheSavedOrTheChosenPatientIsTheNextExaminations) {
    int count = kPatients + 1;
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
