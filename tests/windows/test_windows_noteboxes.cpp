/*
 * Drives the keyboard through the note boxes of a table of windows. Each row opens its window in a
 * state where the box can take the focus, and the loop compares the boxes found with those listed.
 * It then types into each box and presses the key in both directions. Each window is unloaded
 * before the next row opens its own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "examination/frmexamination.h"
#include "lowvision/frminsaux.h"
#include "lowvision/frminsauxitem.h"
#include "lowvision/frmlowvision.h"
#include "platform/formregistry.h"
#include "platform/optotypefonts.h"
#include "programwindows.h"
#include "records/frminsplant.h"
#include "records/frmmain.h"
#include "records/frmpatient.h"
#include "records/frmstudio.h"
#include "reports/frmmailing.h"
#include "settings/cmonitors.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

// Tab and Shift+Tab leave every multi-line box of the record windows and of the mailing: the focus goes on
// to the next control or back to the one before, and the box's text is what was typed, with no tab in it.

namespace {

class NoteBoxes : public ProgramWindows {
protected:
    bool shippedClinicSchema() const override { return true; }
    void SetUp() override {
        ProgramWindows::SetUp();
        UpgradeDatabase();
        // A patient for the windows to work with: the examination and low-vision rows ask for
        // patient 1.
        clinicSql(
            "INSERT INTO tblPatients (surname, firstname, note) VALUES ('ROSSI', 'MARIO', 'Allergico')");
    }
};

template <typename T>
QWidget* shown(T* w) {
    w->show();
    QApplication::processEvents();
    return w;
}

// The mode is set before the window is shown, so it comes up in that mode.
template <typename T>
QWidget* inMode(int32_t mode) {
    T* w = FormRegistry::form<T>();
    w->setMode(mode);
    return shown(w);
}

// The multi-line boxes of the window, by name, in the order they were made.
std::vector<std::string> multiLineBoxes(const QWidget* window) {
    std::vector<std::string> names;
    for (const QWidget* box : window->findChildren<QWidget*>()) {
        if (qobject_cast<const QPlainTextEdit*>(box) || qobject_cast<const QTextEdit*>(box)) {
            names.push_back(box->objectName().toStdString());
        }
    }
    return names;
}

QString textOf(const QWidget* box) {
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box)) {
        return plain->toPlainText();
    }
    // Another kind of widget would give a null pointer here, so the caller must pass one of the
    // two box types.
    return qobject_cast<const QTextEdit*>(box)->toPlainText();
}

bool readOnly(const QWidget* box) {
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box)) {
        return plain->isReadOnly();
    }
    return qobject_cast<const QTextEdit*>(box)->isReadOnly();
}

struct Window {
    const char* name;
    std::function<QWidget*()> open;
    // Every multi-line box the window has; a box added later must join the table.
    std::vector<std::string> boxes;
};

}  // namespace

TEST_F(NoteBoxes, TabLeavesEveryNoteBoxAndTypesNothingIntoIt) {
    // frmMain is registered by name before the patient list row shows frmMDI; TearDown unregisters
    // it.
    FormRegistry::registerFactory("frmMain", [] { return FormRegistry::form<frmMain>(); });
    const Window windows[] = {
        {"patient", [] { return inMode<frmPatient>(1); }, {"txtNote"}},
        {"practice, being edited",
         [] {
             auto* w = static_cast<frmStudio*>(inMode<frmStudio>(6));
             w->cmdAzione[1]->click();
             return static_cast<QWidget*>(w);
         },
         {"txtNote"}},
        {"implant", [] { return inMode<frmInsPlant>(1); }, {"txtNote"}},
        {"examination", [] { return newRecordFor<frmExamination>(1); }, {"txtExDesc"}},
        {"low vision", [] { return newRecordFor<frmLowVision>(1); }, {"txtLvDesc"}},
        {"aid item, its list of zooms",
         [] {
             auto* w = FormRegistry::form<frmInsAuxItem>();
             w->setMode(1);
             shown(w);
             // The option is clicked before the window is handed over, so the zoom list is tested
             // in the state that this choice gives.
             w->optZoom[3]->click();
             return static_cast<QWidget*>(w);
         },
         {"txtZoomList"}},
        {"aid of the low-vision record", [] { return inMode<frmInsAux>(1); }, {"txtAuxDescValue"}},
        {"patient list",
         [] {
             shown(FormRegistry::form<frmMDI>());
             return static_cast<QWidget*>(FormRegistry::form<frmMain>());
         },
         {"txtNote"}},
        {"mailing", [] { return shown(FormRegistry::form<frmMailing>()); }, {"txtBody"}},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        QWidget* w = window.open();
        ASSERT_TRUE(w->isVisible());
        EXPECT_TRUE(box->shown().empty());
        // Compared in order and without stopping the test, so a difference is reported and the
        // listed boxes are still tried.
        EXPECT_EQ(multiLineBoxes(w), window.boxes);
        // A form placed inside another window is not a top-level window itself, so the one around
        // it is activated.
        QApplication::setActiveWindow(w->window());
        for (const std::string& name : window.boxes) {
            SCOPED_TRACE(name);
            auto* note = w->findChild<QWidget*>(QString::fromStdString(name));
            ASSERT_NE(note, nullptr);
            for (const Qt::KeyboardModifier direction : {Qt::NoModifier, Qt::ShiftModifier}) {
                SCOPED_TRACE(direction == Qt::NoModifier ? "Tab" : "Shift+Tab");
                // Set anew for each direction, because the key of the round before has moved the
                // focus away.
                note->setFocus(Qt::OtherFocusReason);
                // Without the focus at the start, the later check that the key takes it away would
                // pass for nothing.
                ASSERT_TRUE(note->hasFocus());
                // A read-only box shows what it shows; the others get a note typed in.
                if (!readOnly(note)) {
                    // Selects what is there, so the typing replaces it: the second round gives
                    // "Allergia" again and not the word twice.
                    QTest::keyClick(note, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(note, QStringLiteral("Allergia"));
                    ASSERT_EQ(textOf(note).toStdString(), "Allergia");
                }
                // Read after any typing, so a read-only box is compared with its own text. A tab
                // character typed in would make the two differ.
                const std::string typed = textOf(note).toStdString();
                QTest::keyClick(note, Qt::Key_Tab, direction);
                EXPECT_FALSE(note->hasFocus());
                // The focus must arrive at some control, not merely leave the box.
                EXPECT_NE(QApplication::focusWidget(), nullptr);
                EXPECT_EQ(textOf(note).toStdString(), typed);
            }
        }
        FormRegistry::unloadAll();
        // Objects given to deleteLater wait for an event loop; sending their events here destroys
        // them before the next window opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
