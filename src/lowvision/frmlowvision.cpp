/*
 * Shows, edits and saves one row of tblLowVision in a tabbed window that is built in code. The
 * constructor makes and wires the controls; load() runs at the first show and starts a new record
 * (mode 1) or reads a stored one (mode 6). columns() ties table columns to their boxes, and
 * checking, loading and saving walk that same table. Editing is a state of the buttons: edit()
 * opens the frames, save() and cancel() close them again, and isEditing() reads which buttons are
 * hidden. Results come in by field name through setFieldText() and by slot through
 * setSlotStatus(). finish() hides the window, refreshes the record list and unloads the window.
 */
#include "lowvision/frmlowvision.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <optional>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "core/reportwindow.h"
#include "core/resulttargets.h"
#include "platform/caption.h"
#include "platform/clock.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "platform/datebox.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "platform/shellservice.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "records/cuser.h"

namespace {

// The kinds of lookup list. FillLookupCombos() and columns() must give a list the same kind, or a
// stored entry would be looked up in the wrong list when a record is shown.
constexpr int32_t kFilters = 6;
constexpr int32_t kAdditions = 7;
constexpr int32_t kUsages = 8;
// The position of the aids page in SSTab1, fixed by the order of the addTab() calls in the
// constructor; a page put before it shifts this number.
constexpr int kAidsTab = 3;
// The counts also fix the numbering of the test buttons: 0 to 3 for the refraction, 4 to 7 for the
// simulators and 8 to 19 for the slots.
constexpr int kSlots = 12;
constexpr int kSimulators = 4;

const QString kTable = QStringLiteral("tblLowVision");
const QString kKey = QStringLiteral("lowvision_id");
// The property of a status box that holds its slot's status value.
constexpr const char* kStatusProperty = "status";
const QString kOpenBookFile = QStringLiteral("obu.exe");
const QString kOpenBookTitle = QStringLiteral("OpenBook program");

// Shows the message with nothing but an OK button and returns, so the caller has to leave its own
// method afterwards.
void stop(const QString& prompt) {
    MsgBox(prompt, vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
}

// Goes by the type of the value and not by its content: a text "12" is no number here, and a Null
// of a numeric type is none either.
bool isStoredNumber(const QVariant& stored) {
    switch (stored.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return !stored.isNull();
        default:
            return false;
    }
}

// A stored value as a box shows it: a number in the user's form, a text as it is, Null as nothing.
QString shownValue(const QVariant& stored) {
    if (stored.isNull()) {
        return {};
    }
    const int type = stored.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        return vb::CStr(stored.toDouble());
    }
    // Whole numbers go through a 64-bit integer, since a double cannot hold each whole number
    // beyond 2^53 exactly.
    if (isStoredNumber(stored)) {
        return vb::CStr(int64_t(stored.toLongLong()));
    }
    return stored.toString();
}

// A stored whole number that fits a 32-bit id; none for Null and anything else.
std::optional<int32_t> storedWhole(const QVariant& stored) {
    if (!isStoredNumber(stored)) {
        return std::nullopt;
    }
    const double v = stored.toDouble();
    // 3.0 passes and 3.5 fails on its fraction. The range is tested before the cast because
    // casting a double that does not fit is undefined; both 32-bit limits are exact as doubles.
    // NaN fails too, as it is unequal to itself.
    if (v != std::trunc(v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return int32_t(v);
}

bool recordExists(int32_t id) {
    return db::select(gConn, QStringLiteral("SELECT 1 FROM tblLowVision WHERE lowvision_id = ?"), {id})
        .next();
}

// Works on a copy of the box's palette, so the other colours stay as they are; Base is the
// background behind editable text.
void paintBox(QWidget* box, int32_t color) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, vb::toQColor(color));
    box->setPalette(p);
}

QPushButton* plainButton(QWidget* parent, const QString& text = {}) {
    auto* button = new QPushButton(text, parent);
    // Enter belongs to the boxes; it never presses a button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The width is that of two letters plus 16 pixels, measured in the button's own font, which keeps
// the button narrow beside its box.
QPushButton* testButton(QWidget* parent) {
    QPushButton* button = plainButton(parent, QStringLiteral("T"));
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("TT")) + 16);
    return button;
}

// A fixed text. It is not entered in captions_, so SetCaptions() leaves it as written here.
QLabel* designText(QWidget* parent, const char* text) {
    return new QLabel(QLatin1String(text), parent);
}

}  // namespace

// The order matters: acuities(), resetTestGroups() and the connections use the member pointers
// that the build methods fill, so the frames, buttons and tabs come first. No data is read here;
// that waits for the first show.
frmLowVision::frmLowVision() {
    setObjectName(QLatin1String(kDesignName));
    closeButtonOnly(this);

    buildVisitFrame();
    buildButtons();

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->addTab(buildGlassesTab(), QString());
    SSTab1->addTab(buildSimulatorTab(), QString());
    SSTab1->addTab(buildExercisesTab(), QString());
    SSTab1->addTab(buildAidsTab(), QString());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame4);
    layout->addWidget(SSTab1);
    layout->addWidget(Picture1);

    resetTestGroups();

    // The handlers stand in the order of the button indexes: 0 close, 1 edit, 2 save, 3 cancel, 4
    // print.
    recordwindow::connectActions(cmdAzione, this,
                                 {[this] { finish(); }, [this] { edit(); }, [this] { save(); },
                                  [this] { cancel(); }, [this] { print(); }});
    connect(cmdOpenBook, &QPushButton::clicked, this, guarded([this] { openBook(); }));
    for (const auto& [numerator, denominator, value] : acuities()) {
        // Both halves of a fraction share one handler, so a change in either reckons the value
        // anew. The three pointers are captured by copy because the list from acuities() is gone
        // after the loop.
        const auto changed =
            guarded([this, numerator, denominator, value] { acuityChanged(numerator, denominator, value); });
        connect(numerator, &QLineEdit::textChanged, this, changed);
        connect(denominator, &QLineEdit::textChanged, this, changed);
    }
    recordwindow::emptyValueWhenTypedIncomplete(acuities(), this);

    connectTestControls();

    ResultTargets::enter(QLatin1String(kDesignName), this, this);
}

// Takes back the entry the constructor made under the same name, so that no result is directed to
// a window that no longer exists.
frmLowVision::~frmLowVision() {
    ResultTargets::withdraw(QLatin1String(kDesignName), this);
}

// The label stays empty until SetCaptions() runs; what is kept here is the pair of control and
// label number from which it gets its text.
QLabel* frmLowVision::caption(QWidget* parent, const char* name, int label) {
    auto* text = new QLabel(parent);
    text->setObjectName(QLatin1String(name));
    captions_.push_back({text, label});
    return text;
}

// Makes a box that the program fills and the user cannot type in. setText() still works on it and
// still emits textChanged. Boxes meant for a control array are made with an empty name.
QLineEdit* frmLowVision::valueBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    // Nothing to type there: Tab passes it by, a click still selects its text to copy.
    box->setFocusPolicy(Qt::ClickFocus);
    paintBox(box, kValueBoxColor);
    return box;
}

