/*
 * Lets the user build a set of 1 to 12 exercises in a grid and write it to an ini file. The form
 * has two states, idle and a set in work, and SetButtons switches between them: newSet enters the
 * second, cancelSet and a successful confirmSet leave it. The values live in the shared
 * WizardEsercizi; the grid is a view that is shown again after a change, whether it came from a
 * cell, a chooser or the exercise dialog. Rows, records and ExerciseCount have to agree while a
 * set is in work, and rows are passed counting from 1.
 */
#include "lowvision/frmbrisvuewizard.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "core/labels.h"
#include "core/version.h"
#include "lowvision/brisvuehelp.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cbrisvueini.h"
#include "lowvision/cesercizi.h"
#include "lowvision/frmbrisvueexercise.h"
#include "lowvision/wholenumber.h"
#include "lowvision/wizardgriddelegate.h"
#include "lowvision/wizardgridmodel.h"
#include "platform/dialogservice.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/twips.h"

namespace {

// Upper limit for New, and also the number of rows for which the grid reserves space.
constexpr int32_t kMaxExercises = 12;
constexpr int32_t kProposedExercises = 6;
constexpr int32_t kLabelBelowOne = 155;
const QString kTextFilter = QStringLiteral("Text (*.txt *.dat)");
const QString kIniFilter = QStringLiteral("ini (*.ini)");

struct GridColumn {
    int32_t header;  // 0: the design text
    int widthTwips;
    bool breakBlanks;
};

// One entry per model column, in the model's column order, as the index is the column number.
// Widths are in twips, 1440 to the inch: at 96 dpi a pixel is 15 twips, so 450 becomes 30 pixels
// and 1605 becomes 107.
const GridColumn kColumns[WizardGridModel::ColumnCount] = {
    {0, 450, false},    {134, 1605, false}, {135, 1650, false}, {110, 1200, true},
    {136, 930, false},  {138, 840, true},   {137, 675, false},  {114, 1110, false},
    {123, 1245, false}, {139, 1215, false}, {140, 1350, false}, {141, 1350, false},
};

// The check of an edit that ended in a column that stores it: the label for a text that is no whole
// number, the label for a value below 1 (0 when such values are accepted) and where the value goes.
struct CellCheck {
    int column;
    int32_t notNumeric;
    int32_t belowOne;
    void (CEsercizio::*store)(int32_t);
};

// Only columns listed here can store a typed value; cellEdited rejects the others. With these
// entries "0" is refused for Rip with label 155, but stored for Durata, whose 0 switches the lower
// limit off.
const CellCheck kCellChecks[] = {
    {WizardGridModel::FontSize, 126, kLabelBelowOne, &CEsercizio::setFontSize},
    {WizardGridModel::Rip, 128, kLabelBelowOne, &CEsercizio::setRip},
    {WizardGridModel::NumDays, 143, kLabelBelowOne, &CEsercizio::setNumDays},
    {WizardGridModel::Durata, 131, 0, &CEsercizio::setDurata},
    {WizardGridModel::Acc, 129, kLabelBelowOne, &CEsercizio::setAcc},
    {WizardGridModel::Spegn, 130, kLabelBelowOne, &CEsercizio::setSpegn},
};

struct Button {
    int index;
    int32_t label;  // 0: "Help"
};

// The order is the one on screen, while the index is what the click handler switches on; the two
// can be changed independently.
const Button kButtons[] = {{1, 145}, {2, 146}, {3, 118}, {4, 147}, {5, 0}, {6, 120}};

void refuse(const QString& prompt) {
    MsgBox(prompt, vbmsg::vbOKOnly | vbmsg::vbCritical);
}

// The answer of New's input box and its refusal end with the set's largest size.
QString upToTwelve() {
    return QString::number(kMaxExercises) + QStringLiteral(" !!");
}

}  // namespace

