/*
 * Builds a modal form for one exercise, copies the record into its controls when first shown and
 * copies the controls back on confirmation. The record is reached through the shared
 * WizardEsercizi by position, so whoever opened the dialog sees the saved values without any
 * result being handed over. Data passes from LoadData to the controls, through CheckData, and then
 * to SaveData; nothing is written until the checks have all passed. The two colours travel as
 * decimal text in a property of their swatches, because a label has no value of its own. Closing
 * by either route ends in done, which unloads the form.
 */
#include "lowvision/frmbrisvueexercise.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "core/labels.h"
#include "lowvision/brisvuehelp.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cesercizi.h"
#include "lowvision/wholenumber.h"
#include "platform/dialogservice.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vb.h"

namespace {

// Name of the dynamic property that holds a swatch's colour; showColor, colorOf and tagOf must
// agree on it.
constexpr char kTag[] = "Tag";
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kMinimumFontSize = 3;
const QString kTextFilter = QStringLiteral("Text (*.txt *.dat)");

QLabel* namedLabel(QWidget* parent, const char* name, const QString& design = QString()) {
    auto* label = new QLabel(design, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* namedBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* chooser(QWidget* parent, const char* name) {
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Otherwise Enter in a text box could press this button and open a chooser.
    button->setAutoDefault(false);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) * 3);
    return button;
}

QLabel* swatch(QWidget* parent, const char* name) {
    QLabel* label = namedLabel(parent, name);
    // Without this the label would not paint the Window colour that showColor puts in its palette.
    label->setAutoFillBackground(true);
    label->setFrameShape(QFrame::Box);
    label->setFixedSize(label->fontMetrics().averageCharWidth() * 8, label->fontMetrics().height() + 6);
    return label;
}

void showColor(QLabel* swatch, int32_t color) {
    // Property and palette are set together, since the first is what gets saved and the second is
    // what the user sees. For example, 255 is kept as the text "255" while the palette takes the
    // converted colour.
    swatch->setProperty(kTag, QString::number(color));
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, vb::toQColor(color));
    swatch->setPalette(p);
}

void refuse(int32_t label) {
    MsgBox(GetLabel(label), vbmsg::vbOKOnly | vbmsg::vbCritical);
}

// A colour held as decimal text, with the colour to take when the text is no number.
int32_t colorOf(QLabel* swatch, int32_t fallback) {
    // The fallback is written into the property first, so the conversion below has a number to
    // read in either case.
    if (!vb::IsNumeric(frmBrisvueExercise::tagOf(swatch))) {
        swatch->setProperty(kTag, QString::number(fallback));
    }
    return vb::CLng(frmBrisvueExercise::tagOf(swatch));
}

}  // namespace

