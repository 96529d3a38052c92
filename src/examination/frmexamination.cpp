/*
 * Runs the window for one eye examination of a patient: builds its controls, fills them from a row
 * of tblExaminations, checks the input and writes it back. Mode() steers it: 1 is a new
 * examination, 6 a stored one opened to view, 2 a stored one being edited. The first showEvent()
 * runs load(), after which the action buttons lead to closing, editing, saving, cancelling or
 * printing. Controls are tied to database columns by object name through the ExaminationColumns
 * table, which loading, checking and saving share. The window hides while a vision test runs;
 * setFieldText() and showAgain() are its way back.
 */
#include "examination/frmexamination.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <optional>

#include "core/cappoptions.h"
#include "core/ccalibrationoptions.h"
#include "core/currentuser.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "core/reportwindow.h"
#include "core/resulttargets.h"
#include "core/testscreens.h"
#include "examination/examinationcolumns.h"
#include "examination/examinationcolumnvalues.h"
#include "platform/caption.h"
#include "platform/clock.h"
#include "platform/datebox.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

// Client area in twips, 1/1440 inch each. At 96 dpi showEvent() works with 1440 / 96 = 15 twips to
// a pixel, which makes 1007 by 696 pixels.
constexpr int kClientWidthTwips = 15105;
constexpr int kClientHeightTwips = 10440;
// A reading has to exceed this to be noted: 20 itself adds nothing, 20.5 does.
constexpr double kRaisedPressure = 20.0;
// Both ends are accepted: CheckData() refuses 10.4 and 13.1 but takes 10.5 and 13.
constexpr double kWhiteToWhiteMin = 10.5;
constexpr double kWhiteToWhiteMax = 13.0;
// Options 1 to 5 are the lens types, with their text from the lookup list of the kind below.
// Option 0 comes on top of them and has no image or info button.
constexpr int kLensTypes = 5;
constexpr int kLensTypeKind = 17;
// Locked boxes that only the program writes: RGB (255, 224, 192).
const QString kLockedStyle = QStringLiteral("QLineEdit { background-color: rgb(255, 224, 192); }");

void stop(const QString& prompt) {
    MsgBox(prompt, vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
}

// Names a new control and hands it back, so that creating, naming and adding it to a layout fit in
// one expression. Captions, lookup lists and column values are found by these names, so a changed
// name cuts a control off from its data.
template <typename T>
T* named(T* control, const QString& name) {
    control->setObjectName(name);
    return control;
}

// Read-only stops typing but not setText(), so the program can still write the box.
QLineEdit* lockedBox(QWidget* parent, const QString& name, bool centred) {
    auto* box = named(new QLineEdit(parent), name);
    box->setReadOnly(true);
    // Nothing to type there: Tab passes it by, a click still selects its text to copy.
    box->setFocusPolicy(Qt::ClickFocus);
    box->setStyleSheet(kLockedStyle);
    if (centred) {
        box->setAlignment(Qt::AlignCenter);
    }
    return box;
}

// Numerator "/" denominator "=" value, in a row of their own.
QHBoxLayout* acuityRow(QWidget* parent, const QString& section, const QString& eye) {
    auto* row = new QHBoxLayout;
    // Section "Ref" and eye "od" give txtRef_od_av_num, txtRef_od_av_den and txtRef_od_av_value,
    // one of the triples that acuities() groups.
    const QString stem = QStringLiteral("txt") + section + QLatin1Char('_') + eye + QStringLiteral("_av_");
    row->addWidget(named(new QLineEdit(parent), stem + QStringLiteral("num")));
    row->addWidget(new QLabel(QStringLiteral("/"), parent));
    row->addWidget(named(new QLineEdit(parent), stem + QStringLiteral("den")));
    row->addWidget(new QLabel(QStringLiteral("="), parent));
    row->addWidget(lockedBox(parent, stem + QStringLiteral("value"), false));
    return row;
}

// A caption and a field in the next row of a grid.
void field(QGridLayout* grid, QWidget* parent, const QString& label, QWidget* control, int column = 0) {
    // An empty QGridLayout already reports one row, so in a new grid the first pair lands in row 1
    // and row 0 stays empty.
    const int row = grid->rowCount();
    grid->addWidget(named(new QLabel(parent), label), row, column);
    grid->addWidget(control, row, column + 1);
}

LookupCombo* combo(QWidget* parent, const QString& name) {
    return named(new LookupCombo(parent), name);
}

// Puts the eye into a name: "txtRef_%1_sen_con" with "od" becomes "txtRef_od_sen_con".
QString eyeName(const char* pattern, const QString& eye) {
    return QString::fromLatin1(pattern).arg(eye);
}

}  // namespace