// Builds the grid and its captions first, because SetCaptions, ClearGrid and the size computed at
// the end all work on them. The form is left idle, with an empty grid and a new, empty set.
frmBrisvueWizard::frmBrisvueWizard() {
    setObjectName(QStringLiteral("frmBrisvueWizard"));
    setModal(true);
    closeButtonOnly(this);

    captions_ = new QWidget(this);
    captions_->setObjectName(QStringLiteral("picCaptions"));
    lblFont = new QLabel(captions_);
    lblFont->setObjectName(QStringLiteral("lblFont"));
    lblDuration = new QLabel(captions_);
    lblDuration->setObjectName(QStringLiteral("lblDuration"));
    for (QLabel* label : {lblFont, lblDuration}) {
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
    }
    // The two labels are placed by hand and not by a layout, so the strip would have no height of
    // its own.
    captions_->setFixedHeight(lblFont->sizeHint().height());

    VSFlexGrid1 = new QTableView(this);
    VSFlexGrid1->setObjectName(QStringLiteral("VSFlexGrid1"));
    model_ = new WizardGridModel(VSFlexGrid1);
    delegate_ = new WizardGridDelegate(VSFlexGrid1);
    VSFlexGrid1->setModel(model_);
    VSFlexGrid1->setItemDelegate(delegate_);
    VSFlexGrid1->verticalHeader()->hide();
    VSFlexGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    VSFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    VSFlexGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    VSFlexGrid1->setWordWrap(false);
    QHeaderView* header = VSFlexGrid1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    const double twipsPerPixel = Twips::perPixel(this);
    for (int c = 0; c < WizardGridModel::ColumnCount; ++c) {
        VSFlexGrid1->setColumnWidth(c, qRound(kColumns[c].widthTwips / twipsPerPixel));
    }
    // The handler's result tells the model whether the typed text was accepted and stored.
    model_->setEditHandler(
        [this](int32_t row, int column, const QString& text) { return cellEdited(row, column, text); });
    connect(delegate_, &WizardGridDelegate::cellButtonClicked, this,
            guarded([this](int32_t row, int column) { cellButtonClick(row, column); }));
    // The group captions lie outside the grid, so they must be moved whenever a column changes
    // width or the grid scrolls sideways.
    connect(header, &QHeaderView::sectionResized, this, [this] { placeGroupCaptions(); });
    connect(VSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { placeGroupCaptions(); });

    chkCheckjWordEnabled = new QCheckBox(this);
    chkCheckjWordEnabled->setObjectName(QStringLiteral("chkCheckjWordEnabled"));
    // The box belongs to a set in work; newSet enables it, cancelSet and confirmSet disable it
    // again.
    chkCheckjWordEnabled->setEnabled(false);

    picCmd = new QWidget(this);
    picCmd->setObjectName(QStringLiteral("picCmd"));
    auto* bar = new QHBoxLayout(picCmd);
    bar->setContentsMargins(0, 0, 0, 0);
    for (const Button& b : kButtons) {
        cmd.add(b.index, new QPushButton(picCmd));
        cmd[b.index]->setAutoDefault(false);
        bar->addWidget(cmd[b.index]);
    }
    // Position 2 lies behind the first two buttons, so New and the closing button stay at the left
    // and the other four move to the right.
    bar->insertStretch(2);
    connect(cmd.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                switch (index) {
                    case 1:
                        newSet();
                        break;
                    case 2:
                        reject();
                        break;
                    case 3:
                        editRow();
                        break;
                    case 4:
                        cancelSet();
                        break;
                    case 5:
                        ShowBrisvueHelp();
                        break;
                    case 6:
                        confirmSet();
                        break;
                    default:
                        break;
                }
            }));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->addWidget(captions_);
    layout->addWidget(VSFlexGrid1);
    layout->addSpacing(6);
    layout->addWidget(chkCheckjWordEnabled);
    layout->addWidget(picCmd);

    // The grid's design: twelve numbered rows, which loading takes away.
    model_->setRows(kMaxExercises);
    guard::run([this] {
        setWindowTitle(QString::fromLatin1(kProductTitle) + QStringLiteral(" ( Ver. ") +
                       QString::fromLatin1(kProgramVersion) + QStringLiteral(" )"));
        // Each new wizard starts with its own set, so nothing from an earlier one can show up. It
        // must exist before any method reaches for a record.
        WizardEsercizi = std::make_shared<CEsercizi>();
        SetCaptions();
        SetButtons(true);
        // ClearGrid removes as many rows as ExerciseCount says, so the count must match the twelve
        // design rows before the call.
        ExerciseCount = kMaxExercises;
        ClearGrid();
    });
    // Room for the whole set without scrolling.
    const int frame = 2 * VSFlexGrid1->frameWidth();
    // Computed after SetCaptions, which may have widened columns. The width allows for a vertical
    // scroll bar, and the height is the header plus twelve default rows and the frame.
    VSFlexGrid1->setMinimumSize(
        header->length() + frame + VSFlexGrid1->verticalScrollBar()->sizeHint().width(),
        header->sizeHint().height() + kMaxExercises * VSFlexGrid1->verticalHeader()->defaultSectionSize() +
            frame);
}

