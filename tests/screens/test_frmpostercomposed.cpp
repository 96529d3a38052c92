#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "composedwindowtest.h"
#include "core/ccrypt.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cesercizi.h"
#include "platform/cp1252.h"
#include "platform/picturesurface.h"
#include "support/realsavedialog.h"
#include "support/scopedhome.h"

// The composed chart window: the blind spot on one eye or both, the near chart down to the estimate,
// and the exercise set a near result builds.

namespace {

constexpr int32_t kMark = 0x00FF00;

void mark(frmPosterComposed* f) {
    f->picPoster->PSet(0, 0, kMark);
}

bool redrawn(frmPosterComposed* f) {
    return f->picPoster->Point(0, 0) != kMark;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sections of an exercise file: section -> key -> value as written.
using Sections = QMap<QString, QMap<QString, QString>>;

Sections readExerciseFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = Cp1252::decode(file.readAll());
    Sections out;
    QString section;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (line.startsWith('[')) {
            section = line.mid(1, line.size() - 2);
        } else if (const int eq = int(line.indexOf('=')); eq > 0) {
            out[section][line.left(eq)] = line.mid(eq + 1);
        }
    }
    return out;
}

}  // namespace

// The first activation asks for the eye and names it with the test distance; the chart is the blind-spot
// chart of that eye at size step 1. Later activations start nothing.
TEST_F(ComposedWindow, TheFirstActivationAsksForTheEyeAndLaterOnesDoNot) {
    const struct {
        int eye;
        int32_t label;
    } cases[] = {{0, 105}, {1, 106}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.eye);
        box->clear();
        dialogs.clear();
        frmPosterComposed* f = openComposed(eye(k.eye, false));
        ASSERT_EQ(dialogs.asked(), std::vector<QString>{"frmSelTestEyeWithOption"});
        ASSERT_FALSE(box->shown().empty());
        EXPECT_EQ(box->shown().back().prompt, eyeMessage(k.label));
        EXPECT_EQ(box->shown().back().title, GetLabel(12));
        EXPECT_EQ(f->currentTestType(), 8);
        EXPECT_EQ(f->poster().TestType(), 8);
        EXPECT_EQ(f->poster().EyeType(), k.eye);
        EXPECT_FALSE(f->singleEye());
        EXPECT_EQ(f->scrollSize->Value(), 1);
        EXPECT_EQ(f->windowTitle(), "Veltrix Ver.2.0.2");
        EXPECT_EQ(f->lblPosterColor->text(), GetLabel(62));
        EXPECT_FALSE(f->scrollContrast->isVisibleTo(f->picBottom));
        EXPECT_TRUE(f->scrollSize->isVisibleTo(f->picBottom));

        const size_t shown = box->shown().size();
        f->hide();
        f->show();
        QApplication::processEvents();
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(f, &activation);
        EXPECT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(box->shown().size(), shown);
        f->unloadWindow();
        FormRegistry::unloadAll();
    }
}