// The order matters: build() creates the controls, bindControls() follows, and the connections
// come last because they use members such as txtRef_od_tonometria that build() itself does not
// assign. No data is read yet; that waits for the first showEvent().
frmExamination::frmExamination() {
    setObjectName(QLatin1String(kDesignName));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    build();
    bindControls();

    // The handlers stand in the order of the button indexes 0 to 4, the same indexes that
    // SetButtons() enables and SetCaptions() labels. Moving one means changing all three places.
    recordwindow::connectActions(cmdAzione, this,
                                 {[this] { closeWindow(); }, [this] { edit(); }, [this] { save(); },
                                  [this] { cancel(); }, [this] { print(); }});
    connect(cmdTest.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { runTest(index); }));
    // Either half of a fraction recalculates its value. textChanged also fires for text set by the
    // program, so loading a record comes through acuityChanged() too.
    for (const auto& [num, den, value] : acuities()) {
        const auto changed = guarded([this, num, den, value] { acuityChanged(num, den, value); });
        connect(num, &QLineEdit::textChanged, this, changed);
        connect(den, &QLineEdit::textChanged, this, changed);
    }
    recordwindow::emptyValueWhenTypedIncomplete(acuities(), this);
    // Watched for the loss of focus, see eventFilter(): the note about the pressure is settled
    // when the user leaves the box, not at each key, where "2" on the way to "25" would already be
    // judged.
    txtRef_od_tonometria->installEventFilter(this);
    txtRef_os_tonometria->installEventFilter(this);
    // Choosing another option toggles two buttons, the old one off and the new one on. Reacting to
    // the one turned on updates the proposal once per choice.
    connect(optZel_od_lens.notifier(), &ControlArraySignals::toggled, this, guarded([this](int, bool on) {
                if (on) {
                    UpdateLensProposalOD();
                }
            }));
    connect(optZel_os_lens.notifier(), &ControlArraySignals::toggled, this, guarded([this](int, bool on) {
                if (on) {
                    UpdateLensProposalOS();
                }
            }));
    // One routine wires both eyes; the eye's controls and the two methods to call are what
    // differs.
    connectLensEye(lensEyeOD(), &frmExamination::RefreshZelSectionOD, &frmExamination::UpdateLensProposalOD);
    connectLensEye(lensEyeOS(), &frmExamination::RefreshZelSectionOS, &frmExamination::UpdateLensProposalOS);
    connect(cmdZel_od_lens_image.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int i) { cmdZel_od_lens_image_Click(i); }));
    connect(cmdZel_od_lens_info.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int i) { cmdZel_od_lens_info_Click(i); }));
    connect(cmdZel_os_lens_image.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int i) { cmdZel_os_lens_image_Click(i); }));
    connect(cmdZel_os_lens_info.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int i) { cmdZel_os_lens_info_Click(i); }));
}

// closeWindow() withdraws as well; this covers a window destroyed without passing through it,
// whose pointer was handed to ResultTargets in showEvent().
frmExamination::~frmExamination() {
    ResultTargets::withdraw(QLatin1String(kDesignName), this);
}

