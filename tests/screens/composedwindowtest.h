#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTest>

#include "chart/cpostercomposed.h"
#include "core/labels.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "platform/logicalscrollbar.h"
#include "platform/vb.h"
#include "posterwindowtest.h"
#include "screens/frmpostercomposed.h"
#include "settings/frmseltesteyewithoption.h"
#include "support/recordingdialogs.h"

// The composed chart window in the chart window's practice folder, with the shipped word lists in its
// brisvuedata/, the Italian language and recording file and colour dialogs.
class ComposedWindow : public PosterWindow {
protected:
    void SetUp() override {
        PosterWindow::SetUp();
        previousLanguage_ = gLangCode;
        gLangCode = QStringLiteral("IT");
        const QDir shipped(QStringLiteral(VELTRIX_SOURCE_DIR "/data/brisvuedata"));
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("brisvuedata")));
        for (const QString& name : shipped.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
            ASSERT_TRUE(
                QFile::copy(shipped.filePath(name), folder.file(QStringLiteral("brisvuedata/") + name)));
        }
    }
    void TearDown() override {
        gLangCode = previousLanguage_;
        WizardEsercizi.reset();
        PosterWindow::TearDown();
    }

    // The eye dialog's answer: the eye, and whether only that eye is tested.
    static ScriptedModals::Answer eye(int index, bool only) {
        return [index, only](QDialog* d) {
            auto* dialog = static_cast<frmSelTestEyeWithOption*>(d);
            dialog->chkOnlySelectedEye->setChecked(only);
            dialog->optEye[index]->click();
            dialog->cmdAzione[0]->click();
        };
    }

    // Shown at 1366 x 768 after the eye dialog got its answer.
    frmPosterComposed* openComposed(ScriptedModals::Answer eyeAnswer) {
        dialogs.then(std::move(eyeAnswer));
        frmPosterComposed* f = FormRegistry::form<frmPosterComposed>();
        f->resize(1366, 768);
        f->show();
        QApplication::processEvents();
        return f;
    }

    static QWidget* keyTarget(frmPosterComposed* f) { return f->focusWidget() ? f->focusWidget() : f; }
    static void press(frmPosterComposed* f, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(keyTarget(f), key, modifiers);
    }
    static void type(frmPosterComposed* f, char c) { QTest::keyClick(keyTarget(f), c); }
    static void typePound(frmPosterComposed* f) {
        QTest::sendKeyEvent(QTest::Click, keyTarget(f), Qt::Key_sterling, QString(QChar(0x00A3)),
                            Qt::NoModifier);
    }

    // One blind-spot measurement by the three Enters: the mark savedMm from the fixation, the target
    // stopped currentMm from it, the angles message answered with answer.
    void measure(frmPosterComposed* f, int savedMm, int currentMm, int answer = vbmsg::vbYes) {
        CPosterComposed& p = f->poster();
        const CCalibrationOptions& c = gAppOptions->Calibration();
        const double away = (p.EyeType() == 1 ? -1 : 1) * c.BoxWidthTwips() / c.BoxWidthMm();
        const double fx = p.BlindTestFixationX();
        press(f, Qt::Key_Return);
        p.setBlindTestCurrentXTwips(fx + savedMm * away);
        press(f, Qt::Key_Return);
        p.setBlindTestCurrentXTwips(fx + currentMm * away);
        box->answer(answer);
        press(f, Qt::Key_Return);
    }

    // The right eye only, measured and confirmed: the window shows the near chart.
    frmPosterComposed* openNearChart() {
        frmPosterComposed* f = openComposed(eye(0, true));
        measure(f, 120, 148);
        return f;
    }

    static QString eyeMessage(int32_t label) { return GetLabel(label) + " " + GetLabel(33) + " 50 cm"; }

    ScopedRecordingDialogs files;

private:
    QString previousLanguage_;
};