void frmLowVision::buildVisitFrame() {
    Frame4 = new QGroupBox(this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    captions_.push_back({Frame4, 203});
    auto* grid = new QGridLayout(Frame4);
    txtLvDate = new DateBox(Frame4);
    txtLvDate->setObjectName(QStringLiteral("txtLvDate"));
    txtLvDate->setCalendarPopup(true);
    // Room for one digit more than a full date, plus 40 pixels for the button that opens the
    // calendar.
    txtLvDate->setMaximumWidth(txtLvDate->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) +
                               40);
    txtLvDesc = new QPlainTextEdit(Frame4);
    txtLvDesc->setObjectName(QStringLiteral("txtLvDesc"));
    txtLvDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of being typed into the note.
    txtLvDesc->setTabChangesFocus(true);
    // Three lines of text plus frame and margin, above and below. With a line spacing of 16, a
    // frame of 1 and a margin of 4 that is 48 + 2 * 5 = 58 pixels.
    txtLvDesc->setFixedHeight(txtLvDesc->fontMetrics().lineSpacing() * 3 +
                              2 * (txtLvDesc->frameWidth() + int(txtLvDesc->document()->documentMargin())));
    QLabel* date = designText(Frame4, "Data");
    date->setBuddy(txtLvDate);
    QLabel* note = designText(Frame4, "Note");
    note->setBuddy(txtLvDesc);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(date, 0, 0);
    grid->addWidget(txtLvDate, 0, 1);
    grid->addWidget(note, 0, 2);
    grid->addWidget(txtLvDesc, 0, 3);
    grid->setColumnStretch(3, 1);
}

// Indexes 0 to 3 get their texts from the label table. SetButtons() later shows 0, 1 and 4 while
// browsing, or 2 and 3 while editing, so the strip holds both sets at once.
void frmLowVision::buildButtons() {
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // Hidden buttons take no room, so Save stands where Close stands in the other state.
    auto* strip = recordwindow::actionButtons(cmdAzione, Picture1, {1, 4, 3, 2, 0}, 3);
    strip->setContentsMargins(0, 0, 0, 0);
    Picture1->setLayout(strip);
    captions_.push_back({cmdAzione[0], 4});
    captions_.push_back({cmdAzione[1], 118});
    captions_.push_back({cmdAzione[2], 47});
    captions_.push_back({cmdAzione[3], 46});
    // A fixed text: this button has no entry in captions_, so SetCaptions() does not replace it.
    cmdAzione[4]->setText(QStringLiteral("Print"));
}