// Creates the controls and layouts and fills the control arrays, without touching the database.
// Most texts are left empty here and come from SetCaptions(). An object name written here has to
// match its use in SetCaptions() and in the ExaminationColumns table.
void frmExamination::build() {
    Picture1 = named(new QWidget(this), QStringLiteral("Picture1"));
    auto* strip = new QHBoxLayout(Picture1);
    strip->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i <= 4; ++i) {
        auto* button = cmdAzione.add(i, new QPushButton(Picture1));
        button->setAutoDefault(false);
        strip->addWidget(button);
    }
    strip->addStretch();

    auto* visit = named(new QGroupBox(this), QStringLiteral("Frame4"));
    auto* visitGrid = new QGridLayout(visit);
    auto* date = named(new DateBox(visit), QStringLiteral("txtExDate"));
    date->setCalendarPopup(true);
    visitGrid->addWidget(named(new QLabel(QStringLiteral("Data"), visit), QStringLiteral("lblExDate")), 0, 0);
    visitGrid->addWidget(date, 0, 1);
    visitGrid->addWidget(named(new QLabel(QStringLiteral("Note"), visit), QStringLiteral("lblExDesc")), 0, 2);
    auto* notes = named(new QPlainTextEdit(visit), QStringLiteral("txtExDesc"));
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A QPlainTextEdit would otherwise take Tab as text and hold the keyboard user in the notes.
    notes->setTabChangesFocus(true);
    // Three lines of text, the frame at top and bottom, and 8 pixels to spare.
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 3 + 2 * notes->frameWidth() + 8);
    visitGrid->addWidget(notes, 0, 3);
    visitGrid->setColumnStretch(3, 1);

    auto* tabs = named(new QTabWidget(this), QStringLiteral("SSTab1"));

    // Tab 0: refraction, distance and near glasses.
    auto* tab0 = new QWidget(tabs);
    auto* tab0Layout = new QVBoxLayout(tab0);
    auto* refraction = named(new QGroupBox(tab0), QStringLiteral("Frame6"));
    auto* refractionLayout = new QHBoxLayout(refraction);
    // The last two numbers are indexes into cmdTest, which testCallerCode() turns into test codes.
    // They are numbered across the tabs: 0 to 3 here, 4 and 5 in the lens sections of tab 2.
    const struct {
        const char* frame;
        QString eye;
        const char* caption;
        int contrastTest;
        int acuityTest;
    } refractionEyes[] = {{"Frame15", QStringLiteral("od"), "ODX", 0, 1},
                          {"Frame16", QStringLiteral("os"), "OSX", 2, 3}};
    for (const auto& e : refractionEyes) {
        auto* frame = named(new QGroupBox(QLatin1String(e.caption), refraction), QLatin1String(e.frame));
        auto* grid = new QGridLayout(frame);
        grid->addWidget(named(new QLabel(frame), eyeName("lblRef_%1_av_value", e.eye)), 0, 0);
        grid->addLayout(acuityRow(frame, QStringLiteral("Ref"), e.eye), 0, 1);
        grid->addWidget(cmdTest.add(e.acuityTest, new QPushButton(QStringLiteral("T"), frame)), 0, 2);
        grid->addWidget(named(new QLabel(frame), eyeName("lblRef_%1_sen_con", e.eye)), 1, 0);
        grid->addWidget(named(new QLineEdit(frame), eyeName("txtRef_%1_sen_con", e.eye)), 1, 1);
        grid->addWidget(cmdTest.add(e.contrastTest, new QPushButton(QStringLiteral("T"), frame)), 1, 2);
        grid->addWidget(named(new QLabel(frame), eyeName("lblRef_%1_kera", e.eye)), 2, 0);
        auto* kera = new QHBoxLayout;
        kera->addWidget(new QLabel(QStringLiteral("min."), frame));
        kera->addWidget(named(new QLineEdit(frame), eyeName("txtRef_%1_kera_min", e.eye)));
        kera->addWidget(new QLabel(QStringLiteral("max."), frame));
        kera->addWidget(named(new QLineEdit(frame), eyeName("txtRef_%1_kera_max", e.eye)));
        grid->addLayout(kera, 2, 1);
        refractionLayout->addWidget(frame);
    }
    auto* dominant = named(new QGroupBox(refraction), QStringLiteral("frameRef_dominat_eye"));
    auto* dominantLayout = new QVBoxLayout(dominant);
    for (int i = 0; i <= 2; ++i) {
        dominantLayout->addWidget(optRef_dominat_eye.add(i, new QRadioButton(dominant)));
    }
    refractionLayout->addWidget(dominant);
    tab0Layout->addWidget(refraction);

    // Builds one glasses section with a frame per eye and one for what both eyes share. Odl and
    // Odv differ in two places: Odl has an acuity row per eye, while Odv has an add_id list per
    // eye and a usage_id list in the shared frame.
    const auto glasses = [&](const char* frameName, const QString& section, const char* rightFrame,
                             const char* leftFrame, const char* bothFrame) {
        auto* outer = named(new QGroupBox(tab0), QLatin1String(frameName));
        auto* outerLayout = new QHBoxLayout(outer);
        const std::pair<const char*, QString> eyes[] = {{rightFrame, QStringLiteral("od")},
                                                        {leftFrame, QStringLiteral("os")}};
        for (const auto& [frameEye, eye] : eyes) {
            auto* frame =
                named(new QGroupBox(
                          eye == QLatin1String("od") ? QStringLiteral("ODX") : QStringLiteral("OSX"), outer),
                      QLatin1String(frameEye));
            auto* grid = new QGridLayout(frame);
            // For "Odl" and "od" the stem is "Odl_od_", so the loop below names lblOdl_od_sf and
            // cboOdl_od_sf, then the same pair for cil and ax.
            const QString stem = section + QLatin1Char('_') + eye + QLatin1Char('_');
            int column = 0;
            for (const char* f : {"sf", "cil", "ax"}) {
                grid->addWidget(named(new QLabel(frame), QStringLiteral("lbl") + stem + QLatin1String(f)), 0,
                                column);
                grid->addWidget(combo(frame, QStringLiteral("cbo") + stem + QLatin1String(f)), 1, column);
                ++column;
            }
            if (section == QLatin1String("Odl")) {
                grid->addWidget(
                    named(new QLabel(frame), QStringLiteral("lblOdl_") + eye + QStringLiteral("_av_value")),
                    2, 0);
                grid->addLayout(acuityRow(frame, section, eye), 2, 1, 1, 2);
            } else {
                grid->addWidget(
                    named(new QLabel(frame), QStringLiteral("lblOdv_") + eye + QStringLiteral("_add_id")), 2,
                    0);
                grid->addWidget(combo(frame, QStringLiteral("cboOdv_") + eye + QStringLiteral("_add_id")), 2,
                                1);
            }
            outerLayout->addWidget(frame);
        }
        auto* both = named(new QGroupBox(outer), QLatin1String(bothFrame));
        auto* bothGrid = new QGridLayout(both);
        field(bothGrid, both, QStringLiteral("lbl") + section + QStringLiteral("_filter_id"),
              combo(both, QStringLiteral("cbo") + section + QStringLiteral("_filter_id")));
        if (section == QLatin1String("Odv")) {
            field(bothGrid, both, QStringLiteral("lblOdv_usage_id"),
                  combo(both, QStringLiteral("cboOdv_usage_id")));
        }
        outerLayout->addWidget(both);
        tab0Layout->addWidget(outer);
    };
    glasses("Frame3", QStringLiteral("Odl"), "Frame1", "Frame2", "Frame7");
    glasses("Frame5", QStringLiteral("Odv"), "Frame9", "Frame10", "Frame8");
    tab0Layout->addStretch();
    tabs->addTab(tab0, QString());

    // Tab 1: the findings of each eye and the microperimetry.
    auto* tab1 = new QWidget(tabs);
    auto* tab1Layout = new QGridLayout(tab1);
    const std::pair<const char*, QString> findingEyes[] = {{"Frame12", QStringLiteral("od")},
                                                           {"Frame11", QStringLiteral("os")}};
    int findingColumn = 0;
    for (const auto& [frameName, eye] : findingEyes) {
        auto* frame = named(
            new QGroupBox(eye == QLatin1String("od") ? QStringLiteral("ODX") : QStringLiteral("OSX"), tab1),
            QLatin1String(frameName));
        auto* grid = new QGridLayout(frame);
        // The names made here, such as txtRef_od_tonometria and txtRef_od_white_to_white, are the
        // boxes that eventFilter() and CheckData() handle apart from the rest.
        for (const char* f : {"tonometria", "white_to_white", "spes_corn", "cam_ant", "lun_ass"}) {
            field(grid, frame, QStringLiteral("lblRef_") + eye + QLatin1Char('_') + QLatin1String(f),
                  named(new QLineEdit(frame),
                        QStringLiteral("txtRef_") + eye + QLatin1Char('_') + QLatin1String(f)));
        }
        field(grid, frame, eyeName("lblRef_%1_patology_id", eye),
              combo(frame, eyeName("cboRef_%1_patology_id", eye)));
        field(grid, frame, eyeName("lblZel_%1_stato_cristallino_id", eye),
              combo(frame, eyeName("cboZel_%1_stato_cristallino_id", eye)));
        field(grid, frame, eyeName("lblRef_%1_cellule_endo", eye),
              combo(frame, eyeName("cboRef_%1_cellule_endo", eye)));
        field(grid, frame, eyeName("lblRef_%1_rx", eye), combo(frame, eyeName("cboRef_%1_rx", eye)));
        tab1Layout->addWidget(frame, 0, findingColumn++);
    }
    auto* micro = named(new QGroupBox(tab1), QStringLiteral("Frame17"));
    auto* microGrid = new QGridLayout(micro);
    field(microGrid, micro, QStringLiteral("lblRef_micro_perimetria_id"),
          combo(micro, QStringLiteral("cboRef_micro_perimetria_id")));
    tab1Layout->addWidget(micro, 1, 0, 1, 2);
    // The unused row below takes the spare height, which keeps the frames at the top of the tab.
    tab1Layout->setRowStretch(2, 1);
    tabs->addTab(tab1, QString());

    // Tab 2: the lens-implant section of each eye.
    auto* tab2 = new QWidget(tabs);
    auto* tab2Layout = new QHBoxLayout(tab2);
    const struct {
        const char* frame;
        const char* typeFrame;
        QString eye;
        int test;
    } lensEyes[] = {{"Frame13", "Frame18", QStringLiteral("od"), 4},
                    {"Frame14", "Frame19", QStringLiteral("os"), 5}};
    for (const auto& e : lensEyes) {
        const bool right = e.eye == QLatin1String("od");
        auto* frame = named(new QGroupBox(right ? QStringLiteral("ODX") : QStringLiteral("OSX"), tab2),
                            QLatin1String(e.frame));
        auto* grid = new QGridLayout(frame);
        field(grid, frame, eyeName("lblZel_%1_simulator_id", e.eye),
              combo(frame, eyeName("cboZel_%1_simulator_id", e.eye)));
        field(grid, frame, eyeName("lblZel_%1_prisma_base", e.eye),
              combo(frame, eyeName("cboZel_%1_prisma_base", e.eye)));
        field(grid, frame, eyeName("lblZel_%1_eye_feature_id", e.eye),
              combo(frame, eyeName("cboZel_%1_eye_feature_id", e.eye)));
        // Read once and kept: adding the caption makes the grid a row longer, so a second
        // rowCount() would put the boxes one row below their caption.
        const int acuity = grid->rowCount();
        grid->addWidget(named(new QLabel(frame), eyeName("lblZel_%1_av_value", e.eye)), acuity, 0);
        auto* acuityLine = acuityRow(frame, QStringLiteral("Zel"), e.eye);
        acuityLine->addWidget(cmdTest.add(e.test, new QPushButton(QStringLiteral("T"), frame)));
        grid->addLayout(acuityLine, acuity, 1);
        auto* message = named(new QLabel(frame), eyeName("lblZel_%1_msg", e.eye));
        message->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, 2);
        auto* types = named(new QGroupBox(frame), QLatin1String(e.typeFrame));
        auto* typesGrid = new QGridLayout(types);
        // References to the members themselves, so the loop below fills the arrays of the eye
        // being built.
        ControlArray<QRadioButton>& options = right ? optZel_od_lens : optZel_os_lens;
        ControlArray<QPushButton>& images = right ? cmdZel_od_lens_image : cmdZel_os_lens_image;
        ControlArray<QPushButton>& infos = right ? cmdZel_od_lens_info : cmdZel_os_lens_info;
        // The index of an option is its lens type number, which SetCaptions() uses to look up the
        // text. The image and info arrays start at 1, so they have no element 0 to ask for.
        for (int i = 0; i <= kLensTypes; ++i) {
            typesGrid->addWidget(options.add(i, new QRadioButton(types)), i, 0);
            if (i > 0) {
                auto* image = images.add(i, new QPushButton(QStringLiteral("I"), types));
                auto* info = infos.add(i, new QPushButton(QStringLiteral("?"), types));
                for (QPushButton* b : {image, info}) {
                    b->setAutoDefault(false);
                    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 8);
                }
                typesGrid->addWidget(image, i, 1);
                typesGrid->addWidget(info, i, 2);
            }
        }
        grid->addWidget(types, grid->rowCount(), 0, 1, 2);
        field(grid, frame, eyeName("lblZel_%1_val_diottrico", e.eye),
              lockedBox(frame, eyeName("txtZel_%1_val_diottrico", e.eye), true));
        field(grid, frame, eyeName("lblZel_%1_lens_desc", e.eye),
              lockedBox(frame, eyeName("txtZel_%1_lens_desc", e.eye), true));
        field(grid, frame, eyeName("lblZel_%1_brolt_ring_id", e.eye),
              combo(frame, eyeName("cboZel_%1_brolt_ring_id", e.eye)));
        grid->setRowStretch(grid->rowCount(), 1);
        tab2Layout->addWidget(frame);
    }
    tabs->addTab(tab2, QString());

    // Placed after the tabs because cmdTest is filled in both tab 0 and tab 2; a test button added
    // below this loop would keep its default width.
    for (auto& array : {&cmdTest}) {
        for (const auto& [i, button] : array->elements()) {
            button->setAutoDefault(false);
            button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 8);
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Picture1);
    layout->addWidget(visit);
    layout->addWidget(tabs, 1);
}