// Both eyes: the other eye follows the first confirmation without a dialog; the near chart follows the
// second, on its last page, its rows down to the better estimate. One eye: the near chart at once.
TEST_F(ComposedWindow, OneAndTwoEyesReachTheNearChartOnItsLastPage) {
    const struct {
        const char* name;
        int first;
        bool only;
        int measurements;
    } cases[] = {
        {"right then left", 0, false, 2}, {"left then right", 1, false, 2}, {"left only", 1, true, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        box->clear();
        dialogs.clear();
        frmPosterComposed* f = openComposed(eye(k.first, k.only));
        EXPECT_EQ(f->singleEye(), k.only);
        measure(f, 120, 148);
        if (k.measurements == 2) {
            EXPECT_EQ(f->currentTestType(), 8);
            EXPECT_EQ(f->poster().EyeType(), 1 - k.first);
            EXPECT_EQ(box->shown().back().prompt, eyeMessage(k.first == 0 ? 106 : 105));
            measure(f, 100, 130);
        }
        EXPECT_EQ(dialogs.asked().size(), 1u);
        ASSERT_EQ(f->currentTestType(), 9);
        CPosterComposed& p = f->poster();
        EXPECT_EQ(p.TestType(), 9);
        EXPECT_EQ(box->shown().back().prompt, GetLabel(33) + " " + vb::CStr(2.5) + " m");
        ASSERT_GT(p.ScrollMax(), 1);
        EXPECT_EQ(f->scrollSize->Value(), p.ScrollMax());
        EXPECT_EQ(p.CurrentScrollIndex(), p.ScrollMax());
        const double best = k.measurements == 2 ? std::max(p.visusRightEye(), p.visusLeftEye())
                                                : (k.first == 0 ? p.visusRightEye() : p.visusLeftEye());
        EXPECT_GT(best, 0);
        EXPECT_DOUBLE_EQ(p.BlindTestResultBestVisus(), best);
        EXPECT_DOUBLE_EQ(p.rows().item(p.rows().count())->Visus(), vb::Round(best, 2));
        EXPECT_TRUE(f->scrollContrast->isVisibleTo(f->picBottom));
        EXPECT_TRUE(f->cboNumLettersForRow->isVisibleTo(f->picBottom));
        // The practice's three letters a row.
        EXPECT_EQ(f->cboNumLettersForRow->currentData().toInt(), 3);
        EXPECT_EQ(p.NumMaxLettersForRow(), 3);
        f->unloadWindow();
        FormRegistry::unloadAll();
    }
}

// The near chart's left column holds decimal acuities: it is named by the decimal scale, whichever scale the
// LogMAR chart shows on its left; the right column names none.
TEST_F(ComposedWindow, TheNearChartsLeftColumnIsNamedByTheDecimalScale) {
    for (const int32_t logMarLeft : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "LogMAR left scale " << logMarLeft);
        gAppOptions->LogMar().setLeftScale(logMarLeft);
        frmPosterComposed* f = openNearChart();
        ASSERT_EQ(f->currentTestType(), 9);
        EXPECT_TRUE(f->lblLeftScaleName->isVisible());
        EXPECT_EQ(f->lblLeftScaleName->text(), "Decimal");
        EXPECT_EQ(f->lblRightScaleName->text(), "");
        f->unloadWindow();
        FormRegistry::unloadAll();
    }
}

// A letters-per-row option that no entry carries chooses the first entry.
TEST_F(ComposedWindow, AnUnknownLettersPerRowOptionChoosesTheFirstEntry) {
    gAppOptions->LogMar().setMaxLettersForRow(4);
    frmPosterComposed* f = openNearChart();
    ASSERT_EQ(f->currentTestType(), 9);
    EXPECT_EQ(f->cboNumLettersForRow->currentIndex(), 0);
    EXPECT_EQ(f->poster().NumMaxLettersForRow(), 5);
}

// A cancelled eye dialog and an uncalibrated screen set nothing up and show nothing; test button 7 starts the
// phase again.
TEST_F(ComposedWindow, ARefusedBlindSpotSetsNothingUp) {
    dialogs.then(ScriptedModals::cancel());
    frmPosterComposed* f = FormRegistry::form<frmPosterComposed>();
    f->resize(1366, 768);
    f->show();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.asked().size(), 1u);
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(f->poster().TestType(), 0);
    EXPECT_TRUE(f->picPoster->image().isNull() || f->picPoster->Point(5, 5) == -1 ||
                f->picPoster->Point(5, 5) == 0xFFFFFF);
    EXPECT_EQ(f->currentTestType(), 8);
    // Nothing on the patient's chart: not even the scale names' placeholders.
    EXPECT_FALSE(f->lblLeftScaleName->isVisible());
    EXPECT_FALSE(f->lblRightScaleName->isVisible());
    // No second dialog from a later activation.
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(f, &activation);
    EXPECT_EQ(dialogs.asked().size(), 1u);

    dialogs.then(eye(1, false));
    type(f, '8');
    EXPECT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(f->poster().TestType(), 8);
    EXPECT_EQ(f->poster().EyeType(), 1);
    EXPECT_EQ(box->shown().back().prompt, eyeMessage(106));

    // Cancelled on a chart shown: the chart stays as it was.
    mark(f);
    dialogs.then(ScriptedModals::cancel());
    type(f, '8');
    EXPECT_EQ(dialogs.asked().size(), 3u);
    EXPECT_FALSE(redrawn(f));
    EXPECT_EQ(f->poster().EyeType(), 1);
    EXPECT_EQ(f->currentTestType(), 8);

    box->clear();
    gAppOptions->Calibration().setBoxWidthMm(0);
    type(f, '8');
    EXPECT_EQ(dialogs.asked().size(), 3u);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1382));
    EXPECT_FALSE(redrawn(f));
}