// Creates and lays out the controls without touching the exercise: ExIndex can be set only once
// the object exists, so captions and data wait for setVisible.
frmBrisvueExercise::frmBrisvueExercise() {
    setObjectName(QStringLiteral("frmBrisvueExercise"));
    setModal(true);
    closeButtonOnly(this);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    lblFileName = namedLabel(Frame1, "lblFileName");
    lblFile = namedLabel(Frame1, "lblFile");
    lblFile->setTextFormat(Qt::PlainText);
    lblFile->setFrameShape(QFrame::StyledPanel);
    lblFile->setFrameShadow(QFrame::Sunken);
    // A long path must not widen the dialog past the screen.
    lblFile->setMinimumWidth(lblFile->fontMetrics().averageCharWidth() * 40);
    lblFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Command1 = chooser(Frame1, "Command1");
    lblDesc = namedLabel(Frame1, "lblDesc");
    txtDesc = namedBox(Frame1, "txtDesc");
    lblBackground = namedLabel(Frame1, "lblBackground");
    lblbackcolor = swatch(Frame1, "lblbackcolor");
    Command2 = chooser(Frame1, "Command2");
    auto* frame1 = new QGridLayout(Frame1);
    frame1->addWidget(lblFileName, 0, 0);
    frame1->addWidget(lblFile, 0, 1);
    frame1->addWidget(Command1, 0, 2);
    frame1->addWidget(lblDesc, 1, 0);
    frame1->addWidget(txtDesc, 1, 1, 1, 2);
    frame1->addWidget(lblBackground, 2, 0);
    auto* back = new QHBoxLayout;
    back->addWidget(lblbackcolor);
    back->addStretch();
    frame1->addLayout(back, 2, 1);
    frame1->addWidget(Command2, 2, 2);
    frame1->setColumnStretch(1, 1);

    Frame3 = new QGroupBox(QStringLiteral("Font"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    lblFontName = namedLabel(Frame3, "lblFontName");
    cboFontList = new QComboBox(Frame3);
    cboFontList->setObjectName(QStringLiteral("cboFontList"));
    lblFontDim = namedLabel(Frame3, "lblFontDim");
    txtDimFont = namedBox(Frame3, "txtDimFont");
    lblFontColor = namedLabel(Frame3, "lblFontColor");
    lblForecolor = swatch(Frame3, "lblForecolor");
    Command3 = chooser(Frame3, "Command3");
    auto* frame3 = new QGridLayout(Frame3);
    frame3->addWidget(lblFontName, 0, 0);
    frame3->addWidget(cboFontList, 0, 1, 1, 2);
    frame3->addWidget(lblFontDim, 1, 0);
    frame3->addWidget(txtDimFont, 1, 1, 1, 2);
    frame3->addWidget(lblFontColor, 2, 0);
    frame3->addWidget(lblForecolor, 2, 1);
    frame3->addWidget(Command3, 2, 2);

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    lblRip = namedLabel(Frame2, "lblRip");
    txtRip = namedBox(Frame2, "txtRip");
    lblNumDays = namedLabel(Frame2, "lblNumDays");
    txtNumDays = namedBox(Frame2, "txtNumDays");
    auto* frame2 = new QGridLayout(Frame2);
    frame2->addWidget(lblRip, 0, 0);
    frame2->addWidget(txtRip, 0, 1);
    frame2->addWidget(lblNumDays, 1, 0);
    frame2->addWidget(txtNumDays, 1, 1);

    Frame4 = new QGroupBox(this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    lblAcc = namedLabel(Frame4, "lblAcc");
    txtAcc = namedBox(Frame4, "txtAcc");
    lblSpegn = namedLabel(Frame4, "lblSpegn");
    txtSpegn = namedBox(Frame4, "txtSpegn");
    lblDurata = namedLabel(Frame4, "lblDurata");
    txtDurata = namedBox(Frame4, "txtDurata");
    auto* frame4 = new QGridLayout(Frame4);
    frame4->addWidget(lblAcc, 0, 0);
    frame4->addWidget(txtAcc, 0, 1);
    frame4->addWidget(lblSpegn, 1, 0);
    frame4->addWidget(txtSpegn, 1, 1);
    frame4->addWidget(lblDurata, 2, 0);
    frame4->addWidget(txtDurata, 2, 1);

    // A buddy gives each caption's keyboard mnemonic, if its text has one, a control to move the
    // focus to. The pairs are typed on QWidget because one of the controls is a combo box.
    for (auto [caption, box] : {std::pair<QLabel*, QWidget*>{lblDesc, txtDesc},
                                {lblFontName, cboFontList},
                                {lblFontDim, txtDimFont},
                                {lblRip, txtRip},
                                {lblNumDays, txtNumDays},
                                {lblAcc, txtAcc},
                                {lblSpegn, txtSpegn},
                                {lblDurata, txtDurata}}) {
        caption->setBuddy(box);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // This is the order on screen, Confirm, Cancel, Help; the indices stay those that the click
    // handler tests.
    for (int i : {1, 0, 2}) {
        cmd.add(i, new QPushButton(this));
        // Enter in a box must not confirm a half-typed exercise.
        cmd[i]->setAutoDefault(false);
        buttons->addWidget(cmd[i]);
    }
    cmd[2]->setText(QStringLiteral("Help"));

    auto* columns = new QGridLayout;
    columns->addWidget(Frame3, 0, 0, 2, 1);
    columns->addWidget(Frame2, 0, 1);
    columns->addWidget(Frame4, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, guarded([this] { chooseFile(); }));
    connect(Command2, &QPushButton::clicked, this, guarded([this] { chooseColor(lblbackcolor); }));
    connect(Command3, &QPushButton::clicked, this, guarded([this] { chooseColor(lblForecolor); }));
    // One connection serves the whole array, and the index tells the buttons apart. The last
    // branch takes whatever is neither 0 nor 1, which here is Help.
    connect(cmd.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 1) {
                    confirm();
                } else if (index == 0) {
                    reject();
                } else {
                    ShowBrisvueHelp();
                }
            }));
}

// Loaded before the dialog first shows, so that it is placed with the size of its captions and data.
void frmBrisvueExercise::setVisible(bool visible) {
    // Hiding also comes through here, and a dialog may be shown more than once; the flag limits
    // loading to the first show, so that typed values are not overwritten. It is set before the
    // work starts, so a failed load is not repeated at the next show.
    if (visible && !loaded_) {
        loaded_ = true;
        guard::run([this] {
            SetCaptions();
            // The font list must be filled before LoadData, which selects an entry in it by index.
            AddFonList();
            LoadData(ExIndex());
        });
    }
    QDialog::setVisible(visible);
}

void frmBrisvueExercise::SetCaptions() {
    setWindowTitle(GetLabel(121));
    Frame1->setTitle(GetLabel(142));
    Frame4->setTitle(GetLabel(133));
    lblFileName->setText(GetLabel(109));
    lblDesc->setText(GetLabel(108));
    lblBackground->setText(GetLabel(110));
    lblFontName->setText(GetLabel(111));
    lblFontDim->setText(GetLabel(112));
    lblFontColor->setText(GetLabel(113));
    lblRip->setText(GetLabel(114));
    lblNumDays->setText(GetLabel(107));
    lblAcc->setText(GetLabel(115));
    lblSpegn->setText(GetLabel(116));
    lblDurata->setText(GetLabel(117));
    cmd[0]->setText(GetLabel(147));
    cmd[1]->setText(GetLabel(120));
}

void frmBrisvueExercise::AddFonList() {
    cboFontList->addItem(QStringLiteral("Arial"));
    // The entry just added is the last one, so count() - 1 selects it.
    cboFontList->setCurrentIndex(cboFontList->count() - 1);
}

// Index 0 means both "first entry" and "not found". With the list holding just "Arial", "Arial" is
// found at 0 and "Verdana" falls back to 0, so the box always has a selection after loading.
int32_t frmBrisvueExercise::getFontIndex(const QString& fontName) const {
    for (int i = 0; i < cboFontList->count(); ++i) {
        if (cboFontList->itemText(i) == fontName) {
            return i;
        }
    }
    return 0;
}

QString frmBrisvueExercise::tagOf(const QLabel* swatch) {
    return swatch->property(kTag).toString();
}

void frmBrisvueExercise::LoadData(int32_t position) {
    // Positions count from 1, as the wizard numbers its rows. The pointer refers to the record in
    // the shared set, not to a copy.
    const std::shared_ptr<CEsercizio> e = WizardEsercizi->item(position);
    lblFile->setText(e->FileName());
    showColor(lblbackcolor, e->BackColor());
    // An index is set rather than a text, because the box is not editable and can show just what
    // its list contains.
    cboFontList->setCurrentIndex(getFontIndex(e->FontName()));
    txtDimFont->setText(QString::number(e->FontSize()));
    txtDesc->setText(e->Description());
    txtNumDays->setText(QString::number(e->NumDays()));
    // Going through showColor also fills the property, from which SaveData will later take the
    // colour.
    showColor(lblForecolor, e->FontColor());
    txtRip->setText(QString::number(e->Rip()));
    txtAcc->setText(QString::number(e->Acc()));
    txtSpegn->setText(QString::number(e->Spegn()));
    txtDurata->setText(QString::number(e->Durata()));
}

bool frmBrisvueExercise::CheckData() {
    // The file is shown in a label, which takes no typing, so this refusal moves no focus.
    if (lblFile->text().isEmpty()) {
        refuse(124);
        return false;
    }
    if (txtDesc->text().isEmpty()) {
        refuse(144);
        txtDesc->setFocus();
        return false;
    }
    if (cboFontList->currentIndex() < 0) {
        refuse(125);
        return false;
    }
    // The size has two separate refusals: a text such as "abc" gets message 126, while "2" is a
    // number but lies below the minimum of 3 and gets 127. The emptiness test must stay ahead of
    // the dereference.
    const std::optional<int32_t> size = wholeNumber(txtDimFont->text());
    if (!size) {
        refuse(126);
        txtDimFont->setFocus();
        return false;
    }
    if (*size < kMinimumFontSize) {
        refuse(127);
        txtDimFont->setFocus();
        return false;
    }
    // Each box is paired with its own message, and the order here decides which one is reported
    // first. These five are tested for being whole numbers alone, without a lower limit.
    const std::pair<QLineEdit*, int32_t> numbers[] = {
        {txtRip, 128}, {txtNumDays, 143}, {txtAcc, 129}, {txtSpegn, 130}, {txtDurata, 131}};
    for (const auto& [box, label] : numbers) {
        if (!wholeNumber(box->text())) {
            refuse(label);
            box->setFocus();
            return false;
        }
    }
    return true;
}

// Expects CheckData to have passed, since the number texts are converted here without another
// test. Writing starts at once on the shared record, so there is no way back to the old values
// from here.
void frmBrisvueExercise::SaveData(int32_t position) {
    const std::shared_ptr<CEsercizio> e = WizardEsercizi->item(position);
    e->setFileName(lblFile->text());
    // A swatch without a numeric property falls back to 0, black, for the background and to white
    // for the text, so that the pair stays readable.
    e->setBackColor(colorOf(lblbackcolor, 0));
    e->setFontName(cboFontList->currentText());
    e->setFontSize(vb::CLng(txtDimFont->text()));
    e->setFontColor(colorOf(lblForecolor, kWhite));
    e->setDescription(txtDesc->text());
    e->setRip(vb::CLng(txtRip->text()));
    e->setNumDays(vb::CLng(txtNumDays->text()));
    e->setAcc(vb::CLng(txtAcc->text()));
    e->setSpegn(vb::CLng(txtSpegn->text()));
    e->setDurata(vb::CLng(txtDurata->text()));
}

void frmBrisvueExercise::chooseFile() {
    // An empty result means the chooser was cancelled; the path shown before then stays. A chosen
    // path goes only into the label until the exercise is confirmed.
    if (const std::optional<QString> chosen =
            dialogService().openFileName(this, QString(), QString(), kTextFilter)) {
        lblFile->setText(*chosen);
    }
}

void frmBrisvueExercise::chooseColor(QLabel* swatch) {
    // The chooser opens on the swatch's present colour, or on 0 when the property holds no number.
    // Unlike colorOf, this leaves the property alone, so cancelling changes nothing.
    const int32_t current = vb::IsNumeric(tagOf(swatch)) ? vb::CLng(tagOf(swatch)) : 0;
    if (const std::optional<int32_t> chosen = dialogService().color(this, current)) {
        showColor(swatch, *chosen);
    }
}

// A failed check leaves the dialog open with the user's input intact. The record has to be written
// before accept, because accept leads to done and the form is unloaded there.
void frmBrisvueExercise::confirm() {
    if (!CheckData()) {
        return;
    }
    SaveData(ExIndex());
    accept();
}

// QDialog sends accept and reject through here, so this one override covers both ways out. The
// base call goes first: it hides the dialog and stores the result that exec returns, and only then
// is the form unloaded.
void frmBrisvueExercise::done(int result) {
    QDialog::done(result);
    FormRegistry::unload(this);
}