void frmExamination::showRecord() {
    show();
    raise();
    activateWindow();
}

// Loads on the first showing. Spontaneous events come from the window system, as when a minimised
// window is restored, and later calls of show() follow a test screen; loading again in either case
// would throw away what the user has typed.
void frmExamination::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && !loaded_) {
        loaded_ = true;
        const double perPixel = 1440.0 / logicalDpiX();
        resize(int(std::lround(Twips::toPixels(kClientWidthTwips, perPixel))),
               int(std::lround(Twips::toPixels(kClientHeightTwips, perPixel))));
        // The owner (the main window) is hidden while this window is open: centred on its screen.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // The title bar and borders around the client area. Adding them centres the window as
            // the user sees it, not just its contents.
            const QSize frame = frameGeometry().size() - geometry().size();
            move(area.center() - QPoint((width() + frame.width()) / 2, (height() + frame.height()) / 2));
        }
        ResultTargets::enter(QLatin1String(kDesignName), this, this);
        guard::run([this] { load(); });
    }
    QWidget::showEvent(event);
}

// The title bar's close button ends in the same closeWindow() as the first action button. closing_
// and isEditing() go along so that the shared routine knows whether closing is under way and
// whether there is input at stake.
void frmExamination::closeEvent(QCloseEvent* event) {
    recordwindow::askedClose(event, closing_, isEditing(), 1782, 0, [this] { closeWindow(); });
}