// In the blind-spot phase the calibration menu and an optotype key set the test up again with the eye
// dialog; in the near chart the calibration menu prepares the near chart again without it.
TEST_F(ComposedWindow, TheCalibrationMenuAndAnOptotypeKeyAskForTheEyeAgain) {
    frmPosterComposed* f = openComposed(eye(0, false));
    ASSERT_EQ(dialogs.asked().size(), 1u);
    dialogs.then(ScriptedModals::cancel());
    dialogs.then(eye(1, true));
    f->menuItem("mnuCalibration")->trigger();
    ASSERT_EQ(dialogs.asked().size(), 3u);
    EXPECT_EQ(dialogs.asked()[1], "frmCalibration");
    EXPECT_EQ(dialogs.asked()[2], "frmSelTestEyeWithOption");
    EXPECT_EQ(f->poster().EyeType(), 1);
    EXPECT_TRUE(f->singleEye());

    dialogs.then(eye(0, false));
    typePound(f);
    type(f, '2');
    EXPECT_EQ(dialogs.asked().size(), 4u);
    EXPECT_EQ(f->poster().EyeType(), 0);
    EXPECT_EQ(f->currentOptotype(), 2);
    EXPECT_EQ(f->barMode(), 1);
}

// The near result: a row at or above the estimate asks to repeat, Yes starting over with the eye dialog
// and No closing; a row below asks to build the exercises, No closing.
TEST_F(ComposedWindow, ANearRowAskedToRepeatOrToBuild) {
    frmPosterComposed* f = openNearChart();
    CPosterComposed& p = f->poster();
    const int32_t last = p.rows().count();
    ASSERT_GE(last, 2);

    // The bottom row's acuity equal to the estimate: the exact edge asks to repeat.
    p.setBlindTestResultBestVisus(p.getProgressionItemVisus(last));
    box->clear();
    box->answer(vbmsg::vbYes);
    dialogs.then(eye(0, true));
    emit p.LetterClick(last, 1);
    ASSERT_GE(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(153));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbInformation);
    EXPECT_EQ(box->shown()[0].title, QString());
    EXPECT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(f->currentTestType(), 8);
    EXPECT_DOUBLE_EQ(p.BlindTestResultBestVisus(), 0);
    EXPECT_DOUBLE_EQ(p.visusRightEye(), 0);
    EXPECT_TRUE(f->isLoaded());

    measure(f, 120, 148);
    ASSERT_EQ(f->currentTestType(), 9);
    box->clear();
    box->answer(vbmsg::vbNo);
    emit p.LetterClick(last - 1, 1);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(154));
    EXPECT_EQ(box->shown()[0].title, QString());
    EXPECT_FALSE(f->isLoaded());
    EXPECT_TRUE(files->asked.empty());
}

// Outside the near chart a letter click does nothing.
TEST_F(ComposedWindow, ALetterClickOutsideTheNearChartDoesNothing) {
    frmPosterComposed* f = openComposed(eye(0, false));
    box->clear();
    emit f->poster().LetterClick(1, 1);
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(f->isLoaded());
}