void frmBrisvueWizard::SetCaptions() {
    lblFont->setText(GetLabel(132));
    lblDuration->setText(GetLabel(133));
    chkCheckjWordEnabled->setText(GetLabel(158));
    // Column 0 is skipped because it has no label number and keeps its design text.
    for (int c = 1; c < WizardGridModel::ColumnCount; ++c) {
        QString text = GetLabel(kColumns[c].header);
        if (kColumns[c].breakBlanks) {
            // A header marked this way gets one word per line, which lets its column stay narrow:
            // "A B" becomes two lines.
            text.replace(QLatin1Char(' '), QLatin1Char('\n'));
        }
        model_->setHeaderData(c, Qt::Horizontal, text);
    }
    // A column is never narrower than its header: a cut header misnames the value.
    QHeaderView* header = VSFlexGrid1->horizontalHeader();
    // Columns only grow here, so repeated calls never undo a width that is already large enough.
    // This has to follow the header texts, from which the size hint is taken.
    for (int c = 0; c < WizardGridModel::ColumnCount; ++c) {
        if (const int fit = header->sectionSizeHint(c); header->sectionSize(c) < fit) {
            header->resizeSection(c, fit);
        }
    }
    for (const Button& b : kButtons) {
        cmd[b.index]->setText(b.label ? GetLabel(b.label) : QStringLiteral("Help"));
    }
    // Called explicitly because sectionResized is not emitted when no column had to change.
    placeGroupCaptions();
}

// Buttons 1 and 2 work only when idle, buttons 3, 4 and 6 only with a set in work. Help, button 5,
// is in neither list and stays enabled.
void frmBrisvueWizard::SetButtons(bool idle) {
    for (int i : {1, 2}) {
        cmd[i]->setEnabled(idle);
    }
    for (int i : {3, 4, 6}) {
        cmd[i]->setEnabled(!idle);
    }
}

// Appends to the set without clearing it, so the set must be empty for record i to be exercise i.
// Each record gets label 142 and its number as a first description, ending in " 1", " 2" and so
// on.
void frmBrisvueWizard::AddExercises(int32_t count) {
    for (int32_t i = 1; i <= count; ++i) {
        WizardEsercizi->add()->setDescription(GetLabel(142) + QLatin1Char(' ') + QString::number(i));
    }
}

void frmBrisvueWizard::ShowExerciseRow(int32_t row) {
    model_->showRow(row);
}

void frmBrisvueWizard::ShowExercises() {
    for (int32_t row = 1; row <= ExerciseCount; ++row) {
        ShowExerciseRow(row);
    }
}

// The first row is removed each time because the rest move up; removing by a rising index would
// skip rows. Call it while ExerciseCount still equals the number of rows.
void frmBrisvueWizard::ClearGrid() {
    for (int32_t i = 0; i < ExerciseCount; ++i) {
        model_->removeFirstRow();
    }
}