// The event is looked at, not consumed: it goes on to the base class, so the box still handles its
// own loss of focus. Labels 281 and 282 are the notes for the right and the left eye.
bool frmExamination::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == txtRef_od_tonometria) {
            guard::run([this] { pressureLeft(txtRef_od_tonometria, 281); });
        } else if (watched == txtRef_os_tonometria) {
            guard::run([this] { pressureLeft(txtRef_os_tonometria, 282); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the window to its starting state and then fills it by mode. The lists are filled before a
// record is shown, and the first options are checked before the record so that its own choices
// come last. In a mode other than 1 or 6 the fields stay empty and disabled.
void frmExamination::load() {
    EnableFields(false);
    ClearForm();
    SetCaptions();
    FillLookupCombos();
    FillValueCombos();
    ShowPatientHeader(IDPaziente());
    optZel_od_lens[0]->setChecked(true);
    optZel_os_lens[0]->setChecked(true);
    optRef_dominat_eye[0]->setChecked(true);
    SSTab1->setCurrentIndex(0);
    if (Mode() == 1) {
        // -1 marks an examination without a row; edit() tests for it, and SaveRecord() replaces it
        // with the real id.
        setIDScheda(-1);
        txtExDate->setText(FormatDateDmy(clockSource().now().date().toString(Qt::ISODate)));
        setWindowTitle(GetLabel(231));
        EnableFields(true);
        SetButtons(false);
        // A new examination starts from the values of the patient's latest one, but with today's
        // date set above, which PrefillRecord() leaves alone.
        const int32_t last = GetLastExaminationId();
        if (last == -1) {
            // With nothing to copy, the lens sections still need their first refresh, which
            // copyRecord() would otherwise do at its end.
            RefreshZelSectionOD();
            RefreshZelSectionOS();
        } else if (!PrefillRecord(last)) {
            // The row was found a moment ago by GetLastExaminationId(), so a failure here means it
            // was deleted between the two queries.
            recordGone();
        }
        // The first box, not the first enabled button: typing starts with the visit's date.
        txtExDate->setFocus();
    } else if (Mode() == 6) {
        setWindowTitle(GetLabel(232));
        SetButtons(true);
        if (!LoadRecord(IDScheda())) {
            recordGone();
        }
    }
}

void frmExamination::recordGone() {
    recordwindow::leaveGoneRecord(this, 1780, [this] { closeWindow(); });
}

// Settles which patient the window works for and shows the name in the frame's caption. The id is
// written back from patient_, so that GetLastExaminationId() and SaveRecord() use the one found
// here. load() has to call this before either of them.
void frmExamination::ShowPatientHeader(int32_t patientId) {
    // A new examination has no row of its own yet, hence no record id in mode 1.
    patient_ = rec::RecordPatient::ofRecord(gConn, patientId, listed_, QStringLiteral("tblExaminations"),
                                            QStringLiteral("examination_id"),
                                            Mode() == 1 ? std::nullopt : std::optional<qint64>(IDScheda()));
    // The listed patient serves this one call and is emptied, so it cannot be taken for a later
    // one.
    listed_ = {};
    setIDPaziente(int32_t(patient_.id()));
    QString caption = GetLabel(203);
    if (!patient_.isEmpty()) {
        caption += QStringLiteral(" ( ") + patient_.shownName() + QStringLiteral(" )");
    }
    setCaption(Frame4, caption);
}

// Checks in order and stops at the first failure: the date, then the typed and listed values, then
// the acuity fractions, then the white-to-white range. save() hands it to rec::saveRecord() as the
// check that goes with SaveRecord().
bool frmExamination::CheckData() {
    const auto refuse = [](const QString& message, QWidget* field) {
        stop(message);
        field->setFocus();
        return false;
    };
    if (!txtExDate->isValidDate()) {
        return refuse(GetLabel(202) + QLatin1Char(' ') + GetLabel(169), txtExDate);
    }
    using Rule = ExaminationColumns::Rule;
    // The boxes come from the column table, so a new column with one of these three rules is
    // checked without a change here, as long as build() gives its control the name in the table.
    std::vector<QWidget*> boxes;
    for (const ExaminationColumns::Column& c : ExaminationColumns::all()) {
        if (c.rule == Rule::Number || c.rule == Rule::ListValue || c.rule == Rule::LookupId) {
            boxes.push_back(findChild<QWidget*>(QLatin1String(c.control)));
        }
    }
    if (!rec::checkStorable(boxes) || !recordwindow::checkFractions(acuities())) {
        return false;
    }
    for (const auto& [box, label] :
         {std::pair{txtRef_od_white_to_white, 295}, std::pair{txtRef_os_white_to_white, 296}}) {
        // A box without a number passes, so the measurement may be left out; the limits apply once
        // there is one.
        const std::optional<double> v = rec::numberOf(box->text());
        if (v && (*v < kWhiteToWhiteMin || *v > kWhiteToWhiteMax)) {
            // The box sits on the second tab, which has to be in front before the focus can go
            // there.
            SSTab1->setCurrentIndex(1);
            return refuse(GetLabel(label), box);
        }
    }
    return true;
}

// Viewing allows close, edit and print; editing allows save and cancel. isEditing() reads the
// state of button 2, so this call is also what switches the window between the two states.
// EnableFields() goes with it and takes the opposite value.
void frmExamination::SetButtons(bool view) {
    cmdAzione[0]->setEnabled(view);
    cmdAzione[1]->setEnabled(view);
    cmdAzione[2]->setEnabled(!view);
    cmdAzione[3]->setEnabled(!view);
    // Printing waits for the report window to be part of the program.
    cmdAzione[4]->setEnabled(view && ReportWindow::available());
}

// Disabling a frame disables what is inside it, so the lens type frames follow Frame13 and
// Frame14. The tab widget is left out on purpose of use: the tabs can still be turned while a
// record is only viewed.
void frmExamination::EnableFields(bool enabled) {
    for (QGroupBox* frame : {Frame1, Frame2, Frame4, Frame7, Frame8, Frame9, Frame10, Frame11, Frame12,
                             Frame13, Frame14, Frame15, Frame16, Frame17, frameRef_dominat_eye}) {
        frame->setEnabled(enabled);
    }
    txtExDesc->setReadOnly(!enabled);
}

// A LookupCombo has a line edit inside it, which findChildren() finds as well; those and the date
// box are skipped and keep their content.
void frmExamination::ClearForm() {
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        if (!qobject_cast<DateBox*>(box) && !qobject_cast<LookupCombo*>(box->parentWidget())) {
            box->clear();
        }
    }
    txtExDesc->clear();
}

// The same field has the same kind and flag for both eyes and both glasses sections, so the lists
// to choose from match: sf is kind 0 and cil kind 1, both with the flag set, ax is kind 2 without
// it.
void frmExamination::FillValueCombos() {
    const std::tuple<LookupCombo*, int, bool> lists[] = {
        {cboOdl_od_sf, 0, true},
        {cboOdl_os_sf, 0, true},
        {cboOdv_od_sf, 0, true},
        {cboOdv_os_sf, 0, true},
        {cboOdl_od_cil, 1, true},
        {cboOdl_os_cil, 1, true},
        {cboOdv_od_cil, 1, true},
        {cboOdv_os_cil, 1, true},
        {cboOdl_od_ax, 2, false},
        {cboOdl_os_ax, 2, false},
        {cboOdv_od_ax, 2, false},
        {cboOdv_os_ax, 2, false},
        {cboRef_od_cellule_endo, 5, false},
        {cboRef_os_cellule_endo, 5, false},
        {cboZel_od_prisma_base, 4, false},
        {cboZel_os_prisma_base, 4, false},
        {cboRef_od_rx, 6, false},
        {cboRef_os_rx, 6, false},
    };
    for (const auto& [list, kind, plus] : lists) {
        LoadNumberRangeList(list, kind, plus);
    }
}

// Driven by the column table: a LookupId column needs a LookupCombo of that name made by build(),
// because findChild() gives null for a name or type it does not find.
void frmExamination::FillLookupCombos() {
    for (const ExaminationColumns::Column& c : ExaminationColumns::all()) {
        if (c.rule == ExaminationColumns::Rule::LookupId) {
            LoadLookupList(findChild<LookupCombo*>(QLatin1String(c.control)), c.kind, -1, true);
        }
    }
}

// Sets the texts from numbered labels, so it can run only after build() has made the controls.
// Elements of a control array are looked up by name and index, as in "cmdAzione(0)".
void frmExamination::SetCaptions() {
    const std::pair<const char*, int> shared[] = {
        {"cmdAzione(0)", 4},
        {"cmdAzione(1)", 118},
        {"cmdAzione(2)", 47},
        {"cmdAzione(3)", 46},
        {"Frame4", 203},
        {"Frame6", 205},
        {"Frame3", 206},
        {"Frame5", 207},
        {"lblOdl_filter_id", 212},
        {"lblOdv_filter_id", 212},
        {"lblOdv_usage_id", 213},
        {"frameRef_dominat_eye", 215},
        {"optRef_dominat_eye(0)", 319},
        {"optRef_dominat_eye(1)", 94},
        {"optRef_dominat_eye(2)", 95},
        {"Frame7", 216},
        {"Frame8", 216},
        {"lblRef_micro_perimetria_id", 275},
        {"Frame17", 330},
        {"Frame18", 304},
        {"Frame19", 304},
    };
    for (const auto& [name, label] : shared) {
        setCaption(findChild<QObject*>(QLatin1String(name)), GetLabel(label));
    }
    // Written once per pair of controls: with label 208, "lblOdl_%1_sf" captions both lblOdl_od_sf
    // and lblOdl_os_sf.
    const std::pair<const char*, int> perEye[] = {
        {"lblOdl_%1_sf", 208},
        {"lblOdv_%1_sf", 208},
        {"lblOdl_%1_cil", 209},
        {"lblOdv_%1_cil", 209},
        {"lblOdl_%1_ax", 210},
        {"lblOdv_%1_ax", 210},
        {"lblOdl_%1_av_value", 211},
        {"lblRef_%1_av_value", 211},
        {"lblZel_%1_av_value", 211},
        {"lblOdv_%1_add_id", 214},
        {"lblRef_%1_sen_con", 217},
        {"lblRef_%1_patology_id", 218},
        {"lblRef_%1_kera", 219},
        {"lblRef_%1_lun_ass", 220},
        {"lblRef_%1_cam_ant", 221},
        {"lblRef_%1_spes_corn", 222},
        {"lblRef_%1_cellule_endo", 273},
        {"lblRef_%1_white_to_white", 274},
        {"lblRef_%1_tonometria", 280},
        {"lblRef_%1_rx", 334},
        {"lblZel_%1_simulator_id", 223},
        {"lblZel_%1_prisma_base", 224},
        {"lblZel_%1_stato_cristallino_id", 226},
        {"lblZel_%1_eye_feature_id", 276},
        {"lblZel_%1_val_diottrico", 278},
        {"lblZel_%1_lens_desc", 297},
        {"lblZel_%1_brolt_ring_id", 335},
        {"optZel_%1_lens(0)", 72},
    };
    for (const QString& eye : {QStringLiteral("od"), QStringLiteral("os")}) {
        for (const auto& [pattern, label] : perEye) {
            setCaption(findChild<QObject*>(eyeName(pattern, eye)), GetLabel(label));
        }
        // These texts come from the lookup list and not from the labels, so the options follow
        // what is stored there for types 1 to 5. Option 0 has its label in the table above.
        for (int i = 1; i <= kLensTypes; ++i) {
            setCaption(
                findChild<QObject*>(eyeName("optZel_%1_lens(", eye) + QString::number(i) + QLatin1Char(')')),
                GetLookupDescription(kLensTypeKind, i));
        }
    }
    SSTab1->setTabText(0, GetLabel(204));
    SSTab1->setTabText(1, GetLabel(272));
    SSTab1->setTabText(2, GetLabel(271));
    cmdAzione[4]->setText(QStringLiteral("Print"));
}

int32_t frmExamination::GetLastExaminationId() {
    // Of several examinations on the latest date, the one stored last.
    QSqlQuery q = db::select(gConn,
                             QStringLiteral("SELECT examination_id FROM tblExaminations WHERE patient_id = ? "
                                            "ORDER BY exdate DESC, examination_id DESC LIMIT 1"),
                             {IDPaziente()});
    // -1 tells load() that the patient has no examination yet.
    return q.next() ? int32_t(q.value(0).toLongLong()) : -1;
}

// Shows a stored examination as it is, date included, and remembers its row for the next save.
bool frmExamination::LoadRecord(int32_t id) {
    return copyRecord(id, true);
}

// Copies the values as a proposal for a new examination; the date and the remembered row stay as
// they were.
bool frmExamination::PrefillRecord(int32_t id) {
    return copyRecord(id, false);
}

// Shows the row in the controls column by column. Returns false without changing a control when
// the row is gone, which the callers answer with recordGone().
bool frmExamination::copyRecord(int32_t id, bool withDate) {
    QSqlQuery q =
        db::select(gConn, QStringLiteral("SELECT * FROM tblExaminations WHERE examination_id = ?"), {id});
    if (!q.next()) {
        return false;
    }
    // The row itself is loaded, not copied into a new one.
    if (withDate) {
        // SaveRecord() passes this on to rec::writeRow() together with the new values. A prefilled
        // row must not end up here, since the new examination is not that row.
        storedRow_ = rec::LoadedRow(q.record());
    }
    // While this is set, VisusValue() gives 0 instead of computing a quotient from half-loaded
    // boxes. The small struct clears it however the function is left, by exception too; if it
    // stayed set, fractions typed later would come out as 0.
    isLoading_ = true;
    const struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{isLoading_};
    for (const ExaminationColumns::Column& c : ExaminationColumns::all()) {
        if (c.family == ExaminationColumns::Family::Date && !withDate) {
            continue;
        }
        ExaminationColumnValues::show(this, c, q.value(QLatin1String(c.column)));
    }
    // After the loop, when the fields of both eyes are in place. The loading flag is still set
    // during these two calls.
    RefreshZelSectionOD();
    RefreshZelSectionOS();
    return true;
}

// Collects the columns and writes them as a new row in mode 1, otherwise to the row IDScheda(). It
// expects CheckData() to have passed. The patient is written just once, with the new row, so
// editing does not move an examination to another patient.
void frmExamination::SaveRecord() {
    const bool isNew = Mode() == 1;
    rec::Fields fields;
    if (isNew) {
        fields.emplace_back(QStringLiteral("patient_id"), IDPaziente());
    }
    // Every opener runs after a sign-in; 0 would stand for no user.
    rec::addAudit(fields, CurrentUserId(), isNew, clockSource().now());
    for (const ExaminationColumns::Column& c : ExaminationColumns::all()) {
        const std::optional<QVariant> value = ExaminationColumnValues::stored(this, c);
        // A column without a value to store is left out of the write altogether, which is
        // different from storing null in it.
        if (value) {
            fields.emplace_back(QLatin1String(c.column), *value);
        }
    }
    // For a new examination the id becomes known here; from now on the window, the list and the
    // report refer to the stored row.
    setIDScheda(int32_t(rec::writeRow(
        gConn, QStringLiteral("tblExaminations"), QStringLiteral("examination_id"),
        isNew ? std::nullopt : std::optional<qint64>(IDScheda()), fields, storedRow_, patient_)));
}

// Before load() has run the buttons are enabled, as Qt creates them, so button 2 says something
// only once loaded_ is set.
bool frmExamination::isEditing() const {
    return loaded_ && cmdAzione[2]->isEnabled();
}

// The single way out, used by the buttons, the title bar and a vanished record. closing_ stops a
// second run when closing sets off another close. Results are withdrawn first, then the list is
// refreshed and the main window shown, and the unload comes last because this object must not be
// used after it.
void frmExamination::closeWindow() {
    if (closing_) {
        return;
    }
    closing_ = true;
    hide();
    ResultTargets::withdraw(QLatin1String(kDesignName), this);
    if (RecordList* list = RecordList::instance()) {
        list->refreshExaminations(QStringLiteral("E"), IDScheda());
    }
    if (QWidget* main = FormRegistry::byName(QStringLiteral("frmMDI"))) {
        main->show();
    }
    FormRegistry::unload(this);
}

void frmExamination::edit() {
    if (IDScheda() == -1) {
        stop(GetLabel(227));
        return;
    }
    // Mode 2 makes cancel() return to viewing instead of closing. It also matters after saving a
    // new examination: without it, a second save would still be in mode 1 and insert another row.
    setMode(2);
    EnableFields(true);
    SetButtons(false);
}

void frmExamination::save() {
    // A failed save leaves the window editing, with the input as it was, so that the user can save again.
    if (!rec::saveRecord({.check = [this] { return CheckData(); },
                          .save = [this] { SaveRecord(); },
                          .notSaved = 1781,
                          .gone = 1780,
                          .exists =
                              [this] {
                                  // A new examination has no row that could have been deleted
                                  // meanwhile; for a stored one the database is asked.
                                  return Mode() == 1 ||
                                         db::select(gConn,
                                                    QStringLiteral("SELECT 1 FROM tblExaminations "
                                                                   "WHERE examination_id = ?"),
                                                    {IDScheda()})
                                             .next();
                              }})) {
        return;
    }
    // Saved, a new examination is a stored one, titled as an opened examination is.
    setWindowTitle(GetLabel(232));
    // Back to viewing, the same pair of calls as in cancel(). A failed save has returned above and
    // does not get here.
    EnableFields(false);
    SetButtons(true);
}

// Leaves a new examination by closing the window. For a stored one the input is dropped by reading
// the row again, which also finds out whether it was deleted in the meantime.
void frmExamination::cancel() {
    if (Mode() != 2) {
        closeWindow();
        return;
    }
    EnableFields(false);
    SetButtons(true);
    if (!LoadRecord(IDScheda())) {
        recordGone();
    }
}

// The id and the print type have to be set before showModal(). Without a report window nothing
// happens, and SetButtons() keeps the button disabled in that case.
void frmExamination::print() {
    if (ReportWindow* report = ReportWindow::instance()) {
        report->setIDScheda(IDScheda());
        report->setPrintType(ReportWindow::ImplantExamination);
        report->showModal();
    }
}

// Turns a button index into the code the test screens expect. The two orders differ in the middle:
// index 1, the right eye's acuity, is code 3, and index 2, the left eye's contrast, is code 2. An
// index outside 0 to 5 gives 0, which runTest() takes as no test.
int16_t frmExamination::testCallerCode(int index) {
    static constexpr int16_t codes[] = {1, 3, 2, 4, 5, 6};
    return index >= 0 && index < 6 ? codes[index] : 0;
}

// Hides the window and opens a test screen: the console when there are two monitors and dual use
// is switched on, otherwise the chart on the one screen. The test for a missing screen or code
// comes before hide(), so the window does not vanish for nothing.
void frmExamination::runTest(int index) {
    const int16_t code = testCallerCode(index);
    TestScreens* screens = TestScreens::instance();
    if (!screens || code == 0) {
        return;
    }
    hide();
    bool shown = false;
    if (screens->monitorCount() >= 2 && gDualMonitorEnabled) {
        shown = screens->showTest(QLatin1String(TestScreens::kConsole), code);
    } else {
        screens->restoreTestResolution(1);
        if (gAppOptions) {
            // The mode is selected before SwapOptions(), so that the swap works with the new
            // selection; both come before the chart is shown.
            gAppOptions->Calibration().setSelectedTestResolutionMode(0);
            gAppOptions->Calibration().SwapOptions();
        }
        shown = screens->showTest(QLatin1String(TestScreens::kChart), code);
    }
    if (!shown) {
        // Nothing would show this window again.
        show();
    }
}

// Groups the boxes of each acuity as numerator, denominator and value. The constructor,
// CheckData() and setFieldText() all work from this list, so a further acuity row is added here
// once. Valid only after bindControls().
std::vector<frmExamination::Acuity> frmExamination::acuities() const {
    return {
        {txtOdl_od_av_num, txtOdl_od_av_den, txtOdl_od_av_value},
        {txtOdl_os_av_num, txtOdl_os_av_den, txtOdl_os_av_value},
        {txtRef_od_av_num, txtRef_od_av_den, txtRef_od_av_value},
        {txtRef_os_av_num, txtRef_os_av_den, txtRef_os_av_value},
        {txtZel_od_av_num, txtZel_od_av_den, txtZel_od_av_value},
        {txtZel_os_av_num, txtZel_os_av_den, txtZel_os_av_value},
    };
}

// Two decimals, reached by formatting the quotient and reading it back: 1/3 gives 0.33. A zero
// denominator gives 0 instead of an infinity.
double frmExamination::VisusValue(double numerator, double denominator) const {
    if (isLoading_ || denominator == 0) {
        return 0;
    }
    return vb::CDbl(vb::Format0_00(numerator / denominator));
}

void frmExamination::acuityChanged(QLineEdit* numerator, QLineEdit* denominator, QLineEdit* value) {
    const std::optional<double> n = rec::numberOf(numerator->text());
    const std::optional<double> d = rec::numberOf(denominator->text());
    // With one half empty or not a number there is nothing to compute, and the value box is left
    // as it is.
    if (!n || !d) {
        return;
    }
    if (!recordwindow::isAcuityFraction(*n, *d)) {
        // Two numbers that make no acuity fraction clear the old value, which would no longer
        // belong to them.
        value->clear();
        return;
    }
    value->setText(vb::CStr(VisusValue(*n, *d)));
}

// Keeps at most one copy of the note: it is taken out first and put back at the top if the
// pressure is raised. Leaving the box with 21 adds the line, leaving it again adds no second one,
// and changing 21 to 18 removes it. The rest of the notes stays as typed.
void frmExamination::pressureLeft(QLineEdit* tonometry, int noteLabel) {
    // A line of its own in the notes; Qt's text boxes break lines at a line feed.
    const QString note = GetLabel(noteLabel) + QLatin1Char('\n');
    QString notes = txtExDesc->toPlainText();
    notes.remove(note, Qt::CaseSensitive);
    const std::optional<double> pressure = rec::numberOf(tonometry->text());
    if (pressure && *pressure > kRaisedPressure) {
        notes.prepend(note);
    }
    // setPlainText() resets the cursor and the undo history, so it is called just when the text
    // has changed.
    if (notes != txtExDesc->toPlainText()) {
        txtExDesc->setPlainText(notes);
    }
}

// Writes a test result into the box of that name; a name without a line edit in this window is
// ignored. The acuities go along because a result may belong to one of the fractions.
void frmExamination::setFieldText(const QString& field, int32_t, const QString& text) {
    if (auto* box = findChild<QLineEdit*>(field)) {
        recordwindow::writeResult(box, text, acuities());
    }
}

void frmExamination::setSlotStatus(int32_t, const QString&) {}

// Brings the window back after runTest() has hidden it. loaded_ is set by then, so showing it does
// not load the record again and the input is kept.
void frmExamination::showAgain() {
    showRecord();
}

void frmExamination::followUp(FollowUp) {}