// Yes below the estimate: the save dialog, then six exercises from the larger size down to the
// estimate's in whole steps, the chart's colours exchanged, the lists copied beside the file, label 150.
TEST_F(ComposedWindow, BuildingTheSetWritesSixExercisesAndTheirLists) {
    const ScopedHome home(true);
    const struct {
        const char* name;
        double rowVisus;
        int32_t sizes[6];
    } cases[] = {
        // 0.6 m x 1.46 / 0.219 gives 4 mm for the estimate; the rows give 17.52 (18), 14.6 (15) and 8.76 (9).
        {"whole steps", 0.05, {14, 12, 10, 8, 6, 4}},
        {"steps of 1.83", 0.06, {9, 8, 7, 6, 5, 4}},
        {"a step below 1", 0.1, {4, 4, 4, 4, 4, 4}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        frmPosterComposed* f = openNearChart();
        CPosterComposed& p = f->poster();
        ASSERT_EQ(f->currentTestType(), 9);
        p.setBlindTestResultBestVisus(0.219);
        p.rows().item(1)->setVisus(k.rowVisus);
        f->picSelPosterColor->setBackColor(0x00EEDDCC);
        f->picSelTextColor->setBackColor(0x00332211);
        const QString path =
            QDir(folder.path()).filePath(QStringLiteral("out/") + k.name + QStringLiteral(".ini"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        files->files.push_back(path);
        files->asked.clear();
        box->clear();
        box->answer(vbmsg::vbYes);
        emit p.LetterClick(1, 1);

        ASSERT_EQ(files->asked.size(), 1u);
        EXPECT_EQ(files->asked[0].kind, "save");
        EXPECT_EQ(files->asked[0].folder, home.documents());
        EXPECT_EQ(files->asked[0].name, "Brisvue.ini");
        EXPECT_EQ(files->asked[0].filter, "ini (*.ini)");
        ASSERT_EQ(box->shown().size(), 2u);
        EXPECT_EQ(box->shown()[1].prompt, GetLabel(150));
        EXPECT_EQ(box->shown()[1].buttons, vbmsg::vbOKOnly);
        EXPECT_EQ(box->shown()[1].title, QString());
        EXPECT_FALSE(f->isLoaded());
        EXPECT_EQ(WizardEsercizi, nullptr);

        const Sections s = readExerciseFile(path);
        EXPECT_EQ(s["BRISVUE"]["NUMEX"], "6");
        EXPECT_EQ(s["BRISVUE"]["WORDCHECKENABLED"], "0");
        const CCrypt crypt;
        const char* lists[] = {"IT_parole4l.txt", "IT_parole4ln2.txt", "IT_parole4ln3.txt",
                               "IT_parole6l.txt", "IT_parole6ln2.txt", "IT_parole6ln3.txt"};
        for (int i = 1; i <= 6; ++i) {
            SCOPED_TRACE(i);
            const auto& e = s[QStringLiteral("ES_%1").arg(i)];
            EXPECT_EQ(crypt.Decrypt(e["A"]), lists[i - 1]);
            EXPECT_EQ(crypt.Decrypt(e["B"]), GetLabel(142) + " " + QString::number(i));
            EXPECT_EQ(crypt.Decrypt(e["C"]), QString::number(0x00332211));
            EXPECT_EQ(crypt.Decrypt(e["E"]), QString::number(k.sizes[i - 1]));
            EXPECT_EQ(crypt.Decrypt(e["F"]), QString::number(0x00EEDDCC));
            EXPECT_EQ(crypt.Decrypt(e["G"]), "20");
            const QString copy = QFileInfo(path).dir().filePath(lists[i - 1]);
            EXPECT_EQ(readAll(copy), folder.readFile(QStringLiteral("brisvuedata/") + lists[i - 1]));
        }
        FormRegistry::unloadAll();
    }
}

// Cancel writes nothing and shows nothing, keeps the six records, and the window closes; with no word
// lists for the language the set is refused before the dialog and the window stays on the near chart.
TEST_F(ComposedWindow, ACancelledDialogAndAnUnknownLanguage) {
    frmPosterComposed* f = openNearChart();
    CPosterComposed& p = f->poster();
    p.rows().item(1)->setVisus(0.01);
    box->clear();
    box->answer(vbmsg::vbYes);
    emit p.LetterClick(1, 1);
    EXPECT_EQ(files->asked.size(), 1u);
    EXPECT_EQ(box->shown().size(), 1u);
    ASSERT_NE(WizardEsercizi, nullptr);
    EXPECT_EQ(WizardEsercizi->count(), 6);
    EXPECT_FALSE(f->isLoaded());
    EXPECT_EQ(QDir(folder.path()).entryList({"*.ini"}), QStringList{"veltrix.ini"});

    FormRegistry::unloadAll();
    const std::shared_ptr<CEsercizi> kept = WizardEsercizi;
    f = openNearChart();
    f->poster().rows().item(1)->setVisus(0.01);
    // The label table takes the code in any case, the word lists only as written.
    gLangCode = QStringLiteral("it");
    box->clear();
    box->answer(vbmsg::vbYes);
    files->asked.clear();
    emit f->poster().LetterClick(1, 1);
    EXPECT_TRUE(files->asked.empty());
    ASSERT_EQ(box->shown().size(), 2u);
    EXPECT_EQ(box->shown()[1].prompt, GetLabel(1720) + " it");
    EXPECT_TRUE(f->isLoaded());
    EXPECT_EQ(f->currentTestType(), 9);
    EXPECT_EQ(WizardEsercizi, kept);
}

// A file that cannot be written, or a list that cannot be copied: the writer's message, no label 150,
// the six records kept and the window open on the near chart, so that another click saves elsewhere.
TEST_F(ComposedWindow, AFailedSaveKeepsTheSetAndTheWindow) {
    frmPosterComposed* f = openNearChart();
    CPosterComposed& p = f->poster();
    p.rows().item(1)->setVisus(0.01);
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"no such folder", QDir(folder.path()).filePath("missing/Brisvue.ini")},
        // A folder where the first list's copy should go cannot be replaced by a file.
        {"copy fails", QDir(folder.path()).filePath("blocked/Brisvue.ini")},
    };
    ASSERT_TRUE(QDir(folder.path()).mkpath("blocked/IT_parole4l.txt/inside"));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        files->files.push_back(k.path);
        box->clear();
        box->answer(vbmsg::vbYes);
        emit p.LetterClick(1, 1);
        ASSERT_GE(box->shown().size(), 2u);
        for (const auto& shown : box->shown()) {
            EXPECT_NE(shown.prompt, GetLabel(150));
        }
        EXPECT_TRUE(f->isLoaded());
        EXPECT_EQ(f->currentTestType(), 9);
        ASSERT_NE(WizardEsercizi, nullptr);
        EXPECT_EQ(WizardEsercizi->count(), 6);
    }
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath("blocked/Brisvue.ini")));

    files->files.push_back(QDir(folder.path()).filePath("Brisvue.ini"));
    box->clear();
    box->answer(vbmsg::vbYes);
    emit p.LetterClick(1, 1);
    EXPECT_EQ(box->shown().back().prompt, GetLabel(150));
    EXPECT_FALSE(f->isLoaded());
}