// Builds both eyes from tables instead of writing each out. A table row holds the addresses of the
// window's member pointers, and the loops store the new widgets through them. A wrong address in a
// row would leave one member unset and overwrite another.
QWidget* frmLowVision::buildGlassesTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    using recordwindow::named;
    const auto frame = [&](QWidget* parent, const char* name, int label) {
        auto* box = named(new QGroupBox(parent), name);
        captions_.push_back({box, label});
        return box;
    };
    const auto eyeFrame = [](QWidget* parent, const char* text) {
        auto* box = new QGroupBox(QLatin1String(text), parent);
        return box;
    };
    // Six digits wide, plus 12 pixels for the frame and the cursor.
    const auto line = [&](QWidget* parent, const char* name) {
        auto* box = named(new QLineEdit(parent), name);
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        return box;
    };
    const auto combo = [&](QWidget* parent, const char* name) {
        return named(new LookupCombo(parent), name);
    };
    // numerator "/" denominator "=" value, in one row of the grid from the column given.
    const auto fraction = [&](QGridLayout* grid, int row, int col, QWidget* parent, QLineEdit*& num,
                              const char* numName, QLineEdit*& den, const char* denName, QLineEdit*& value,
                              const char* valueName) {
        // The three pointers come by reference, so these lines fill the window's own members, the
        // ones acuities() hands out later.
        num = line(parent, numName);
        den = line(parent, denName);
        value = valueBox(parent, valueName);
        value->setMaximumWidth(num->maximumWidth());
        auto* row_ = new QHBoxLayout;
        row_->addWidget(num);
        row_->addWidget(designText(parent, "/"));
        row_->addWidget(den);
        row_->addWidget(designText(parent, "="));
        row_->addWidget(value);
        grid->addLayout(row_, row, col);
        // The row is returned so that the caller can append to it: a test button for the
        // refraction, a stretch for the glasses.
        return row_;
    };

    Frame6 = frame(page, "Frame6", 205);
    auto* refraction = new QHBoxLayout(Frame6);
    // One eye of the refraction frame. The names run numerator, denominator, value, contrast; the
    // last two numbers are the indexes of its test buttons in cmdTest.
    struct RefEye {
        const char* text;
        QLineEdit** num;
        QLineEdit** den;
        QLineEdit** value;
        QLineEdit** contrast;
        const char* names[4];
        const char* labels[2];
        int acuityTest;
        int contrastTest;
    };
    // The contrast test comes before the acuity test of the same eye: 0 and 1 for ODX, 2 and 3 for
    // OSX. resetTestGroups() begins at 4, so it leaves these four buttons alone.
    const RefEye refEyes[] = {
        {"ODX",
         &txtRef_od_av_num,
         &txtRef_od_av_den,
         &txtRef_od_av_value,
         &txtRef_od_sen_con,
         {"txtRef_od_av_num", "txtRef_od_av_den", "txtRef_od_av_value", "txtRef_od_sen_con"},
         {"lblRef_od_av", "lblRef_od_sen_con"},
         1,
         0},
        {"OSX",
         &txtRef_os_av_num,
         &txtRef_os_av_den,
         &txtRef_os_av_value,
         &txtRef_os_sen_con,
         {"txtRef_os_av_num", "txtRef_os_av_den", "txtRef_os_av_value", "txtRef_os_sen_con"},
         {"lblRef_os_av", "lblRef_os_sen_con"},
         3,
         2},
    };
    for (const RefEye& eye : refEyes) {
        QGroupBox* box = eyeFrame(Frame6, eye.text);
        auto* grid = new QGridLayout(box);
        grid->addWidget(caption(box, eye.labels[0], 211), 0, 0);
        QHBoxLayout* acuity = fraction(grid, 0, 1, box, *eye.num, eye.names[0], *eye.den, eye.names[1],
                                       *eye.value, eye.names[2]);
        // add() files the button under its index and hands it back, so the same call can place it
        // in the row.
        acuity->addWidget(cmdTest.add(eye.acuityTest, testButton(box)));
        acuity->addStretch();
        grid->addWidget(caption(box, eye.labels[1], 217), 1, 0);
        *eye.contrast = line(box, eye.names[3]);
        auto* contrast = new QHBoxLayout;
        contrast->addWidget(*eye.contrast);
        contrast->addWidget(cmdTest.add(eye.contrastTest, testButton(box)));
        contrast->addStretch();
        grid->addLayout(contrast, 1, 1);
        refraction->addWidget(box);
    }

    // One eye of a pair of glasses, for distance or near. A null address means that the eye has no
    // such field: distance rows have no addition, near rows no acuity. In names, 0 to 2 are the
    // three lens lists, 3 the addition and 4 to 6 the fraction; labels uses 4 for the acuity.
    struct GlassesEye {
        const char* text;
        LookupCombo** sf;
        LookupCombo** cil;
        LookupCombo** ax;
        LookupCombo** add;
        QLineEdit** num;
        QLineEdit** den;
        QLineEdit** value;
        const char* names[7];
        const char* labels[5];
    };

    Frame3 = frame(page, "Frame3", 206);
    auto* distance = new QHBoxLayout(Frame3);
    const GlassesEye distanceEyes[] = {
        {"ODX",
         &cboOdl_od_sf,
         &cboOdl_od_cil,
         &cboOdl_od_ax,
         nullptr,
         &txtOdl_od_av_num,
         &txtOdl_od_av_den,
         &txtOdl_od_av_value,
         {"cboOdl_od_sf", "cboOdl_od_cil", "cboOdl_od_ax", "", "txtOdl_od_av_num", "txtOdl_od_av_den",
          "txtOdl_od_av_value"},
         {"lblOdl_od_sf", "lblOdl_od_cil", "lblOdl_od_ax", "", "lblOdl_od_av"}},
        {"OSX",
         &cboOdl_os_sf,
         &cboOdl_os_cil,
         &cboOdl_os_ax,
         nullptr,
         &txtOdl_os_av_num,
         &txtOdl_os_av_den,
         &txtOdl_os_av_value,
         {"cboOdl_os_sf", "cboOdl_os_cil", "cboOdl_os_ax", "", "txtOdl_os_av_num", "txtOdl_os_av_den",
          "txtOdl_os_av_value"},
         {"lblOdl_os_sf", "lblOdl_os_cil", "lblOdl_os_ax", "", "lblOdl_os_av"}},
    };
    // These rows give four names and four labels. The remaining places are null and stay unread,
    // because a null num skips the acuity part.
    const GlassesEye nearEyes[] = {
        {"ODX",
         &cboOdv_od_sf,
         &cboOdv_od_cil,
         &cboOdv_od_ax,
         &cboOdv_od_add_id,
         nullptr,
         nullptr,
         nullptr,
         {"cboOdv_od_sf", "cboOdv_od_cil", "cboOdv_od_ax", "cboOdv_od_add_id"},
         {"lblOdv_od_sf", "lblOdv_od_cil", "lblOdv_od_ax", "lblOdv_od_add_id"}},
        {"OSX",
         &cboOdv_os_sf,
         &cboOdv_os_cil,
         &cboOdv_os_ax,
         &cboOdv_os_add_id,
         nullptr,
         nullptr,
         nullptr,
         {"cboOdv_os_sf", "cboOdv_os_cil", "cboOdv_os_ax", "cboOdv_os_add_id"},
         {"lblOdv_os_sf", "lblOdv_os_cil", "lblOdv_os_ax", "lblOdv_os_add_id"}},
    };
    // Builds the box of one eye and adds it to the row of its frame. The three lens lists stand
    // side by side under their labels; the row below takes the addition or the acuity, whichever
    // the table row has.
    const auto glasses = [&](QGroupBox* parent, QHBoxLayout* row, const GlassesEye& eye) {
        QGroupBox* box = eyeFrame(parent, eye.text);
        auto* grid = new QGridLayout(box);
        // The label numbers match the combos below by position, so the two arrays must keep the
        // same order.
        const int labels[] = {208, 209, 210};
        LookupCombo** combos[] = {eye.sf, eye.cil, eye.ax};
        for (int i = 0; i < 3; ++i) {
            QLabel* text = caption(box, eye.labels[i], labels[i]);
            *combos[i] = combo(box, eye.names[i]);
            text->setBuddy(*combos[i]);
            grid->addWidget(text, 0, i);
            grid->addWidget(*combos[i], 1, i);
        }
        // The addition takes the row where the distance glasses show their acuity.
        if (eye.add) {
            QLabel* text = caption(box, eye.labels[3], 214);
            *eye.add = combo(box, eye.names[3]);
            text->setBuddy(*eye.add);
            grid->addWidget(text, 2, 0);
            grid->addWidget(*eye.add, 2, 1, 1, 2);
        }
        if (eye.num) {
            grid->addWidget(caption(box, eye.labels[4], 211), 2, 0);
            QHBoxLayout* acuity = fraction(grid, 2, 1, box, *eye.num, eye.names[4], *eye.den, eye.names[5],
                                           *eye.value, eye.names[6]);
            acuity->addStretch();
            // fraction() has put the row into a single cell. removeItem() takes it out without
            // deleting it, and it goes back in across two columns, beside its label.
            grid->removeItem(acuity);
            grid->addLayout(acuity, 2, 1, 1, 2);
        }
        row->addWidget(box);
    };
    for (const GlassesEye& eye : distanceEyes) {
        glasses(Frame3, distance, eye);
    }
    Frame7 = frame(Frame3, "Frame7", 216);
    auto* bothDistance = new QGridLayout(Frame7);
    // The filter is stored once for the pair of glasses and not for each eye, so it has a frame of
    // its own beside the two eyes.
    cboOdl_filter_id = combo(Frame7, "cboOdl_filter_id");
    bothDistance->addWidget(caption(Frame7, "lblOdl_filter_id", 212), 0, 0);
    bothDistance->addWidget(cboOdl_filter_id, 1, 0);
    bothDistance->setRowStretch(2, 1);
    distance->addWidget(Frame7);

    Frame5 = frame(page, "Frame5", 207);
    auto* nearRow = new QHBoxLayout(Frame5);
    for (const GlassesEye& eye : nearEyes) {
        glasses(Frame5, nearRow, eye);
    }
    Frame8 = frame(Frame5, "Frame8", 216);
    auto* bothNear = new QGridLayout(Frame8);
    cboOdv_filter_id = combo(Frame8, "cboOdv_filter_id");
    cboOdv_usage_id = combo(Frame8, "cboOdv_usage_id");
    bothNear->addWidget(caption(Frame8, "lblOdv_filter_id", 212), 0, 0);
    bothNear->addWidget(cboOdv_filter_id, 1, 0);
    bothNear->addWidget(caption(Frame8, "lblOdv_usage_id", 213), 2, 0);
    bothNear->addWidget(cboOdv_usage_id, 3, 0);
    nearRow->addWidget(Frame8);

    // Runs after the last list of the page is made, since findChildren() finds what exists at that
    // moment. The fixed minimum length keeps a long entry from widening its list and, with it, the
    // whole window.
    for (LookupCombo* box : page->findChildren<LookupCombo*>()) {
        box->setMinimumContentsLength(6);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    column->addWidget(Frame6);
    column->addWidget(Frame3);
    column->addWidget(Frame5);
    column->addStretch();
    return page;
}

