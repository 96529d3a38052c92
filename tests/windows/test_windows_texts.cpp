/*
 * Opens the program's windows one at a time, in two languages, and measures the text of their
 * controls against the room the current style leaves for it. A list of opener functions puts off
 * building each window until its turn, after the language is set. The walker then goes down the
 * shown widget tree, picks a measuring rule by widget type and collects a line for each text that
 * is too big, which the test turns into a failure. After each turn the windows are unloaded and
 * pending deletions carried out, so the next one starts fresh. A second test repeats the walk for
 * grid headers alone, under an enlarged application font.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/frmabout.h"
#include "core/frmmdi.h"
#include "core/frmsplash.h"
#include "core/frmswupdate.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/updatelocaldatabase.h"
#include "examination/frmexamination.h"
#include "examination/frmpicpreview.h"
#include "examination/frmtextpreview.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cesercizi.h"
#include "lowvision/frmauxgroups.h"
#include "lowvision/frmauxitems.h"
#include "lowvision/frmbrisvueexercise.h"
#include "lowvision/frmbrisvuewizard.h"
#include "lowvision/frminsaux.h"
#include "lowvision/frminsauxgroup.h"
#include "lowvision/frminsauxitem.h"
#include "lowvision/frmlowvision.h"
#include "platform/formregistry.h"
#include "platform/optotypefonts.h"
#include "programwindows.h"
#include "records/frmchart.h"
#include "records/frminsplant.h"
#include "records/frminsuser.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "records/frmpatient.h"
#include "records/frmselexaminationtype.h"
#include "records/frmstudio.h"
#include "records/frmusers.h"
#include "reports/frmdataexport.h"
#include "reports/frminssmtpconfig.h"
#include "reports/frmmailing.h"
#include "reports/frmprint.h"
#include "screens/frmposter.h"
#include "screens/frmpostercomposed.h"
#include "screens/frmtestconsole.h"
#include "settings/cmonitors.h"
#include "settings/frmcalibration.h"
#include "settings/frmdualmonitorconfig.h"
#include "settings/frmoptions.h"
#include "settings/frmseltestdistance.h"
#include "settings/frmseltestdistancecontrast.h"
#include "settings/frmseltesteye.h"
#include "settings/frmseltesteyewithoption.h"
#include "settings/frmseltestnumletters.h"
#include "settings/frmseltestpredominanteye.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"
#include "support/scriptedmodals.h"
#include "support/tempprogramfolder.h"

// Every caption, label, grid header and button text of every window shows whole, in Italian and in
// English: as wide as its text at most, a wrapped label as high as its lines.

namespace {

// The text as the control draws it: the mnemonic's "&" takes no room where it is underlined.
QSize textSize(const QFontMetrics& fm, const QString& text, bool mnemonic) {
    // With flag 0 an "&" is measured as a character of its own; with the mnemonic flag "&File"
    // measures like "File". Line breaks in the text count: the width is that of the widest line
    // and the height that of all the lines together.
    return fm.size(mnemonic ? Qt::TextShowMnemonic : 0, text);
}

// Walks a window and keeps a description of each text that doesn't fit. The window must already be
// shown and laid out, since hidden children are skipped and sizes are read as they stand. It isn't
// owned, and must outlive the walk. The descriptions are kept in a set, so identical ones are
// reported once and come out in sorted order.
class CutTexts {
public:
    // GridHeaders makes the walk pass over the other widget types, for runs where only header
    // texts are to be judged.
    enum class Kinds { Every, GridHeaders };
    explicit CutTexts(const QWidget* window, Kinds kinds = Kinds::Every) : window_(window), kinds_(kinds) {}

    // Depth first: the widget itself, then its children. The starting widget is checked without a
    // test of its visibility, so the caller has to make sure it is on screen. The walk isn't
    // read-only: it turns the pages of tab widgets and runs the event loop, so handlers in the
    // window may run meanwhile.
    void visit(QWidget* w) {
        check(w);
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            // Only the current page is laid out: each in turn.
            check(tabs->tabBar());
            // Remembered so the window is left on the page it opened with. The tab bar is checked
            // by hand above because this branch returns before the ordinary walk over the
            // children.
            const int was = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                // Turning the page makes its widgets visible, and processing events lets the
                // layout give them their sizes. Without both, the visit below would skip them or
                // measure stale geometry.
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                visit(tabs->widget(i));
            }
            tabs->setCurrentIndex(was);
            QApplication::processEvents();
            return;
        }
        // Direct children only, as the recursion reaches the deeper ones; a recursive search here
        // would visit them again at each level.
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // A child that is a window of its own, such as a dialog parented to this one, isn't
            // part of this window's layout.
            if (!child->isWindow() && child->isVisible()) {
                visit(child);
            }
        }
    }

    const std::set<std::string>& found() const { return found_; }

private:
    // Records one text that doesn't fit. A widget without a name, as a grid's header often is, is
    // reported under its nearest named ancestor below the window; if there is none, that part of
    // the line stays empty.
    void cut(const QWidget* w, const QString& text, QSize need, QSize room) {
        QString where = w->objectName();
        for (const QWidget* p = w->parentWidget(); where.isEmpty() && p && p != window_;
             p = p->parentWidget()) {
            where = p->objectName();
        }
        found_.insert(QStringLiteral("%1 %2 \"%3\": needs %4x%5, has %6x%7")
                          .arg(window_->objectName(), where, text)
                          .arg(need.width())
                          .arg(need.height())
                          .arg(room.width())
                          .arg(room.height())
                          .toStdString());
    }
    // An exact fit passes; a single pixel too many in either direction is reported. A need of
    // 80x13 in a room of 80x12 is cut, though the width is right.
    void fits(const QWidget* w, const QString& text, QSize need, QSize room) {
        if (need.width() > room.width() || need.height() > room.height()) {
            cut(w, text, need, room);
        }
    }

    // Chooses the measuring rule by type. The types tested are not derived from one another, so
    // the order of the tests doesn't decide the result. A widget of another type has no rule and
    // adds nothing, but its children are still visited.
    void check(QWidget* w) {
        if (kinds_ == Kinds::GridHeaders) {
            if (auto* header = qobject_cast<QHeaderView*>(w)) {
                checkHeader(header);
            }
            return;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            checkLabel(label);
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            checkPushButton(push);
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            checkToolButton(tool);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // Check boxes and radio buttons both derive from QAbstractButton, so the cast holds
            // for either, and one method serves both.
            checkIndicatorButton(static_cast<QAbstractButton*>(w));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            checkGroupBox(group);
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            checkTabBar(bar);
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            checkHeader(header);
        }
    }

    // Measures in one of three ways: rich text through a document, plain text on its own lines, or
    // plain text wrapped to the label's width. A label that shows a picture has no text to judge.
    void checkLabel(QLabel* label) {
        const QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull()) {
            return;
        }
        // The room QLabel lays its text out in: contents, margin and indent.
        QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                    -label->margin());
        // A negative indent means that QLabel works one out itself: half the width of an "x" less
        // the margin, and only if the label has a frame. With an "x" 7 pixels wide and no margin
        // that is 3; with a margin of 4 it is -1, which takes no room.
        int indent = label->indent();
        if (indent < 0 && label->frameWidth() > 0) {
            indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - label->margin();
        }
        if (indent > 0) {
            // The indent is taken only from the edges the text is aligned to, so text centred both
            // ways loses nothing. The alignment is first resolved for the layout direction, since
            // left and right swap in a right-to-left layout.
            const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
            room.adjust(a & Qt::AlignLeft ? indent : 0, a & Qt::AlignTop ? indent : 0,
                        a & Qt::AlignRight ? -indent : 0, a & Qt::AlignBottom ? -indent : 0);
        }
        // With AutoText the label itself guesses from the content; the same guess is made here, so
        // tags aren't measured as visible characters.
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            // A document has a margin of 4 pixels by default, which would add 8 to both width and
            // height. The label's own margin is already out of the room.
            doc.setDocumentMargin(0);
            doc.setHtml(text);
            if (label->wordWrap()) {
                // Set before the sizes are read, so that the height includes the lines made by
                // wrapping.
                doc.setTextWidth(room.width());
            }
            // When wrapped, the ideal width is what the laid-out lines really use, and it exceeds
            // the room if something can't be broken. Fractions are rounded up: 80.2 pixels need
            // 81.
            const QSize need(int(std::ceil(label->wordWrap() ? doc.idealWidth() : doc.size().width())),
                             int(std::ceil(doc.size().height())));
            fits(label, text, need, room.size());
            return;
        }
        const QFontMetrics fm = label->fontMetrics();
        // QLabel treats "&" as a mnemonic only when it has a buddy; otherwise it draws the
        // character, which then has to be counted.
        const bool mnemonic = label->buddy() != nullptr;
        if (!label->wordWrap()) {
            fits(label, text, textSize(fm, text, mnemonic), room.size());
            return;
        }
        // Wrapped: no word wider than the label, and every line inside its height.
        int widest = 0;
        // The widest single word sets the least width the label can have. With words 40 and 60
        // pixels wide in a label of 50, the need is 60 and the text is reported, however high the
        // label is.
        for (const QString& word :
             text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            widest = std::max(widest, textSize(fm, word, mnemonic).width());
        }
        // The rectangle is as wide as the label but far higher than any label here, so only the
        // width governs the wrapping. Three lines of 13 pixels without extra leading give 39, too
        // much for a label 30 high.
        const QRect lines = fm.boundingRect(QRect(0, 0, room.width(), 100000),
                                            int(Qt::TextWordWrap) | int(label->alignment()), text);
        fits(label, text, QSize(widest, lines.height()), room.size());
    }

    // The style option is filled by hand because the button's own initStyleOption() is protected.
    // The style then tells what is left for the contents once its frame and margins are taken off.
    void checkPushButton(QPushButton* button) {
        const QString text = button->text();
        if (text.isEmpty()) {
            return;
        }
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = text;
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        if (button->isFlat()) {
            opt.features |= QStyleOptionButton::Flat;
        }
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        QSize need = textSize(button->fontMetrics(), text, true);
        if (!opt.icon.isNull()) {
            // The icon stands before the text, four pixels apart.
            need.rwidth() += opt.iconSize.width() + 4;
            // Icon and text share a row, so the higher of the two decides: a text of 60x13 with a
            // 16x16 icon needs 80x16.
            need.setHeight(std::max(need.height(), opt.iconSize.height()));
        }
        fits(button, text, need, room.size());
    }

    // A button that shows only its icon may still carry a text, which isn't drawn and so isn't
    // measured.
    void checkToolButton(QToolButton* button) {
        const QString text = button->text();
        if (text.isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            return;
        }
        // The room is the button less the style's default frame on each side: with a frame of 2, a
        // button of 40x30 leaves 36x26.
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const QSize room = button->rect().adjusted(frame, frame, -frame, -frame).size();
        QSize need = textSize(button->fontMetrics(), text, true);
        if (!button->icon().isNull()) {
            const QSize icon = button->iconSize();
            // The two styles add up along different axes. A text of 60x13 with a 32x32 icon needs
            // 60x49 with the text underneath and 96x32 with it beside. A text-only button draws no
            // icon, so the text's size stands alone.
            if (button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
                need = QSize(std::max(need.width(), icon.width()), need.height() + icon.height() + 4);
            } else if (button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) {
                need = QSize(need.width() + icon.width() + 4, std::max(need.height(), icon.height()));
            }
        }
        fits(button, text, need, room);
    }

    // The style's contents rectangle is what remains beside the indicator, so the box or the round
    // mark is already out of the room.
    void checkIndicatorButton(QAbstractButton* button) {
        const QString text = button->text();
        if (text.isEmpty()) {
            return;
        }
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = text;
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        const QRect room = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, button);
        QSize need = textSize(button->fontMetrics(), text, true);
        if (!opt.icon.isNull()) {
            need.rwidth() += opt.iconSize.width() + 4;
        }
        // The style may answer with a rectangle that runs past the button's edge; only the part
        // inside the button can be drawn.
        fits(button, text, need, room.intersected(button->rect()).size());
    }

    // Asks the style where it would put the title, then requires that place to lie inside the
    // group box and to be as wide as the text.
    void checkGroupBox(QGroupBox* group) {
        const QString title = group->title();
        if (title.isEmpty()) {
            return;
        }
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = title;
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = group->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // A check box in the title pushes the text sideways, so the style has to know of it before
        // it places the label.
        if (group->isCheckable()) {
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        }
        if (group->isFlat()) {
            opt.features |= QStyleOptionFrame::Flat;
        }
        const QRect label =
            group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        const QSize need = textSize(group->fontMetrics(), title, true);
        // The size reported is how far the title reaches from the box's corner. QRect::right() is
        // the last pixel inside, hence the 1: a label that starts at 9 and is 100 wide has its
        // right at 108 and needs a box 109 wide.
        if (!group->rect().contains(label) || label.width() < need.width()) {
            cut(group, title, QSize(label.right() + 1, label.bottom() + 1), group->size());
        }
    }

    // A tab can fail in two ways: it lies partly or wholly outside the bar, as when there are too
    // many to show at once, or it is narrower than its text with the style's padding. A text of 50
    // with a padding of 24 needs a tab of 74.
    void checkTabBar(QTabBar* bar) {
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = bar->tabText(i);
            if (text.isEmpty()) {
                continue;
            }
            const QRect tab = bar->tabRect(i);
            QSize need = textSize(bar->fontMetrics(), text, true);
            need.rwidth() += space;
            if (!bar->rect().contains(tab)) {
                cut(bar, text, QSize(tab.right() + 1, tab.bottom() + 1), bar->size());
            } else {
                fits(bar, text, need, tab.size());
            }
        }
    }

    // Only column titles are measured; row headers and headers without a model are left out. The
    // index c is the logical one in each call below, so the result doesn't depend on columns
    // having been moved.
    void checkHeader(QHeaderView* header) {
        if (header->orientation() != Qt::Horizontal || !header->model()) {
            return;
        }
        // A header draws the sections of a selected row's columns in bold.
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < header->count(); ++c) {
            // A hidden section has a width of 0 and would otherwise be reported as cut.
            if (header->isSectionHidden(c)) {
                continue;
            }
            const QString text = header->model()->headerData(c, Qt::Horizontal).toString();
            if (text.isEmpty()) {
                continue;
            }
            // The margin stands on both sides and also above and below: a text of 60x13 with a
            // margin of 4 needs a section of 68x21.
            const QSize need = textSize(fm, text, false) + QSize(2 * margin, 2 * margin);
            fits(header, text, need, QSize(header->sectionSize(c), header->height()));
        }
    }

    const QWidget* window_;
    Kinds kinds_;
    std::set<std::string> found_;
};

// Gives the tests a clinic database brought up to date and holding one patient. The order in SetUp
// matters: the base fixture comes first, then the upgrade, and the row goes into the upgraded
// tables.
class WindowTexts : public ProgramWindows {
protected:
    bool shippedClinicSchema() const override { return true; }
    void adjustOptions() override {
        gAppOptions->Calibration().setSelectedTestResolutionMode(0);
        gAppOptions->Calibration().SwapOptions();
    }
    void SetUp() override {
        ProgramWindows::SetUp();
        UpgradeDatabase();
        clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('ROSSI', 'MARIO')");
    }
    // Undoes the set-up from the top down: the windows and their pending deletions first, then the
    // exercise list they may use, and the base fixture last.
    void TearDown() override {
        FormRegistry::unregisterAll();
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WizardEsercizi.reset();
        ProgramWindows::TearDown();
    }

    template <typename T>
    static QWidget* shown(T* w) {
        w->show();
        QApplication::processEvents();
        return w;
    }
};

using Opener = std::function<QWidget*()>;

// Returns a function and builds nothing yet, because the window must be made after the language of
// the turn is set. The same opener is called once for each language.
template <typename T>
Opener registered() {
    return [] {
        T* w = FormRegistry::form<T>();
        w->show();
        QApplication::processEvents();
        return static_cast<QWidget*>(w);
    };
}

// Like registered(), but the mode is set before the window is shown, so that whatever runs on
// showing finds it in place. It is captured by value, since the opener outlives this call.
template <typename T>
Opener inMode(int32_t mode) {
    return [mode] {
        T* w = FormRegistry::form<T>();
        w->setMode(mode);
        w->show();
        QApplication::processEvents();
        return static_cast<QWidget*>(w);
    };
}

// A chart window's two bars show one at a time.
template <typename T>
std::vector<Opener> chartWindow() {
    // Makes an opener for one of the two bars. The two openers returned differ only in this flag,
    // so the chart is opened and measured once for each bar.
    const auto open = [](bool testBar) {
        return [testBar]() -> QWidget* {
            // The composed chart asks for the eye as it opens.
            ScriptedModals dialogs;
            T* w = FormRegistry::form<T>();
            // Decided at compile time: the call is compiled for frmPoster alone, so the other
            // chart type needn't have such a method.
            if constexpr (std::is_same_v<T, frmPoster>) {
                w->setFormCaller(7);
            }
            // Sized before showing, so the bars are measured at the width they get on the whole
            // available screen.
            w->resize(QGuiApplication::primaryScreen()->availableGeometry().size());
            w->show();
            QApplication::processEvents();
            if (testBar) {
                w->ShowTestBar(true);
            } else {
                w->ShowOptotypeBar(true);
            }
            QApplication::processEvents();
            return w;
        };
    };
    return {open(true), open(false)};
}

}  // namespace

TEST_F(WindowTexts, EveryTextOfEveryWindowShowsWholeInBothLanguages) {
    // The registration lasts until TearDown clears the registry.
    FormRegistry::registerFactory("frmMain", [] { return FormRegistry::form<frmMain>(); });
    std::vector<Opener> windows = {
        registered<frmCalibration>(),
        registered<frmOptions>(),
        registered<frmSwUpdate>(),
        registered<frmLogin>(),
        registered<frmAbout>(),
        [] {
            auto* w = FormRegistry::form<frmSplash>();
            w->show();
            // Stopped before any event is processed, so its timeout can't be handled while the
            // window is being measured.
            w->Timer1->stop();
            QApplication::processEvents();
            return static_cast<QWidget*>(w);
        },
        registered<frmDualMonitorConfig>(),
        registered<frmSelTestDistance>(),
        registered<frmSelTestDistanceContrast>(),
        registered<frmSelTestNumLetters>(),
        registered<frmSelTestEye>(),
        registered<frmSelTestEyeWithOption>(),
        registered<frmSelTestPredominantEye>(),
        registered<frmInsSmtpConfig>(),
        registered<frmMailing>(),
        registered<frmDataExport>(),
        registered<frmBrisvueWizard>(),
        [] {
            // The list and its one exercise are in place before the form is made. The main loop
            // releases the list after each window, so each language starts with a new one.
            WizardEsercizi = std::make_shared<CEsercizi>();
            WizardEsercizi->add();
            auto* w = FormRegistry::form<frmBrisvueExercise>();
            w->setExIndex(1);
            w->show();
            QApplication::processEvents();
            return static_cast<QWidget*>(w);
        },
        registered<frmPrint>(),
        inMode<frmInsPlant>(1),
        registered<frmSelExaminationType>(),
        inMode<frmStudio>(6),
        registered<frmUsers>(),
        inMode<frmInsUser>(1),
        registered<frmAuxGroups>(),
        registered<frmAuxItems>(),
        inMode<frmInsAuxGroup>(1),
        inMode<frmInsAuxItem>(1),
        inMode<frmInsAux>(1),
        [] {
            auto* w = FormRegistry::form<frmPicPreview>();
            w->setLenTypeCode(QStringLiteral("KORMELQ"));
            w->show();
            QApplication::processEvents();
            return static_cast<QWidget*>(w);
        },
        [] {
            auto* w = FormRegistry::form<frmTextPreview>();
            w->setIDScheda(1);
            w->show();
            QApplication::processEvents();
            return static_cast<QWidget*>(w);
        },
        [] {
            auto* w = FormRegistry::form<frmChart>();
            w->setIDScheda(1);
            w->show();
            QApplication::processEvents();
            return static_cast<QWidget*>(w);
        },
        inMode<frmPatient>(1),
        [] { return newRecordFor<frmExamination>(1); },
        [] { return newRecordFor<frmLowVision>(1); },
        [] {
            auto* w = FormRegistry::form<frmTestConsole>();
            w->setFormCaller(3);
            w->show();
            QApplication::processEvents();
            // The walk skips hidden children, so this panel is shown by hand, and events are
            // processed once more to lay it out.
            w->picOptions->show();
            QApplication::processEvents();
            return static_cast<QWidget*>(w);
        },
        [] {
            auto* w = FormRegistry::form<frmMDI>();
            w->show();
            QApplication::processEvents();
            return static_cast<QWidget*>(w);
        },
    };
    // Each call gives two openers, one for each bar, so four are added to the list.
    for (const auto& chart : {chartWindow<frmPoster>(), chartWindow<frmPosterComposed>()}) {
        windows.insert(windows.end(), chart.begin(), chart.end());
    }

    for (const int32_t language : {1, 2}) {
        for (const Opener& open : windows) {
            // The splash window applies the saved language: each window opens in the one tried.
            SetLanguageCode(language);
            gAppOptions->setLanguageId(language);
            // Drops the messages of the previous turn, so those found below belong to this window.
            box->clear();
            QWidget* w = open();
            SCOPED_TRACE(gLangCode.toStdString() + " " + w->objectName().toStdString());
            // In a window that isn't visible the walk would skip the children and find nothing
            // wrong, so the test stops here instead of passing for no reason.
            ASSERT_TRUE(w->isVisible());
            // A window that could not load says so; the composed chart tells the eye and distance as it
            // opens.
            if (w->objectName() != QLatin1String("frmPosterComposed")) {
                for (const RecordingMsgBox::Shown& message : box->shown()) {
                    ADD_FAILURE() << message.prompt.toStdString();
                }
            }
            CutTexts texts(w);
            texts.visit(w);
            // These failures don't end the test: one run lists the cut texts of all the windows it
            // reaches, in both languages.
            for (const std::string& cut : texts.found()) {
                ADD_FAILURE() << gLangCode.toStdString() << " " << cut;
            }
            // The window goes before the language changes, so none keeps captions from an earlier
            // turn. Sending the deferred deletions by hand carries them out now, before the
            // exercise list is released.
            FormRegistry::unloadAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            WizardEsercizi.reset();
        }
    }
}

// With a desktop font larger than the one the column widths were made for, every grid column still shows
// its whole header: the first and the last included.
TEST_F(WindowTexts, EveryGridHeaderShowsWholeInALargerFont) {
    FormRegistry::registerFactory("frmMain", [] { return FormRegistry::form<frmMain>(); });
    const std::vector<Opener> windows = {
        registered<frmBrisvueWizard>(),
        registered<frmUsers>(),
        registered<frmAuxGroups>(),
        registered<frmAuxItems>(),
        inMode<frmInsAux>(1),
        registered<frmDataExport>(),
        [] {
            auto* w = FormRegistry::form<frmMDI>();
            w->show();
            QApplication::processEvents();
            return static_cast<QWidget*>(w);
        },
    };
    const QFont shipped = QApplication::font();
    QFont larger = shipped;
    // A shipped font of 9 points becomes 15.75.
    larger.setPointSizeF(shipped.pointSizeF() * 1.75);
    // Set before any window is opened, so that each is built and laid out with the larger font.
    QApplication::setFont(larger);
    // The application font belongs to the whole process and would carry over into later tests. The
    // guard puts it back even when an assertion leaves the test early.
    const auto restore = qScopeGuard([&shipped] { QApplication::setFont(shipped); });
    int headers = 0;
    for (const int32_t language : {1, 2}) {
        for (const Opener& open : windows) {
            SetLanguageCode(language);
            gAppOptions->setLanguageId(language);
            QWidget* w = open();
            SCOPED_TRACE(gLangCode.toStdString() + " " + w->objectName().toStdString());
            ASSERT_TRUE(w->isVisible());
            // Counts the header views present in the window, at any depth, hidden or vertical ones
            // included. It shows that there were grids to look at, not how many headers were
            // measured.
            headers += int(w->findChildren<QHeaderView*>().size());
            // Only headers are judged here; the other texts are held to their room at the shipped
            // font size alone.
            CutTexts texts(w, CutTexts::Kinds::GridHeaders);
            texts.visit(w);
            for (const std::string& cut : texts.found()) {
                ADD_FAILURE() << gLangCode.toStdString() << " " << cut;
            }
            FormRegistry::unloadAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Without any header the loops would report nothing and the test would pass empty.
    EXPECT_GT(headers, 0);
}