// A set named without ".ini" over a file that is there: the dialog asks first. No keeps that file byte for
// byte and copies no list beside it; Yes writes the six exercises.
TEST_F(ComposedWindow, ANameTypedWithoutItsExtensionOverAFileThereIsAskedAbout) {
    const ScopedHome home(true);
    const QString ini = QDir(home.documents()).filePath("Vicino.ini");
    const QByteArray yesterday = "[BRISVUE]\r\nNUMEX=3\r\n";
    for (const int answer : {int(vbmsg::vbNo), int(vbmsg::vbYes)}) {
        const bool replaced = answer == vbmsg::vbYes;
        SCOPED_TRACE(replaced ? "Yes" : "No");
        {
            QFile old(ini);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(yesterday);
        }
        frmPosterComposed* f = openNearChart();
        CPosterComposed& p = f->poster();
        p.rows().item(1)->setVisus(0.05);
        box->clear();
        box->answer(vbmsg::vbYes);
        box->answer(answer);
        RealSaveDialog dialog;
        dialogs.then(dialog.typing("Vicino"));
        emit p.LetterClick(1, 1);
        ASSERT_GE(box->shown().size(), 2u);
        EXPECT_EQ(box->shown()[1].prompt, "Vicino.ini esiste già. Vuoi sostituirlo?");
        EXPECT_EQ(dialog.stayedOpen(), !replaced);
        if (replaced) {
            EXPECT_EQ(readExerciseFile(ini)["BRISVUE"]["NUMEX"], "6");
            EXPECT_EQ(box->shown().back().prompt, GetLabel(150));
        } else {
            EXPECT_EQ(readAll(ini), yesterday);
            EXPECT_EQ(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"Vicino.ini"});
            EXPECT_EQ(box->shown().size(), 2u);
        }
        FormRegistry::unloadAll();
    }
}