// Builds the sentence tests, one grid row per simulator, and the frame that starts the external
// reading program. Target and results are read-only boxes, filled by the program and not by
// typing.
QWidget* frmLowVision::buildSimulatorTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);

    Frame18 = new QGroupBox(page);
    Frame18->setObjectName(QStringLiteral("Frame18"));
    captions_.push_back({Frame18, 343});
    auto* grid = new QGridLayout(Frame18);
    txtQyTargetVisus = valueBox(Frame18, "txtQyTargetVisus");
    grid->addWidget(caption(Frame18, "lblQyTargetVisus", 419), 0, 0);
    grid->addWidget(txtQyTargetVisus, 0, 1);
    grid->addWidget(cmdStart.add(0, plainButton(Frame18, QStringLiteral("Start"))), 0, 2);
    grid->addWidget(cmdReset.add(0, plainButton(Frame18)), 0, 3);
    captions_.push_back({cmdReset[0], 350});
    lblQy4Choice = caption(Frame18, "lblQy4Choice", 345);
    grid->addWidget(lblQy4Choice, 1, 3);
    // Simulator i takes grid row i + 2 and has result box i, test button 4 + i and option i. For i
    // = 3 that is row 5, button 7 and label 349. The option's index is what gets stored as the
    // best simulator.
    for (int i = 0; i < kSimulators; ++i) {
        const QByteArray name = "lblQy4_av" + QByteArray::number(i);
        grid->addWidget(caption(Frame18, name.constData(), 211), i + 2, 0);
        auto* result = txtQy4_av.add(i, valueBox(Frame18, ""));
        grid->addWidget(result, i + 2, 1);
        grid->addWidget(cmdTest.add(4 + i, testButton(Frame18)), i + 2, 2);
        auto* option = optQy4.add(i, new QRadioButton(Frame18));
        captions_.push_back({option, 346 + i});
        grid->addWidget(option, i + 2, 3);
    }
    txtQy_result = valueBox(Frame18, "txtQy_result");
    grid->addWidget(caption(Frame18, "lblQy_result", 344), kSimulators + 2, 0);
    grid->addWidget(txtQy_result, kSimulators + 2, 1);
    grid->setColumnStretch(4, 1);

    Frame12 = new QGroupBox(page);
    Frame12->setObjectName(QStringLiteral("Frame12"));
    captions_.push_back({Frame12, 389});
    auto* openBook = new QHBoxLayout(Frame12);
    cmdOpenBook = plainButton(Frame12);
    cmdOpenBook->setObjectName(QStringLiteral("cmdOpenBook"));
    captions_.push_back({cmdOpenBook, 390});
    openBook->addWidget(cmdOpenBook);
    openBook->addStretch();

    column->addWidget(Frame18);
    column->addWidget(Frame12);
    column->addStretch();
    return page;
}

// Builds the exercise slots under one row with target and buttons. A slot has a label, a status
// box and a test button; the status value itself is kept as a property of the box.
QWidget* frmLowVision::buildExercisesTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);

    Frame11 = new QGroupBox(page);
    Frame11->setObjectName(QStringLiteral("Frame11"));
    captions_.push_back({Frame11, 351});
    auto* layout = new QVBoxLayout(Frame11);
    auto* top = new QHBoxLayout;
    // Unlike the target on the simulator tab, this one can be typed in, though it has the same
    // colour. CheckDate() therefore adds it to the boxes it checks.
    txtBsvTargetVisus = new QLineEdit(Frame11);
    txtBsvTargetVisus->setObjectName(QStringLiteral("txtBsvTargetVisus"));
    paintBox(txtBsvTargetVisus, kValueBoxColor);
    txtBsvTargetVisus->setMaximumWidth(
        txtBsvTargetVisus->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    top->addWidget(caption(Frame11, "lblBsvTargetVisus", 419));
    top->addWidget(txtBsvTargetVisus);
    top->addWidget(cmdStart.add(1, plainButton(Frame11, QStringLiteral("Start"))));
    top->addWidget(cmdReset.add(1, plainButton(Frame11)));
    captions_.push_back({cmdReset[1], 350});
    cmdBrisvueIni = plainButton(Frame11);
    cmdBrisvueIni->setObjectName(QStringLiteral("cmdBrisvueIni"));
    captions_.push_back({cmdBrisvueIni, 152});
    top->addWidget(cmdBrisvueIni);
    top->addStretch();
    layout->addLayout(top);

    lblBsvStatus = caption(Frame11, "lblBsvStatus", 352);
    layout->addWidget(lblBsvStatus);
    // Two columns of six slots keep the tab as low as the others.
    auto* slotGrid = new QGridLayout;
    constexpr int kRows = kSlots / 2;
    for (int i = 0; i < kSlots; ++i) {
        // The slots run down the first column and then down the second. A half takes four grid
        // columns: label, status, button and a gap. Slot 7 lands in row 1, column 4.
        const int row = i % kRows;
        const int col = (i / kRows) * 4;
        auto* label = lblBsv_es.add(i, new QLabel(Frame11));
        captions_.push_back({label, 353 + i});
        auto* status = txtBsv_ES_status.add(i, valueBox(Frame11, ""));
        status->setMaximumWidth(status->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        // Starts as an empty text, which stands for a slot without a status, apart from "1" and
        // "0".
        status->setProperty(kStatusProperty, QString());
        slotGrid->addWidget(label, row, col);
        slotGrid->addWidget(status, row, col + 1);
        // Slot tests follow the simulators, so slot 0 has button 8 and slot 11 button 19.
        slotGrid->addWidget(cmdTest.add(8 + i, testButton(Frame11)), row, col + 2);
    }
    // Column 3 is the gap between the halves; column 7 takes the spare width, so both halves stay
    // at the left.
    slotGrid->setColumnMinimumWidth(3, 24);
    slotGrid->setColumnStretch(7, 1);
    layout->addLayout(slotGrid);

    column->addWidget(Frame11);
    column->addStretch();
    return page;
}

// The data control belongs to the window and the grid to the page. setUpAidList() comes last, when
// both exist; the rows are loaded later through LoadAuxGrid().
QWidget* frmLowVision::buildAidsTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    Picture3 = new QWidget(page);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    auto* strip = new QHBoxLayout(Picture3);
    strip->setContentsMargins(0, 0, 0, 0);
    const int labels[] = {145, 119, 199};
    for (int i = 0; i < 3; ++i) {
        auto* button = cmdAux.add(i, plainButton(Picture3));
        captions_.push_back({button, labels[i]});
        strip->addWidget(button);
    }
    strip->addStretch();
    lblAuxCaption = caption(page, "lblAuxCaption", 365);
    TData1 = new DataControl(this);
    TData1->setObjectName(QStringLiteral("TData1"));
    TDBGrid1 = datagrid::make(page, "TDBGrid1", TData1, datagrid::RowSelectors::Hidden);
    column->addWidget(Picture3);
    column->addWidget(lblAuxCaption);
    column->addWidget(TDBGrid1, 1);
    setUpAidList();
    return page;
}

// Loading waits for the first show because load() depends on the mode, the record and the patient,
// which can be set only after construction. The window can be hidden and shown again, and loaded_
// keeps a later show from loading over the user's input.
void frmLowVision::showEvent(QShowEvent* event) {
    recordwindow::loadOnFirstShow(this, event, loaded_, [this] { load(); });
    QDialog::showEvent(event);
}

void frmLowVision::closeEvent(QCloseEvent* event) {
    // The window ends only by its own steps: hiding it alone would leave the main window hidden.
    recordwindow::askedClose(event, finished_, isEditing(), 1822, vbmsg::vbDefaultButton2,
                             [this] { finish(); });
}

void frmLowVision::keyPressEvent(QKeyEvent* event) {
    // Escape would hide the window past Close, leaving the main window hidden and the input unsaved.
    recordwindow::keepFromEscape(event, [this, event] { QDialog::keyPressEvent(event); });
}