// Collects every gap before showing anything, so the user gets one message for the whole set. If
// exercise 2 lacks both file and description, two lines starting "ES N° 2 : " appear.
bool frmBrisvueWizard::CheckRows() {
    QString message;
    for (int32_t i = 1; i <= ExerciseCount; ++i) {
        const std::shared_ptr<CEsercizio> e = WizardEsercizi->item(i);
        const QString line = QStringLiteral("ES N° %1 : ").arg(i);
        if (e->FileName().isEmpty()) {
            message += line + GetLabel(124) + QLatin1Char('\n');
        }
        if (e->Description().isEmpty()) {
            message += line + GetLabel(144) + QLatin1Char('\n');
        }
    }
    if (message.isEmpty()) {
        return true;
    }
    refuse(message);
    return false;
}

void frmBrisvueWizard::newSet() {
    const std::optional<QString> answer = dialogService().inputBox(
        this, GetLabel(149) + upToTwelve(), QString(), QString::number(kProposedExercises));
    // A cancelled box and a text that is no whole number both give an empty count, and end in the
    // same refusal as 0 or 13. Up to that point nothing has changed, so the form simply stays
    // idle.
    const std::optional<int32_t> count = answer ? wholeNumber(*answer) : std::nullopt;
    if (!count || *count < 1 || *count > kMaxExercises) {
        refuse(GetLabel(148) + upToTwelve());
        return;
    }
    // The count comes first, since the rows, the records and ShowExercises all depend on it. The
    // records are added before the rows are shown.
    ExerciseCount = *count;
    model_->setRows(ExerciseCount);
    SetCaptions();
    SetButtons(false);
    AddExercises(ExerciseCount);
    ShowExercises();
    // Gives the grid a current cell at once, so that editRow has a row to work on even if the user
    // has not clicked any.
    VSFlexGrid1->setCurrentIndex(model_->index(0, WizardGridModel::FileName));
    chkCheckjWordEnabled->setChecked(false);
    chkCheckjWordEnabled->setEnabled(true);
}

void frmBrisvueWizard::editRow() {
    // The grid counts rows from 0 and the set from 1: the third row, index 2, is exercise 3.
    const int32_t row = VSFlexGrid1->currentIndex().row() + 1;
    frmBrisvueExercise* editor = FormRegistry::form<frmBrisvueExercise>();
    // The position must be set before exec, because the dialog loads its record when it first
    // shows. After exec returns, the editor has been unloaded and is not used again; the row is
    // simply shown anew from the record.
    editor->setExIndex(row);
    editor->exec();
    ShowExerciseRow(row);
}

void frmBrisvueWizard::cancelSet() {
    // The grid is cleared while ExerciseCount still holds the number of rows; with the count
    // already at 0 the loop would remove none.
    ClearGrid();
    WizardEsercizi->Clear();
    ExerciseCount = 0;
    chkCheckjWordEnabled->setChecked(false);
    chkCheckjWordEnabled->setEnabled(false);
    SetButtons(true);
}

void frmBrisvueWizard::confirmSet() {
    if (!CheckRows()) {
        return;
    }
    const std::optional<QString> target = dialogService().saveFileName(
        this, QString(), QDir(documentsFolder()).filePath(QStringLiteral("Brisvue.ini")), kIniFilter);
    // Giving up the file choice leaves the set in work, with all its values.
    if (!target) {
        return;
    }
    CBrisvueIni writer;
    writer.setNumEx(ExerciseCount);
    writer.setIniFileName(QFileInfo(*target).fileName());
    writer.setIniFullPathFileName(*target);
    // The writer gets the shared pointer itself, so the set must stay filled until SaveINI has
    // finished; it is cleared further down.
    writer.setObjEsercizi(WizardEsercizi);
    writer.setCheckWordEnabled(chkCheckjWordEnabled->isChecked() ? 1 : 0);
    // The writer has shown why it failed; the set stays, to be saved again.
    if (!writer.SaveINI()) {
        return;
    }
    WizardEsercizi->Clear();
    MsgBox(GetLabel(150), vbmsg::vbOKOnly);
    SetCaptions();
    // Relies on ExerciseCount still being the size of the saved set; clearing the records did not
    // alter it.
    ClearGrid();
    SetButtons(true);
    chkCheckjWordEnabled->setEnabled(false);
    chkCheckjWordEnabled->setChecked(false);
}

