/*
 * Finds record windows in the registry by design name and supplies the building blocks they share:
 * note boxes, button rows, event handling and the upkeep of acuity fractions. The helpers keep no
 * state; what must last, such as the loaded flag, belongs to the caller. A window's callbacks run
 * under guard::run or guarded. The indices given to actionButtons are the ones connectActions
 * later looks up in its steps, so the two lists must agree.
 */
#include "core/recordwindow.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QWidget>
#include <optional>
#include <utility>

#include "core/labels.h"
#include "core/records.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"

bool RecordWindow::available(const QString& designName) {
    return FormRegistry::hasFactory(designName);
}

RecordWindow* RecordWindow::instance(const QString& designName) {
    // Also nullptr when the window registered under that name does not implement RecordWindow.
    return dynamic_cast<RecordWindow*>(FormRegistry::byName(designName));
}

namespace recordwindow {

QPlainTextEdit* noteBox(QWidget* parent, const char* designName) {
    auto* note = named(new QPlainTextEdit(parent), designName);
    note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    note->setTabChangesFocus(true);
    // Four text lines plus frame and document margin at top and bottom: with a line spacing of 16,
    // a frame of 1 and a margin of 4, 64 + 10 = 74 pixels.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 4 +
                         2 * (note->frameWidth() + int(note->document()->documentMargin())));
    return note;
}

void makeEditor(QDialog* dialog, const char* designName, bool deleteOnClose) {
    dialog->setObjectName(QLatin1String(designName));
    if (deleteOnClose) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    closeButtonOnly(dialog);
    dialog->setModal(true);
}

QHBoxLayout* actionButtons(ControlArray<QPushButton>& buttons, QWidget* parent,
                           std::initializer_list<int> order, int stretchBefore) {
    auto* row = new QHBoxLayout;
    // The numbers are control array indices, not positions: order {2, 0, 1} with stretchBefore 0
    // lays out button 2, the stretch, then buttons 0 and 1.
    for (const int i : order) {
        auto* button = buttons.add(i, new QPushButton(parent));
        button->setAutoDefault(false);
        button->setDefault(false);
        if (i == stretchBefore) {
            row->addStretch();
        }
        row->addWidget(button);
    }
    return row;
}

void connectActions(ControlArray<QPushButton>& buttons, QObject* context,
                    std::vector<std::function<void()>> steps) {
    QObject::connect(buttons.notifier(), &ControlArraySignals::clicked, context,
                     guarded([steps = std::move(steps)](int index) {
                         // An empty std::function would throw std::bad_function_call if called,
                         // hence the last test.
                         if (index >= 0 && std::size_t(index) < steps.size() && steps[std::size_t(index)]) {
                             steps[std::size_t(index)]();
                         }
                     }));
}

void loadOnFirstShow(QWidget* window, QShowEvent* event, bool& loaded, const std::function<void()>& load,
                     bool fitSize) {
    if (event->spontaneous() || loaded) {
        return;
    }
    // Set before loading, so a show event raised during load does not start it again; a load that
    // fails is not retried either.
    loaded = true;
    guard::run(load);
    if (fitSize) {
        window->adjustSize();
    }
}

void keepFromEscape(QKeyEvent* event, const std::function<void()>& otherKey) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    guard::run(otherKey);
}

void askedClose(QCloseEvent* event, bool ended, bool editing, int question, int extraButtons,
                const std::function<void()>& close) {
    // Qt must not close the window by itself: it stays open unless the close step closes it, also
    // after a No.
    event->ignore();
    if (ended) {
        return;
    }
    guard::run([&] {
        if (editing && MsgBox(GetLabel(question), vbmsg::vbYesNo | vbmsg::vbQuestion | extraButtons,
                              GetLabel(12)) != vbmsg::vbYes) {
            return;
        }
        close();
    });
}

void leaveGoneRecord(QObject* window, int label, std::function<void()> leave) {
    MsgBox(GetLabel(label), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
    // Queued, leave runs from the event loop after the current handler returns, and is dropped if
    // window is destroyed first.
    QMetaObject::invokeMethod(
        window, [leave = std::move(leave)] { guard::run(leave); }, Qt::QueuedConnection);
}

bool isAcuityFraction(double numerator, double denominator) {
    return numerator >= 0 && denominator > 0;
}

bool checkFractions(const std::vector<Acuity>& acuities) {
    for (const Acuity& acuity : acuities) {
        const std::optional<double> numerator = rec::numberOf(acuity.numerator->text());
        const std::optional<double> denominator = rec::numberOf(acuity.denominator->text());
        // A box that yields no number passes; -1/0 refuses the numerator, as it is checked first.
        if (numerator && *numerator < 0) {
            rec::refuse(acuity.numerator);
            return false;
        }
        if (denominator && *denominator <= 0) {
            rec::refuse(acuity.denominator);
            return false;
        }
    }
    return true;
}

void emptyValueWhenTypedIncomplete(const std::vector<Acuity>& acuities, QObject* context) {
    for (const Acuity& acuity : acuities) {
        const auto typed = guarded([acuity] {
            if (acuity.numerator->text().trimmed().isEmpty() ||
                acuity.denominator->text().trimmed().isEmpty()) {
                acuity.value->clear();
            }
        });
        // textEdited follows the user's typing, not setText or clear, so writeResult can empty the
        // fraction without wiping the value it writes.
        QObject::connect(acuity.numerator, &QLineEdit::textEdited, context, typed);
        QObject::connect(acuity.denominator, &QLineEdit::textEdited, context, typed);
    }
}

void writeResult(QLineEdit* box, const QString& text, const std::vector<Acuity>& acuities) {
    for (const Acuity& acuity : acuities) {
        if (acuity.value == box) {
            acuity.numerator->clear();
            acuity.denominator->clear();
        }
    }
    box->setText(text);
    // A narrow box shows the start of the result, not its tail.
    box->setCursorPosition(0);
}

}  // namespace recordwindow