// Notes where the window stood when the program hides it. Spontaneous events come from the window
// system, as when the window is minimised, and are passed over.
void frmLowVision::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        stoodAt_ = pos();
    }
    QDialog::hideEvent(event);
}

void frmLowVision::showRecord() {
    // Placed by its frame, as it stood: a dialog shown again would be centred anew, by a guess of the
    // frame's size that the window manager then corrects, a few pixels off each time.
    if (stoodAt_) {
        move(*stoodAt_);
    }
    show();
    raise();
    activateWindow();
}

void frmLowVision::showAgain() {
    showRecord();
}

// Puts a result into the box with the given object name, so the names set while building are part
// of how this works. A negative index means a single field; from 0 on, the name is that of an
// array element. A name that no box bears is ignored without a message. The fractions go along
// because the box may be part of one.
void frmLowVision::setFieldText(const QString& field, int32_t index, const QString& text) {
    const QString name = index < 0 ? field : ControlArray<QLineEdit>::elementName(field, index);
    if (auto* box = findChild<QLineEdit*>(name)) {
        recordwindow::writeResult(box, text, acuities());
    }
}

// The status goes into a property of the box and not into its text, so this alone changes nothing
// on the screen. A slot without a box is ignored, which also covers an index stored out of range.
void frmLowVision::setSlotStatus(int32_t slot, const QString& status) {
    if (QLineEdit* box = txtBsv_ES_status[slot]) {
        box->setProperty(kStatusProperty, status);
    }
}

// A slot without a box gives the same empty text as a slot without a status.
QString frmLowVision::slotStatus(int32_t slot) const {
    const QLineEdit* box = txtBsv_ES_status[slot];
    return box ? box->property(kStatusProperty).toString() : QString();
}

// Brings one group of controls up to date after a test. A stopped test needs nothing here, but it
// has its own case so that the switch names each step.
void frmLowVision::followUp(FollowUp step) {
    switch (step) {
        case FollowUp::RefreshSentenceTests:
            refreshTestQy4();
            break;
        case FollowUp::RefreshWordFlash:
            refreshTestBrisvue();
            break;
        case FollowUp::StopTest:
            break;
    }
}

// The Save button is the mark of the editing state. isHidden() asks about the button itself, so
// the answer stays right while the whole window is hidden; isVisible() would be false then.
bool frmLowVision::isEditing() const {
    return loaded_ && !finished_ && !cmdAzione[2]->isHidden();
}

// The highest acuity among the distance glasses and the refraction, both eyes. Boxes without a
// number are skipped: with 0.5, nothing, 0.8 and 0.63 the result is 0.8. If no box holds a number
// it is 0, so a caller cannot tell that from a measured 0.
double frmLowVision::GetBestVisus() const {
    double best = 0;
    for (const QLineEdit* box :
         {txtOdl_od_av_value, txtOdl_os_av_value, txtRef_od_av_value, txtRef_os_av_value}) {
        const std::optional<double> value = rec::numberOf(box->text());
        if (value && (best == 0 || *value > best)) {
            best = *value;
        }
    }
    return best;
}

// The one list of fractions, shared by the wiring in the constructor, by setFieldText() and by
// CheckDate(). It reads the member pointers at each call, so the glasses tab must have been built
// before.
std::vector<frmLowVision::Acuity> frmLowVision::acuities() const {
    return {
        {txtOdl_od_av_num, txtOdl_od_av_den, txtOdl_od_av_value},
        {txtOdl_os_av_num, txtOdl_os_av_den, txtOdl_os_av_value},
        {txtRef_od_av_num, txtRef_od_av_den, txtRef_od_av_value},
        {txtRef_os_av_num, txtRef_os_av_den, txtRef_os_av_value},
    };
}

// The acuity as a decimal with two places: 10 / 12 = 0.8333 gives 0.83. A denominator of 0 gives 0
// instead of a division by zero.
double frmLowVision::VisusValue(double numerator, double denominator) {
    if (denominator == 0) {
        return 0;
    }
    const double quotient = numerator / denominator;
    // An overflowing quotient has no decimal digits to round, so it is returned as it is.
    if (!std::isfinite(quotient)) {
        return quotient;
    }
    // Rounded on its decimal digits, so that 0.285 is 0.29 as a person reckons it.
    return vb::parseDecimal(vb::Format0_00(quotient)).value_or(quotient);
}

// Runs at each change of either half, whether typed, cleared or set by the program.
void frmLowVision::acuityChanged(QLineEdit* numerator, QLineEdit* denominator, QLineEdit* value) {
    const std::optional<double> num = rec::numberOf(numerator->text());
    const std::optional<double> den = rec::numberOf(denominator->text());
    // With one half missing the value is left alone here, so clearing the form or filling the
    // first of the two boxes reckons nothing.
    if (!num || !den) {
        return;
    }
    if (!recordwindow::isAcuityFraction(*num, *den)) {
        value->clear();
        return;
    }
    // While a record loads this writes a mere 0. The stored value replaces it, because columns()
    // lists each value after its two halves; the user thus sees what was saved and not a new
    // reckoning.
    value->setText(vb::CStr(IsLoading ? 0.0 : VisusValue(*num, *den)));
}

// Prepares the window for its mode. The captions come before the patient header, which adds the
// name to the text of Frame4, and the lists are filled before a record chooses among their
// entries.
void frmLowVision::load() {
    EnableFields(false);
    ClearForm();
    SetCaptions();
    FillLookupCombos();
    FillValueCombos();
    ShowPatientHeader();
    switch (mode_) {
        case 1:
            // -1 marks a record that has no row yet: edit() refuses it, and save() takes it as a
            // first save.
            idScheda_ = -1;
            txtLvDate->setText(FormatDateDmy(clockSource().now().date().toString(Qt::ISODate)));
            setWindowTitle(GetLabel(338));
            EnableFields(true);
            SetButtons(false);
            // Aids are listed by the record's key, and a new record has none, so the tab stays
            // closed until the first save.
            SSTab1->setTabEnabled(kAidsTab, false);
            LoadAuxGrid(-1);
            break;
        case 6:
            setWindowTitle(GetLabel(339));
            SetButtons(true);
            if (!LoadRecord(idScheda_)) {
                stop(GetLabel(1820));
            }
            SSTab1->setTabEnabled(kAidsTab, true);
            break;
        default:
            break;
    }
}

// Disabling a frame disables what is in it, Frame7 and Frame8 included, as they sit in Frame3 and
// Frame5. Enabling it again does not wake a button that was disabled on its own, so the state set
// by resetTestGroups() survives. The aids tab is switched separately.
void frmLowVision::EnableFields(bool on) {
    for (QGroupBox* frame : {Frame3, Frame4, Frame5, Frame6, Frame18, Frame11, Frame12}) {
        frame->setEnabled(on);
    }
}