// Returns true only when the text was stored in the record. An unlisted column, a text that is no
// whole number or a value below the limit gives false and leaves the record as it was.
bool frmBrisvueWizard::cellEdited(int32_t row, int column, const QString& text) {
    for (const CellCheck& check : kCellChecks) {
        if (check.column != column) {
            continue;
        }
        const std::optional<int32_t> value = wholeNumber(text);
        if (!value) {
            refuse(GetLabel(check.notNumeric));
            return false;
        }
        // A zero label means the column has no lower limit, so the test is skipped. After it, the
        // member pointer from the table calls the setter that belongs to the column, which saves a
        // branch for each.
        if (check.belowOne && *value < 1) {
            refuse(GetLabel(check.belowOne));
            return false;
        }
        (*WizardEsercizi->item(row).*check.store)(*value);
        ShowExercises();
        return true;
    }
    return false;
}

void frmBrisvueWizard::cellButtonClick(int32_t row, int column) {
    // Records are shared, so setting a value through this pointer changes the set directly.
    const std::shared_ptr<CEsercizio> e = WizardEsercizi->item(row);
    if (column == WizardGridModel::FileName) {
        const std::optional<QString> chosen =
            dialogService().openFileName(this, QString(), QString(), kTextFilter);
        if (!chosen) {
            return;
        }
        e->setFileName(*chosen);
    } else {
        // Anything other than the file column is handled as a colour: BackColor is the background,
        // and any other column counts as the font colour. The chooser opens on the colour now
        // stored.
        const bool back = column == WizardGridModel::BackColor;
        const std::optional<int32_t> chosen =
            dialogService().color(this, back ? e->BackColor() : e->FontColor());
        if (!chosen) {
            return;
        }
        if (back) {
            e->setBackColor(*chosen);
        } else {
            e->setFontColor(*chosen);
        }
    }
    ShowExercises();
}

void frmBrisvueWizard::placeGroupCaptions() {
    const QHeaderView* header = VSFlexGrid1->horizontalHeader();
    // Section positions are relative to the grid's viewport, the labels' to the caption strip;
    // this offset converts one to the other.
    const int left = VSFlexGrid1->x() - captions_->x() + VSFlexGrid1->frameWidth();
    const auto place = [&](QLabel* label, int first, int last) {
        // A label spans from the left edge of its first column to the right edge of its last. With
        // left 1, a first column at 200 and a last one at 300 that is 80 wide, it starts at 201
        // and is 180 wide. Scrolling is already included in the positions, so x may be negative.
        const int x = header->sectionViewportPosition(first);
        const int right = header->sectionViewportPosition(last) + header->sectionSize(last);
        label->setGeometry(left + x, 0, right - x, captions_->height());
    };
    place(lblFont, WizardGridModel::FontName, WizardGridModel::FontColor);
    place(lblDuration, WizardGridModel::Durata, WizardGridModel::Spegn);
}

void frmBrisvueWizard::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Resizing the dialog can move the grid or the strip without changing any column, so the
    // header's signals alone would not be enough.
    placeGroupCaptions();
}

void frmBrisvueWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Places the captions once more on showing, when the dialog has its real size.
    placeGroupCaptions();
}

// Every way of closing arrives here. The base call first hides the dialog and records the result,
// then the form is unloaded; the set is not cleared, and the next wizard replaces it in its
// constructor.
void frmBrisvueWizard::done(int result) {
    QDialog::done(result);
    FormRegistry::unload(this);
}