// Empties the input and puts the test controls back to their starting state. showStoredRow()
// relies on this, since it skips some columns that are Null and would otherwise leave the old
// content standing.
void frmLowVision::ClearForm() {
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        // A list's own text box is cleared with its list.
        if (!qobject_cast<QComboBox*>(box->parentWidget())) {
            box->clear();
        }
    }
    txtLvDesc->clear();
    for (LookupCombo* list : findChildren<LookupCombo*>()) {
        list->setCurrentRow(-1);
        // A typed text need not belong to a row of the list, so taking away the choice is not
        // enough.
        list->lineEdit()->clear();
    }
    for (const auto& [i, option] : optQy4.elements()) {
        // Options of one group exclude each other, so none can be unchecked while that rule holds.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
    // The status values are properties, which clearing the texts above does not touch.
    for (int i = 0; i < kSlots; ++i) {
        setSlotStatus(i, QString());
    }
    resetTestGroups();
}

// Puts the simulator and slot tests back to the state before a start: their own test buttons are
// off and both Start buttons are on. It works on controls from two tabs, so it can run only after
// both are built.
void frmLowVision::resetTestGroups() {
    // 4 to 7 are the simulators and 8 to 19 the slots. Buttons 0 to 3 test the refraction and need
    // no start, so they are left out.
    for (int i = 4; i <= 19; ++i) {
        cmdTest[i]->setEnabled(false);
    }
    cmdStart[0]->setEnabled(true);
    cmdStart[1]->setEnabled(true);
    cmdReset[0]->setEnabled(false);
    cmdReset[1]->setEnabled(true);
    for (const auto& [i, option] : optQy4.elements()) {
        option->setEnabled(false);
    }
    cmdBrisvueIni->hide();
    for (const auto& [i, status] : txtBsv_ES_status.elements()) {
        paintBox(status, kValueBoxColor);
    }
}

// Sets each caption afresh, which also wipes the patient's name from Frame4; ShowPatientHeader()
// has to run after it.
void frmLowVision::SetCaptions() {
    for (const Caption& c : captions_) {
        setCaption(c.control, GetLabel(c.label));
    }
    // The label numbers stand in the order in which the constructor added the pages.
    const int tabs[] = {204, 340, 341, 342};
    for (int i = 0; i < 4; ++i) {
        SSTab1->setTabText(i, GetLabel(tabs[i]));
    }
}

// -1 stands for no stored entry. When a record is shown, showStoredRow() fills these lists again
// with the entry's key.
void frmLowVision::FillLookupCombos() {
    LoadLookupList(cboOdl_filter_id, kFilters, -1, true);
    LoadLookupList(cboOdv_filter_id, kFilters, -1, true);
    LoadLookupList(cboOdv_od_add_id, kAdditions, -1, true);
    LoadLookupList(cboOdv_os_add_id, kAdditions, -1, true);
    LoadLookupList(cboOdv_usage_id, kUsages, -1, true);
}

// The lists filled with true here are the ones columns() marks Signed, and those filled with false
// are the Plain ones. The two must stay in step, or a stored number would be shown in another form
// than the entries of its list.
void frmLowVision::FillValueCombos() {
    for (LookupCombo* list : {cboOdl_od_sf, cboOdl_os_sf, cboOdv_od_sf, cboOdv_os_sf}) {
        LoadNumberRangeList(list, 0, true);
    }
    for (LookupCombo* list : {cboOdl_od_cil, cboOdl_os_cil, cboOdv_od_cil, cboOdv_os_cil}) {
        LoadNumberRangeList(list, 1, true);
    }
    for (LookupCombo* list : {cboOdl_od_ax, cboOdl_os_ax, cboOdv_od_ax, cboOdv_os_ax}) {
        LoadNumberRangeList(list, 2, false);
    }
}

// Finds the patient, notes the id that a new record will be saved with and adds the name to the
// frame's caption. The name is appended, so a second call without SetCaptions() in between would
// show it twice. A new record has no key to look up, hence the empty option in mode 1.
void frmLowVision::ShowPatientHeader() {
    patient_ = rec::RecordPatient::ofRecord(gConn, idPaziente_, listed_, QStringLiteral("tblLowVision"),
                                            QStringLiteral("lowvision_id"),
                                            mode_ == 1 ? std::nullopt : std::optional<qint64>(idScheda_));
    // What the opener handed over is used once and then dropped; from here on patient_ is the
    // source.
    listed_ = {};
    idPaziente_ = int32_t(patient_.id());
    if (patient_.isEmpty()) {
        return;
    }
    setCaption(Frame4,
               captionOf(Frame4) + QStringLiteral(" ( ") + patient_.shownName() + QStringLiteral(" )"));
}

// Switches between browsing, with Close, Edit and Print, and editing, with Save and Cancel. Since
// isEditing() reads the Save button, this call is what changes the state and not just the look.
void frmLowVision::SetButtons(bool browse) {
    for (int i : {0, 1, 4}) {
        cmdAzione[i]->setVisible(browse);
    }
    for (int i : {2, 3}) {
        cmdAzione[i]->setVisible(!browse);
    }
    // Printing needs the report window to be part of the program.
    cmdAzione[4]->setEnabled(ReportWindow::available());
}

// Despite its name it checks the whole form before a save: the date first, then whether the boxes
// can be stored, then the fractions. A failure ends the check, so the later ones are not reached.
bool frmLowVision::CheckDate() {
    if (!txtLvDate->isValidDate()) {
        stop(GetLabel(202) + QLatin1Char(' ') + GetLabel(169));
        txtLvDate->setFocus();
        return false;
    }
    std::vector<QWidget*> boxes;
    for (const Column& c : columns()) {
        // The rule tells which of the two pointers is set: the box for Text, the list for the
        // others. Taking the wrong one would put a null into the checks.
        boxes.push_back(c.rule == Rule::Text ? static_cast<QWidget*>(c.box) : c.list);
    }
    // The slot target is typed by the user but is not in columns(), because SaveRecord() writes it
    // along with the slots.
    boxes.push_back(txtBsvTargetVisus);
    return rec::checkStorable(boxes) && recordwindow::checkFractions(acuities());
}

// Ties a table column to its control and to the rule by which it is shown and saved. Text rows set
// the box and the other rows the list; the kind counts for Lookup alone. A value must stay behind
// its numerator and denominator, or loading would leave the provisional 0 of acuityChanged() in
// it. A new field of a simple sort needs just a row here to be checked, loaded and saved.
std::vector<frmLowVision::Column> frmLowVision::columns() const {
    using R = Rule;
    return {
        {"odl_od_sf", R::Signed, cboOdl_od_sf, nullptr, 0},
        {"odl_od_cil", R::Signed, cboOdl_od_cil, nullptr, 0},
        {"odl_od_ax", R::Plain, cboOdl_od_ax, nullptr, 0},
        {"odl_od_av_num", R::Text, nullptr, txtOdl_od_av_num, 0},
        {"odl_od_av_den", R::Text, nullptr, txtOdl_od_av_den, 0},
        {"odl_od_av_value", R::Text, nullptr, txtOdl_od_av_value, 0},
        {"odl_os_sf", R::Signed, cboOdl_os_sf, nullptr, 0},
        {"odl_os_cil", R::Signed, cboOdl_os_cil, nullptr, 0},
        {"odl_os_ax", R::Plain, cboOdl_os_ax, nullptr, 0},
        {"odl_os_av_num", R::Text, nullptr, txtOdl_os_av_num, 0},
        {"odl_os_av_den", R::Text, nullptr, txtOdl_os_av_den, 0},
        {"odl_os_av_value", R::Text, nullptr, txtOdl_os_av_value, 0},
        {"odl_filter_id", R::Lookup, cboOdl_filter_id, nullptr, kFilters},
        {"odv_od_sf", R::Signed, cboOdv_od_sf, nullptr, 0},
        {"odv_od_cil", R::Signed, cboOdv_od_cil, nullptr, 0},
        {"odv_od_ax", R::Plain, cboOdv_od_ax, nullptr, 0},
        {"odv_od_add_id", R::Lookup, cboOdv_od_add_id, nullptr, kAdditions},
        {"odv_os_sf", R::Signed, cboOdv_os_sf, nullptr, 0},
        {"odv_os_cil", R::Signed, cboOdv_os_cil, nullptr, 0},
        {"odv_os_ax", R::Plain, cboOdv_os_ax, nullptr, 0},
        {"odv_os_add_id", R::Lookup, cboOdv_os_add_id, nullptr, kAdditions},
        {"odv_filter_id", R::Lookup, cboOdv_filter_id, nullptr, kFilters},
        {"odv_usage_id", R::Lookup, cboOdv_usage_id, nullptr, kUsages},
        {"ref_od_sen_con", R::Text, nullptr, txtRef_od_sen_con, 0},
        {"ref_od_av_num", R::Text, nullptr, txtRef_od_av_num, 0},
        {"ref_od_av_den", R::Text, nullptr, txtRef_od_av_den, 0},
        {"ref_od_av_value", R::Text, nullptr, txtRef_od_av_value, 0},
        {"ref_os_sen_con", R::Text, nullptr, txtRef_os_sen_con, 0},
        {"ref_os_av_num", R::Text, nullptr, txtRef_os_av_num, 0},
        {"ref_os_av_den", R::Text, nullptr, txtRef_os_av_den, 0},
        {"ref_os_av_value", R::Text, nullptr, txtRef_os_av_value, 0},
    };
}

// Reads the row and shows it together with its aids. Without such a row it returns false and
// leaves the form as it is, so the callers clear it first and give the message themselves.
bool frmLowVision::LoadRecord(int32_t id) {
    IsLoading = true;
    struct Done {
        bool& flag;
        // The destructor drops the flag on each way out, an exception included. If it stayed set,
        // the acuities would show 0 for whatever the user typed.
        ~Done() { flag = false; }
    } done{IsLoading};
    QSqlQuery q =
        db::select(gConn, QStringLiteral("SELECT * FROM tblLowVision WHERE lowvision_id = ?"), {id});
    if (!q.next()) {
        return false;
    }
    // Taken from the same read that fills the boxes and handed to writeRow() at the next save, so
    // it matches what the user saw when the editing began.
    storedRow_ = rec::LoadedRow(q.record());
    showStoredRow(q);
    LoadAuxGrid(idScheda_);
    return true;
}

// Fills the form from the query's current row. It expects a cleared form: Null numbers, lookups
// and tests are skipped and not written as empty.
void frmLowVision::showStoredRow(const QSqlQuery& q) {
    const auto stored = [&q](const char* column) { return q.value(QLatin1String(column)); };
    const QVariant date = stored("lvdate");
    txtLvDate->setText(date.isNull() ? QString() : FormatDateDmy(date.toString()));
    txtLvDesc->setPlainText(db::text(stored("lvdesc")));
    for (const Column& c : columns()) {
        const QVariant value = stored(c.name);
        switch (c.rule) {
            case Rule::Text:
                c.box->setText(shownValue(value));
                break;
            case Rule::Signed:
            case Rule::Plain:
                if (isStoredNumber(value)) {
                    const bool signedForm = c.rule == Rule::Signed;
                    ShowFormattedNumber(c.list, value.toDouble(), signedForm, signedForm);
                }
                break;
            case Rule::Lookup:
                // The stored entry is listed and shown even when it has since been disabled.
                if (const std::optional<int32_t> id = storedWhole(value)) {
                    LoadLookupList(c.list, c.kind, *id, true);
                }
                break;
        }
    }

    // The result decides for the whole group: without it the test counts as not done, and its
    // other columns are not read. SaveRecord() writes the group by the same rule.
    if (!stored("qy4_test_result").isNull()) {
        txtQy_result->setText(shownValue(stored("qy4_test_result")));
        txtQyTargetVisus->setText(shownValue(stored("qy4_test_target_visus")));
        for (int i = 0; i < kSimulators; ++i) {
            const QByteArray column = "qy4_" + QByteArray::number(i) + "_av_value";
            txtQy4_av[i]->setText(shownValue(stored(column.constData())));
        }
        const std::optional<int32_t> best = storedWhole(stored("qy4_best_simulator_index"));
        // A stored index without an option of its own, such as 7 with four simulators, chooses
        // nothing.
        if (best && optQy4.contains(*best)) {
            optQy4[*best]->setChecked(true);
        }
        // A finished test offers Reset and no new Start until it has been reset.
        cmdReset[0]->setEnabled(true);
        cmdStart[0]->setEnabled(false);
    }

    const QVariant last = stored("bsv_test_last_readed_index");
    if (!last.isNull()) {
        txtBsvTargetVisus->setText(shownValue(stored("bsv_test_target_visus")));
        if (const std::optional<int32_t> stopped = storedWhole(last)) {
            // One index holds the state of all slots. With 3 stored, slots 0, 1 and 2 get "1",
            // slot 3 gets "0" and the rest stay empty. The bound kSlots keeps an index that is too
            // large from running on for long.
            for (int i = 0; i < kSlots && i < *stopped; ++i) {
                setSlotStatus(i, QStringLiteral("1"));
            }
            setSlotStatus(*stopped, QStringLiteral("0"));
        }
        // Comes after the status values are set, as they are what the slots have to show.
        refreshTestBrisvue();
        cmdReset[1]->setEnabled(true);
        cmdStart[1]->setEnabled(false);
    }
}

// Collects the columns and writes them in one call, as an insert in mode 1 and as a change of the
// row idScheda_ otherwise. Nothing is checked here, so CheckDate() must have passed before.
void frmLowVision::SaveRecord() {
    const bool isNew = mode_ == 1;
    // Every opener runs after a sign-in; 0 would stand for no user.
    const int32_t user = gUser ? gUser->IDUser() : 0;
    rec::Fields fields;
    if (isNew) {
        // The patient is written when the row is made; an edit does not name the column and so
        // leaves it as it is.
        fields.emplace_back(QStringLiteral("patient_id"), idPaziente_);
    }
    rec::addAudit(fields, user, isNew, clockSource().now());
    fields.emplace_back(QStringLiteral("lvdate"), rec::dateOrNull(txtLvDate->date()));
    // As typed: an empty note is empty text, never Null.
    fields.emplace_back(QStringLiteral("lvdesc"), txtLvDesc->toPlainText());
    // The counterpart of the loop in showStoredRow(): a rule added to one needs its case in the
    // other.
    for (const Column& c : columns()) {
        const QString column = QLatin1String(c.name);
        switch (c.rule) {
            case Rule::Text:
                fields.emplace_back(column, rec::numberOrNull(c.box->text()));
                break;
            case Rule::Signed:
            case Rule::Plain:
                fields.emplace_back(column, rec::numberOrNull(c.list->value()));
                break;
            case Rule::Lookup:
                fields.emplace_back(column, rec::lookupOrNull(c.list->value()));
                break;
        }
    }

    const QString simulatorColumn = QStringLiteral("qy4_%1_av_value");
    // A number in the result box means that the test was finished, and the whole group is stored.
    if (rec::isNumber(txtQy_result->text())) {
        fields.emplace_back(QStringLiteral("qy4_test_result"), rec::numberOrNull(txtQy_result->text()));
        fields.emplace_back(QStringLiteral("qy4_test_target_visus"),
                            rec::numberOrNull(txtQyTargetVisus->text()));
        for (int i = 0; i < kSimulators; ++i) {
            fields.emplace_back(simulatorColumn.arg(i), rec::numberOrNull(txtQy4_av[i]->text()));
        }
        // With no simulator chosen the stored choice stays as it was.
        for (const auto& [i, option] : optQy4.elements()) {
            if (option->isChecked()) {
                fields.emplace_back(QStringLiteral("qy4_best_simulator_index"), i);
            }
        }
    } else {
        // The Nulls are written out because a column left unnamed would keep its old value: a test
        // that was reset has to vanish from a row that already exists.
        fields.emplace_back(QStringLiteral("qy4_test_result"), QVariant());
        fields.emplace_back(QStringLiteral("qy4_test_target_visus"), QVariant());
        for (int i = 0; i < kSimulators; ++i) {
            fields.emplace_back(simulatorColumn.arg(i), QVariant());
        }
        fields.emplace_back(QStringLiteral("qy4_best_simulator_index"), QVariant());
    }

    // The exercise file's button is shown exactly while a slot is stopped.
    if (!cmdBrisvueIni->isHidden()) {
        // Finds the slot with status 0, the reverse of what showStoredRow() does: "1", "1", "0"
        // and then empty slots give 2. Slots without a status give no number and are skipped. The
        // last match counts, and 0 stands if there is none.
        int stopped = 0;
        for (int i = 0; i < kSlots; ++i) {
            const std::optional<double> status = rec::numberOf(slotStatus(i));
            if (status && *status == 0) {
                stopped = i;
            }
        }
        fields.emplace_back(QStringLiteral("bsv_test_target_visus"),
                            rec::numberOrNull(txtBsvTargetVisus->text()));
        fields.emplace_back(QStringLiteral("bsv_test_last_readed_index"), stopped);
    } else {
        fields.emplace_back(QStringLiteral("bsv_test_target_visus"), QVariant());
        fields.emplace_back(QStringLiteral("bsv_test_last_readed_index"), QVariant());
    }

    // Without a key writeRow() makes a new row. Its key replaces the -1, which turns the window's
    // record into a stored one.
    idScheda_ =
        int32_t(rec::writeRow(gConn, kTable, kKey, isNew ? std::nullopt : std::optional<qint64>(idScheda_),
                              fields, storedRow_, patient_));
}

// Starts editing a stored record. Mode 2 makes the next save change the row instead of adding one,
// and makes cancel() go back to the stored data instead of ending the window.
void frmLowVision::edit() {
    if (idScheda_ == -1) {
        stop(GetLabel(227));
        return;
    }
    mode_ = 2;
    EnableFields(true);
    SetButtons(false);
    // The aids tab is closed while editing; save() and cancel() open it again.
    SSTab1->setTabEnabled(kAidsTab, false);
}

void frmLowVision::save() {
    // Has to be read before saving: SaveRecord() replaces the -1 with the new key, and the test
    // would then be false.
    const bool firstSave = idScheda_ == -1;
    // A failed save leaves the window editing, with the input as it was, so that the user can save again.
    if (!rec::saveRecord({.check = [this] { return CheckDate(); },
                          .save = [this] { SaveRecord(); },
                          .notSaved = 1821,
                          .gone = 1820,
                          .exists = [this, firstSave] { return firstSave || recordExists(idScheda_); }})) {
        return;
    }
    EnableFields(false);
    SetButtons(true);
    // The aid list was loaded for key -1 so far; now it is loaded for the real key, before its tab
    // opens.
    if (firstSave) {
        // A stored record now, titled as an opened record is.
        setWindowTitle(GetLabel(339));
        LoadAuxGrid(idScheda_);
    }
    SSTab1->setTabEnabled(kAidsTab, true);
}

// In a new record there is nothing stored to go back to, so the window ends. An edited record is
// read again and shown for browsing.
void frmLowVision::cancel() {
    if (mode_ != 2) {
        finish();
        return;
    }
    // What was chosen while editing must not outlive the cancel where the stored column is Null.
    ClearForm();
    if (!LoadRecord(idScheda_)) {
        stop(GetLabel(1820));
    }
    SSTab1->setTabEnabled(kAidsTab, true);
    EnableFields(false);
    SetButtons(true);
}

// Passes the stored record's key, so the report is chosen by key and not from the boxes. Without a
// report window the button does nothing.
void frmLowVision::print() {
    if (ReportWindow* report = ReportWindow::instance()) {
        report->setIDScheda(idScheda_);
        report->setPrintType(ReportWindow::LowVision);
        report->showModal();
    }
}

void frmLowVision::finish() {
    if (finished_) {
        return;
    }
    // Set before anything else, so that a second call arising from the steps below returns at
    // once. isEditing() is false from here on too.
    finished_ = true;
    hide();
    RecordList* list = nullptr;
    // The steps that reach the record list run in a guard of their own, so that trouble there does
    // not keep this window from being unloaded.
    guard::run([&] { list = RecordList::instance(); });
    if (list) {
        guard::run([this, list] { list->refreshExaminations(QStringLiteral("L"), idScheda_); });
        // The list is reached as a RecordList, which need not be a widget, so the cast may give
        // null. What is shown is the top window that holds it.
        if (auto* widget = dynamic_cast<QWidget*>(list)) {
            widget->window()->show();
        }
    }
    // Comes last because the window may be gone after it; nothing here may touch a member from
    // then on.
    FormRegistry::unload(this);
}

// Starts the external reading program as a process of its own, which goes on when this program
// ends. With no path set the button does nothing and gives no message.
void frmLowVision::openBook() {
    if (gOpenBookExePath.isEmpty()) {
        return;
    }
    const QFileInfo program(gOpenBookExePath);
    // The path must lead to an existing file with exactly this name. The comparison minds upper
    // and lower case, so the name in capitals is refused.
    if (!program.isFile() || program.fileName() != kOpenBookFile) {
        MsgBox(QStringLiteral("OpenBook Not Found!"), vbmsg::vbOKOnly | vbmsg::vbInformation, kOpenBookTitle);
        return;
    }
    QString error;
    // The program gets no arguments and starts in its own folder. If the start fails, the reason
    // comes back in error and is shown after the label.
    if (!shellService().startDetached(program.absoluteFilePath(), {}, program.absolutePath(), error)) {
        MsgBox(GetLabel(1823) + QLatin1Char(' ') + error, vbmsg::vbOKOnly | vbmsg::vbExclamation,
               kOpenBookTitle);
    }
}
