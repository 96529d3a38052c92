/*
 * Lets the user edit the test options in a tabbed window and holds every edit in the controls
 * until Confirm. The constructor builds the pages, connects the signals and then loads gAppOptions
 * into the controls; exec() refuses to open if that load failed. Confirm checks the distance, then
 * SaveOptions opens and upgrades a newly chosen clinic file, writes options and path together, and
 * only then replaces gConn. Letter lists are reached through letterLists_, whose pointers follow
 * the order of kLetterSets. Closing the dialog goes through done(), which unloads the form.
 */
#include "settings/frmoptions.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <iterator>
#include <utility>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/updatelocaldatabase.h"
#include "platform/dialogservice.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

// The tab is the page title, the symbols become list rows once split at the semicolons, the face
// is the font that draws them, and the suffix ends the object names, as in lstLogMarLetterSloan.
struct LetterSet {
    int code;
    const char* tab;
    const char* symbols;
    const char* face;
    const char* suffix;
};

// In the order of the tabs; the code is the optotype number of the chart engine (6, the Albini E, has no
// list).
constexpr LetterSet kLetterSets[] = {
    {1, "Generico", "A;B;C;D;E;F;G;H;I;J;K;L;M;N;O;P;Q;R;S;T;U;V;W;X;Y;Z", "KELDAFONT", "Generic"},
    {2, "SLOAN", "H;K;N;O;R;S;V;Z;D;C", "KELDAFONT", "Sloan"},
    {3, "Sheridan", "H;O;T;U;V;X", "KELDAFONT", "Sheridan"},
    {4, "Number", "5;6;9;8;3;2;4;0;7", "KELDAFONT", "Number"},
    {5, "Landolt C", "A;B;C;D;E;F;G;H", "LANDOLT", "Landolt"},
    {7, "Kids", "A;B;C;D;E;F;G;H", "CARTE", "Kids"},
};
// Also the number of list pointers used in each LetterLists entry, so a new set needs another
// pointer for every test there.
constexpr int kSetCount = int(std::size(kLetterSets));
constexpr double kLetterPointSize = 20.25;
// Every symbol fills its em, so rows exactly as tall as the font would touch: a gap of blank pixels keeps
// them apart.
constexpr int kLetterRowSpacing = 3;

// "The chosen language will be used in every window from the next start of the program."
constexpr int kLabelLanguageAtNextStart = 2300;
// Takes two arguments, the path of the refused file and the command that checks it;
// openUpgradedClinic puts the original error text after it.
constexpr int kLabelDamagedFileNotTaken = 2494;
// Takes one argument, the path of the clinic file that stays in use.
constexpr int kLabelFileNotTaken = 2495;

// Colours are plain integers with red in the lowest byte and green in the next: 255 is 0x0000FF
// and 65280 is 0x00FF00. They pass through vb::toQColor before Qt can use them.
constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kRed = 255;
constexpr int32_t kGreen = 65280;

// Turns an optotype number into a position in kLetterSets and in LetterLists::lists. The two
// differ because 6 is skipped: code 7 gives 5, while code 6 gives -1, which callers must test
// before indexing.
int setIndex(int code) {
    for (int i = 0; i < kSetCount; ++i) {
        if (kLetterSets[i].code == code) {
            return i;
        }
    }
    return -1;
}

// Reads the semicolon-separated exclusions of one letter set. An unknown code yields an empty
// list, which means that nothing is excluded.
QString excludedOf(const CExcludeLetterLists& r, int code) {
    switch (code) {
        case 1:
            return r.ExludeLetterListGeneric();
        case 2:
            return r.ExludeLetterListSloan();
        case 3:
            return r.ExludeLetterListSheridan();
        case 4:
            return r.ExludeLetterListNumber();
        case 5:
            return r.ExludeLetterListLandolt();
        case 7:
            return r.ExludeLetterListKids();
        default:
            return {};
    }
}

// Counterpart of excludedOf and must handle the same codes. A set added to kLetterSets but not
// here would lose its ticks on Confirm without any message, since an unknown code is ignored.
void setExcluded(CExcludeLetterLists& r, int code, const QString& list) {
    switch (code) {
        case 1:
            r.setExludeLetterListGeneric(list);
            break;
        case 2:
            r.setExludeLetterListSloan(list);
            break;
        case 3:
            r.setExludeLetterListSheridan(list);
            break;
        case 4:
            r.setExludeLetterListNumber(list);
            break;
        case 5:
            r.setExludeLetterListLandolt(list);
            break;
        case 7:
            r.setExludeLetterListKids(list);
            break;
        default:
            break;
    }
}

// Hands the control back so that creating and naming it fit in one expression. The names are more
// than labels: the style sheet of Frame78 selects its target by object name.
template <typename T>
T* named(T* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption) {
    return named(new QGroupBox(caption, parent), name);
}

QLabel* label(QWidget* parent, const char* name, const QString& caption) {
    return named(new QLabel(caption, parent), name);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = named(new QPushButton(caption, parent), name);
    // Push buttons in a QDialog are auto-default otherwise, and Enter in the distance field could
    // then press one of them, for example the one that resets the colours.
    b->setAutoDefault(false);
    return b;
}

// A combo in a frame of its own, the frame's caption saying what the combo sets.
QGroupBox* comboFrame(QWidget* parent, const char* frameName, const QString& caption, QComboBox** combo,
                      const char* comboName) {
    // The combo is a child of the box and the box of the page, so Qt deletes them with the form.
    // The pointer written through the combo parameter is a plain reference without ownership.
    QGroupBox* box = frame(parent, frameName, caption);
    *combo = named(new QComboBox(box), comboName);
    (*combo)->setEditable(false);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(*combo);
    return box;
}

QFrame* colorBox(QWidget* parent, const char* name) {
    auto* box = named(new QFrame(parent), name);
    box->setFrameShape(QFrame::Box);
    // The box has no content that would give it a size, so the layout needs a fixed one.
    box->setFixedSize(48, 24);
    // Without this a plain child frame does not paint the Window colour of its palette, and the
    // chosen colour would stay invisible.
    box->setAutoFillBackground(true);
    return box;
}

// The palette is where an edited colour lives until Confirm: SaveOptions reads it back with
// backColor, so both functions must use the same palette role.
void setBackColor(QFrame* box, int32_t color) {
    QPalette p = box->palette();
    p.setColor(QPalette::Window, vb::toQColor(color));
    box->setPalette(p);
}

int32_t backColor(const QFrame* box) {
    return vb::fromQColor(box->palette().color(QPalette::Window));
}

// Appends rows whose item data is the value that gets stored; the text is for display.
void addRows(QComboBox* combo, std::initializer_list<std::pair<QString, int32_t>> rows, bool selectFirst) {
    for (const auto& [text, value] : rows) {
        combo->addItem(text, value);
    }
    // The index is set in both cases because a combo selects its first row by itself as soon as an
    // empty one receives a row.
    combo->setCurrentIndex(selectFirst ? 0 : -1);
}

// The row whose item data is the stored value (0 too), else the first row: a shown combo always has a
// selection, so what Confirm stores is what the person sees.
void selectStored(QComboBox* combo, int32_t value) {
    // With rows holding 5, 3 and 1, a stored 3 selects row 1. A stored 4 matches nothing and falls
    // back to row 0, so the next Confirm stores 5.
    int chosen = combo->count() > 0 ? 0 : -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == value) {
            chosen = i;
        }
    }
    combo->setCurrentIndex(chosen);
}

// The item data of the selected row; without rows the stored value stays.
int32_t selectedValue(const QComboBox* combo, int32_t stored) {
    return combo->currentIndex() < 0 ? stored : combo->currentData().toInt();
}

// Every tab in sight: tabs behind scroll arrows are tabs nobody finds.
QTabWidget* allTabsShown(QTabWidget* tabs) {
    tabs->tabBar()->setUsesScrollButtons(false);
    tabs->tabBar()->setExpanding(false);
    return tabs;
}

// Font for the distance field. SetFonts does not touch line edits, and setting bold explicitly
// keeps the bold font of the surrounding group box from being inherited.
QFont keptFont() {
    QFont f(QStringLiteral("Arial"), 9);
    f.setBold(false);
    f.setItalic(false);
    return f;
}

}  // namespace

frmOptions::frmOptions() {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Opzioni"));
    setModal(true);
    closeButtonOnly(this);

    // Binds each test number to the addresses of its six list members, in the order of
    // kLetterSets. The members are still unset here; letterSetTabs fills them through these
    // addresses, so this table must exist before the pages are built. Test 2 has no entry and no
    // letter lists. The numbers must agree with the cases of recordOf.
    letterLists_ = {{
        {1,
         {&lstLogMarLetterGeneric, &lstLogMarLetterSloan, &lstLogMarLetterSheridan, &lstLogMarLetterNumber,
          &lstLogMarLetterLandolt, &lstLogMarLetterKids}},
        {3,
         {&lstFlagLetterGeneric, &lstFlagLetterSloan, &lstFlagLetterSheridan, &lstFlagLetterNumber,
          &lstFlagLetterLandolt, &lstFlagLetterKids}},
        {4,
         {&lstDualColorLetterGeneric, &lstDualColorLetterSloan, &lstDualColorLetterSheridan,
          &lstDualColorLetterNumber, &lstDualColorLetterLandolt, &lstDualColorLetterKids}},
        {5,
         {&lstPelliRobsonLetterGeneric, &lstPelliRobsonLetterSloan, &lstPelliRobsonLetterSheridan,
          &lstPelliRobsonLetterNumber, &lstPelliRobsonLetterLandolt, &lstPelliRobsonLetterKids}},
        {6,
         {&lstMarsLetterGeneric, &lstMarsLetterSloan, &lstMarsLetterSheridan, &lstMarsLetterNumber,
          &lstMarsLetterLandolt, &lstMarsLetterKids}},
    }};

    SSTab1 = allTabsShown(named(new QTabWidget(this), "SSTab1"));
    buildGeneralPage();
    buildLogMarPage();
    buildEtdrsPage();
    buildFlagPage();
    buildDualColorPage();
    buildPelliRobsonPage();
    buildMarsPage();
    buildBinocularPage();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto& [index, caption] : {std::pair{0, "Annulla"}, std::pair{1, "Conferma"}}) {
        QPushButton* b = cmdAzione.add(index, new QPushButton(QString::fromLatin1(caption), this));
        b->setAutoDefault(false);
    }
    // Confirm comes first on screen although its index is 1. What a click does follows the index
    // given to action(), so the buttons can be moved without changing their meaning.
    buttons->addWidget(cmdAzione[1]);
    buttons->addWidget(cmdAzione[0]);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1);
    layout->addLayout(buttons);

    for (QFrame* box :
         {picTextColor, picPosterColor, picDualColorLefSidePosterColor, picDualColorRightSidePosterColor,
          picBinocularTopSidePosterColor, picBinocularBottomSidePosterColor}) {
        // A QFrame has no clicked signal, so eventFilter watches the mouse events of these six
        // boxes.
        box->installEventFilter(this);
    }
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int i) { action(i); }));
    // The three reset buttons change the boxes alone; the default colours reach the options on
    // Confirm like any other edit.
    connect(cmdColorDefault, &QPushButton::clicked, this, guarded([this] {
                setBackColor(picTextColor, kBlack);
                setBackColor(picPosterColor, kWhite);
            }));
    connect(Command1, &QPushButton::clicked, this, guarded([this] {
                setBackColor(picDualColorLefSidePosterColor, kGreen);
                setBackColor(picDualColorRightSidePosterColor, kRed);
            }));
    // The order is the reverse of the two-colour page: here red belongs to the first box and green
    // to the second.
    connect(Command2, &QPushButton::clicked, this, guarded([this] {
                setBackColor(picBinocularTopSidePosterColor, kRed);
                setBackColor(picBinocularBottomSidePosterColor, kGreen);
            }));
    connect(cmdSelPath, &QPushButton::clicked, this, guarded([this] { chooseDataFile(); }));
    // Previews the captions of this window in the selected language; the language itself is stored
    // on Confirm. An index of -1 means no selection and has no language id to pass on.
    connect(cboLanguages, &QComboBox::currentIndexChanged, this, guarded([this] {
                if (cboLanguages->currentIndex() >= 0) {
                    setCaptions(cboLanguages->currentData().toInt());
                }
            }));

    // Runs after all controls exist and are connected. The result is kept so that exec() can
    // refuse a window whose loading failed part way.
    loaded_ = guard::run([this] { load(); });
}

void frmOptions::buildGeneralPage() {
    auto* page = new QWidget(SSTab1);
    SSTab1->addTab(page, QStringLiteral("Generale"));

    Frame91 = frame(page, "Frame91", QStringLiteral("Lingua"));
    lblLanguages = label(Frame91, "lblLanguages", QStringLiteral("Selezione Lingua"));
    cboLanguages = named(new QComboBox(Frame91), "cboLanguages");
    lblLanguages->setBuddy(cboLanguages);
    auto* language = new QHBoxLayout(Frame91);
    language->addWidget(lblLanguages);
    // The stretch gives the combo the spare width, leaving its label at its natural size.
    language->addWidget(cboLanguages, 1);

    Frame8 = frame(page, "Frame8", QStringLiteral("Colori"));
    // The inner frame groups the two boxes without a border or caption of its own: it would only repeat
    // "Colori" inside "Colori".
    Frame78 = frame(Frame8, "Frame78", QString());
    Frame78->setFlat(true);
    Frame78->setStyleSheet(QStringLiteral("QGroupBox#Frame78 { border: none; margin: 0; padding: 0; }"));
    Label1 = label(Frame78, "Label1", QStringLiteral("Testo"));
    picTextColor = colorBox(Frame78, "picTextColor");
    Label2 = label(Frame78, "Label2", QStringLiteral("Sfondo"));
    picPosterColor = colorBox(Frame78, "picPosterColor");
    auto* boxes = new QGridLayout(Frame78);
    boxes->addWidget(Label1, 0, 0);
    boxes->addWidget(picTextColor, 0, 1);
    boxes->addWidget(Label2, 1, 0);
    boxes->addWidget(picPosterColor, 1, 1);
    cmdColorDefault = button(Frame8, "cmdColorDefault", QStringLiteral("Ripristina"));
    auto* colours = new QHBoxLayout(Frame8);
    colours->addWidget(Frame78);
    colours->addWidget(cmdColorDefault, 0, Qt::AlignBottom);

    Frame7 = frame(page, "Frame7", QStringLiteral("Distanza di esecuzione"));
    txtTestViewingDistance = named(new QLineEdit(Frame7), "txtTestViewingDistance");
    txtTestViewingDistance->setFont(keptFont());
    Label3 = label(Frame7, "Label3", QStringLiteral("(metri)"));
    auto* distance = new QHBoxLayout(Frame7);
    distance->addWidget(txtTestViewingDistance);
    distance->addWidget(Label3);
    distance->addStretch();

    Frame92 = frame(page, "Frame92", QStringLiteral("Percorso dati"));
    // A label instead of an edit field, so the user can change the path only through
    // chooseDataFile, which checks the file name. SaveOptions relies on that name when it cuts the
    // folder out of the path.
    lblDataPath = label(Frame92, "lblDataPath", QString());
    lblDataPath->setFrameShape(QFrame::Panel);
    lblDataPath->setFrameShadow(QFrame::Sunken);
    lblDataPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdSelPath = button(Frame92, "cmdSelPath", QStringLiteral("..."));
    auto* path = new QHBoxLayout(Frame92);
    path->addWidget(lblDataPath, 1);
    path->addWidget(cmdSelPath);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Frame91);
    layout->addWidget(Frame8);
    layout->addWidget(Frame7);
    layout->addWidget(Frame92);
    layout->addStretch();
}

// Builds one tab per letter set for one test and stores each new list in the form through the
// addresses in lists. The tab widget starts without a parent; the page's layout adopts it when the
// caller adds it.
QTabWidget* frmOptions::letterSetTabs(const char* name, const char* namedFrame, const char* test,
                                      const LetterLists& lists, QGroupBox** firstFrame) {
    auto* tabs = allTabsShown(named(new QTabWidget, name));
    for (int i = 0; i < kSetCount; ++i) {
        const LetterSet& set = kLetterSets[i];
        auto* page = new QWidget(tabs);
        tabs->addTab(page, QString::fromLatin1(set.tab));
        // The first frame takes the name passed in, the others are composed: test Flag and suffix
        // Kids give fraFlagLetterKids. The byte array is a local variable because named() reads
        // the characters through a raw pointer.
        const QByteArray frameName =
            i == 0 ? QByteArray(namedFrame) : QByteArray("fra") + test + "Letter" + set.suffix;
        QGroupBox* box = frame(page, frameName.constData(), QStringLiteral("Selezione Lettere"));
        // The first frame alone is returned, as the form has a member for it; the remaining frames
        // are reachable through their parents or by name.
        if (i == 0) {
            *firstFrame = box;
        }
        const QByteArray listName = QByteArray("lst") + test + "Letter" + set.suffix;
        QListWidget* list = named(new QListWidget(box), listName.constData());
        list->setSpacing(kLetterRowSpacing);
        *lists.lists[i] = list;
        auto* inner = new QVBoxLayout(box);
        inner->addWidget(list);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(box);
    }
    return tabs;
}

void frmOptions::buildLogMarPage() {
    auto* page = new QWidget(SSTab1);
    SSTab1->addTab(page, QStringLiteral("Ottotipo"));
    // A layout without a parent of its own; adding it to the page's layout below hands over
    // ownership.
    auto* combos = new QVBoxLayout;
    combos->addWidget(Frame1 = comboFrame(page, "Frame1", QStringLiteral("Scala Sinistra"),
                                          &cboLogMarLeftScale, "cboLogMarLeftScale"));
    combos->addWidget(Frame2 = comboFrame(page, "Frame2", QStringLiteral("Scala Destra"),
                                          &cboLogMarRightScale, "cboLogMarRightScale"));
    combos->addWidget(Frame9 = comboFrame(page, "Frame9", QStringLiteral("N° Max lettere per riga"),
                                          &cboLogMarNumMaxLetter, "cboLogMarNumMaxLetter"));
    combos->addWidget(Frame11 = comboFrame(page, "Frame11", QStringLiteral("N° Righe"), &cboLogMarNumRows,
                                           "cboLogMarNumRows"));
    combos->addStretch();
    // The index is a position in letterLists_, not a test number: position 0 belongs to test 1. A
    // wrong position would overwrite the list pointers of another test.
    SSTab2 = letterSetTabs("SSTab2", "Frame3", "LogMar", letterLists_[0], &Frame3);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(combos);
    layout->addWidget(SSTab2, 1);
}

// This test has two settings and no letter choice, which is why it has no entry in letterLists_
// and no case in recordOf.
void frmOptions::buildEtdrsPage() {
    auto* page = new QWidget(SSTab1);
    SSTab1->addTab(page, QStringLiteral("ETDRS"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Frame29 = comboFrame(page, "Frame29", QStringLiteral("Scala Destra"),
                                           &cboETDRSRightScale, "cboETDRSRightScale"));
    layout->addWidget(Frame10 = comboFrame(page, "Frame10", QStringLiteral("N° Max lettere per riga"),
                                           &cboETDRSNumMaxLetter, "cboETDRSNumMaxLetter"));
    layout->addStretch();
}

void frmOptions::buildFlagPage() {
    auto* page = new QWidget(SSTab1);
    SSTab1->addTab(page, QStringLiteral("Bandiera"));
    auto* combos = new QVBoxLayout;
    combos->addWidget(Frame23 = comboFrame(page, "Frame23", QStringLiteral("Scala Sinistra"),
                                           &cboFlagLeftScale, "cboFlagLeftScale"));
    combos->addWidget(Frame22 = comboFrame(page, "Frame22", QStringLiteral("Scala Destra"),
                                           &cboFlagRightScale, "cboFlagRightScale"));
    combos->addWidget(Frame15 = comboFrame(page, "Frame15", QStringLiteral("N° Max lettere per riga"),
                                           &cboFlagNumMaxLetter, "cboFlagNumMaxLetter"));
    combos->addWidget(
        Frame14 = comboFrame(page, "Frame14", QStringLiteral("N° Righe"), &cboFlagNumRows, "cboFlagNumRows"));
    combos->addStretch();
    // Position 1 in letterLists_ is test 3, because test 2 is not in the table.
    SSTab3 = letterSetTabs("SSTab3", "Frame21", "Flag", letterLists_[1], &Frame21);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(combos);
    layout->addWidget(SSTab3, 1);
}

// Offers no limit on letters per row, so this form neither loads nor stores that value for the
// two-colour test.
void frmOptions::buildDualColorPage() {
    auto* page = new QWidget(SSTab1);
    SSTab1->addTab(page, QStringLiteral("Bicromatico"));
    auto* combos = new QVBoxLayout;
    combos->addWidget(Frame30 = comboFrame(page, "Frame30", QStringLiteral("Scala Sinistra"),
                                           &cboDualColorLeftScale, "cboDualColorLeftScale"));
    combos->addWidget(Frame31 = comboFrame(page, "Frame31", QStringLiteral("Scala Destra"),
                                           &cboDualColorRightScale, "cboDualColorRightScale"));
    combos->addWidget(Frame32 = comboFrame(page, "Frame32", QStringLiteral("N° Righe"), &cboDualColorNumRows,
                                           "cboDualColorNumRows"));
    Frame48 = frame(page, "Frame48", QStringLiteral("Colori"));
    Label4 = label(Frame48, "Label4", QStringLiteral("Verde"));
    picDualColorLefSidePosterColor = colorBox(Frame48, "picDualColorLefSidePosterColor");
    Label5 = label(Frame48, "Label5", QStringLiteral("Rosso"));
    picDualColorRightSidePosterColor = colorBox(Frame48, "picDualColorRightSidePosterColor");
    Command1 = button(Frame48, "Command1", QStringLiteral("Ripristina"));
    auto* colours = new QGridLayout(Frame48);
    colours->addWidget(Label4, 0, 0);
    colours->addWidget(picDualColorLefSidePosterColor, 0, 1);
    colours->addWidget(Label5, 1, 0);
    colours->addWidget(picDualColorRightSidePosterColor, 1, 1);
    // The button spans both columns under the labels and colour boxes.
    colours->addWidget(Command1, 2, 0, 1, 2);
    combos->addWidget(Frame48);
    combos->addStretch();
    SSTab4 = letterSetTabs("SSTab4", "Frame38", "DualColor", letterLists_[2], &Frame38);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(combos);
    layout->addWidget(SSTab4, 1);
}

// Has no scale combos; the two row settings and the letter tabs are what this page contributes to
// SaveOptions.
void frmOptions::buildPelliRobsonPage() {
    auto* page = new QWidget(SSTab1);
    SSTab1->addTab(page, QStringLiteral("Pelli-Robson"));
    auto* combos = new QVBoxLayout;
    combos->addWidget(Frame50 = comboFrame(page, "Frame50", QStringLiteral("N° Max lettere per riga"),
                                           &cboPelliRobsonNumMaxLetter, "cboPelliRobsonNumMaxLetter"));
    combos->addWidget(Frame49 = comboFrame(page, "Frame49", QStringLiteral("N° Righe"),
                                           &cboPelliRobsonNumRows, "cboPelliRobsonNumRows"));
    combos->addStretch();
    SSTab5 = letterSetTabs("SSTab5", "Frame56", "PelliRobson", letterLists_[3], &Frame56);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(combos);
    layout->addWidget(SSTab5, 1);
}

// Same structure as the Pelli-Robson page, with its lists at position 4 of letterLists_, which is
// test 6.
void frmOptions::buildMarsPage() {
    auto* page = new QWidget(SSTab1);
    SSTab1->addTab(page, QStringLiteral("Test Mars"));
    auto* combos = new QVBoxLayout;
    combos->addWidget(Frame67 = comboFrame(page, "Frame67", QStringLiteral("N° Max lettere per riga"),
                                           &cboMarsNumMaxLetter, "cboMarsNumMaxLetter"));
    combos->addWidget(
        Frame68 = comboFrame(page, "Frame68", QStringLiteral("N° Righe"), &cboMarsNumRows, "cboMarsNumRows"));
    combos->addStretch();
    SSTab6 = letterSetTabs("SSTab6", "Frame86", "Mars", letterLists_[4], &Frame86);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(combos);
    layout->addWidget(SSTab6, 1);
}

// Two colours make up the whole page. They open the colour picker on a single click, unlike the
// text and background boxes of the general page.
void frmOptions::buildBinocularPage() {
    auto* page = new QWidget(SSTab1);
    SSTab1->addTab(page, QStringLiteral("Binoculare"));
    Frame90 = frame(page, "Frame90", QStringLiteral("Colori"));
    Label6 = label(Frame90, "Label6", QStringLiteral("Rosso"));
    picBinocularTopSidePosterColor = colorBox(Frame90, "picBinocularTopSidePosterColor");
    Label7 = label(Frame90, "Label7", QStringLiteral("Verde"));
    picBinocularBottomSidePosterColor = colorBox(Frame90, "picBinocularBottomSidePosterColor");
    Command2 = button(Frame90, "Command2", QStringLiteral("Ripristina"));
    auto* colours = new QGridLayout(Frame90);
    colours->addWidget(Label6, 0, 0);
    colours->addWidget(picBinocularTopSidePosterColor, 0, 1);
    colours->addWidget(Label7, 1, 0);
    colours->addWidget(picBinocularBottomSidePosterColor, 1, 1);
    colours->addWidget(Command2, 2, 0, 1, 2);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Frame90);
    layout->addStretch();
}

// The order matters. The combos need rows before stored values can be selected in them, and
// LoadOptionsToForm refreshes gAppOptions before the letter lists and the language read it. The
// file in use is remembered last so that SaveOptions can tell whether another one was chosen.
void frmOptions::load() {
    FillNumMaxLetterCombos();
    FillNumRowsCombos();
    FillScaleCombos();
    LoadOptionsToForm();
    FillLetterLists();
    LoadLanguages();
    mDbFileAtLoad = gDbFile;
    lblDataPath->setText(gDbFile);
}

// "Auto" is an ordinary number that differs by test: 5, 40 or 6.
void frmOptions::FillNumMaxLetterCombos() {
    const QString automatic = QStringLiteral("Auto");
    addRows(cboLogMarNumMaxLetter, {{automatic, 5}, {QStringLiteral("3"), 3}, {QStringLiteral("1"), 1}},
            true);
    addRows(cboETDRSNumMaxLetter, {{automatic, 5}, {QStringLiteral("1"), 1}}, true);
    // With a single row, selectStored ends up on it whatever was stored, so a Confirm writes 40
    // for this test.
    addRows(cboFlagNumMaxLetter, {{automatic, 40}}, false);
    addRows(cboPelliRobsonNumMaxLetter, {{automatic, 6}, {QStringLiteral("3"), 3}}, true);
    addRows(cboMarsNumMaxLetter, {{automatic, 6}, {QStringLiteral("3"), 3}}, true);
}

// Here "Auto" is stored as 0, a real value and not a missing one.
void frmOptions::FillNumRowsCombos() {
    for (QComboBox* c :
         {cboLogMarNumRows, cboFlagNumRows, cboDualColorNumRows, cboPelliRobsonNumRows, cboMarsNumRows}) {
        addRows(c, {{QStringLiteral("Auto"), 0}, {QStringLiteral("1"), 1}}, true);
    }
}

// The item data 0 to 3 identifies the scale in the options. The right-hand combos get a fifth row
// with value 4 for no scale; the left-hand ones do not offer it.
void frmOptions::FillScaleCombos() {
    const std::initializer_list<std::pair<QString, int32_t>> scales = {
        {QStringLiteral("Snellen Meter"), 0},
        {QStringLiteral("Snellen Feet"), 1},
        {QStringLiteral("Snellen Decimali"), 2},
        {QStringLiteral("LogMar"), 3}};
    for (QComboBox* c : {cboLogMarLeftScale, cboFlagLeftScale, cboDualColorLeftScale}) {
        addRows(c, scales, false);
    }
    const QString none = GetLabel(72);
    for (QComboBox* c :
         {cboLogMarRightScale, cboETDRSRightScale, cboFlagRightScale, cboDualColorRightScale}) {
        addRows(c, scales, false);
        c->addItem(none, 4);
        c->setCurrentIndex(-1);
    }
}

void frmOptions::LoadOptionsToForm() {
    CAppOptions& o = *gAppOptions;
    // Reloads the options first, so the window starts from the stored settings and not from values
    // held in memory. If this throws, load() ends early and loaded_ stays false.
    o.LoadOptions();
    txtTestViewingDistance->setText(vb::CStr(o.TestDistanceMeter()));
    setBackColor(picPosterColor, o.PosterColor());
    setBackColor(picTextColor, o.TextColor());

    // From here on a stored value without a matching row shows the first one: an unknown scale
    // appears as "Snellen Meter" and is saved as 0 on Confirm.
    selectStored(cboLogMarRightScale, o.LogMar().RightScale());
    selectStored(cboLogMarLeftScale, o.LogMar().LeftScale());
    selectStored(cboLogMarNumMaxLetter, o.LogMar().MaxLettersForRow());
    selectStored(cboLogMarNumRows, o.LogMar().NumRows());
    selectStored(cboETDRSNumMaxLetter, o.Etdrs().MaxLettersForRow());
    selectStored(cboETDRSRightScale, o.Etdrs().RightScale());
    selectStored(cboFlagRightScale, o.Flag().RightScale());
    selectStored(cboFlagLeftScale, o.Flag().LeftScale());
    selectStored(cboFlagNumMaxLetter, o.Flag().MaxLettersForRow());
    selectStored(cboFlagNumRows, o.Flag().NumRows());
    selectStored(cboDualColorRightScale, o.DualColor().RightScale());
    selectStored(cboDualColorLeftScale, o.DualColor().LeftScale());
    selectStored(cboDualColorNumRows, o.DualColor().NumRows());
    setBackColor(picDualColorLefSidePosterColor, o.DualColor().LeftSidePosterColor());
    setBackColor(picDualColorRightSidePosterColor, o.DualColor().RightSidePosterColor());
    selectStored(cboPelliRobsonNumMaxLetter, o.PelliRobson().MaxLettersForRow());
    selectStored(cboPelliRobsonNumRows, o.PelliRobson().NumRows());
    selectStored(cboMarsNumMaxLetter, o.Mars().MaxLettersForRow());
    selectStored(cboMarsNumRows, o.Mars().NumRows());
    setBackColor(picBinocularTopSidePosterColor, o.Binocular().TopSidePosterColor());
    setBackColor(picBinocularBottomSidePosterColor, o.Binocular().BottomSidePosterColor());
}

// Walks set by set and symbol by symbol, adding each symbol to that set's list in all five tests,
// so the rows keep the order of the symbol string.
void frmOptions::FillLetterLists() {
    for (const LetterSet& set : kLetterSets) {
        QFont font{QString::fromLatin1(set.face)};
        // The fractional setter is needed because setPointSize takes whole points and would lose
        // the quarter.
        font.setPointSizeF(kLetterPointSize);
        // Set in full, so the bold caption of the frame around the list does not reach the symbols.
        font.setBold(false);
        font.setItalic(false);
        for (const QString& symbol : QString::fromLatin1(set.symbols).split(QLatin1Char(';'))) {
            for (const LetterLists& test : letterLists_) {
                QListWidget* list = *test.lists[setIndex(set.code)];
                list->setFont(font);
                // Constructing the item with the list as parent appends it and gives the list
                // ownership.
                auto* row = new QListWidgetItem(symbol, list);
                row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                // The options hold what is left out while the ticks show what is used, so the
                // meaning is inverted here. A stored "K;N" for the Sloan set unticks those two and
                // ticks the other eight. recordOf cannot return null here, as it has a case for
                // each test in letterLists_.
                const bool excluded = IsInList(excludedOf(*recordOf(test.test), set.code), symbol);
                row->setCheckState(excluded ? Qt::Unchecked : Qt::Checked);
            }
        }
    }
}

void frmOptions::LoadLanguages() {
    gLanguage->LoadCombo(cboLanguages, gAppOptions->LanguageId());
    // Called directly as well, because the combo's change signal is no guarantee: selecting a row
    // that is already current emits nothing.
    setCaptions(gAppOptions->LanguageId());
}

void frmOptions::setCaptions(int32_t languageId) {
    gLanguage->SetLabels(this, languageId);
    // SetLabels works on the whole form, so the caption of this borderless frame is emptied again
    // after each language change.
    Frame78->setTitle(QString());
}

// Compares whole elements and respects case: "K" is found in "H;K" but not in "HK;N".
bool frmOptions::IsInList(const QString& list, const QString& item) {
    // Splitting an empty string yields one empty element, which would match an empty item; the
    // early return avoids that.
    if (list.isEmpty()) {
        return false;
    }
    for (const QString& element : list.split(QLatin1Char(';'))) {
        if (element == item) {
            return true;
        }
    }
    return false;
}

// Inverse of the ticking in FillLetterLists: collects the unticked symbols in row order. With
// every symbol ticked the result is empty, which is read back as no exclusions.
QString frmOptions::BuildExcludedList(const QListWidget* list) {
    QStringList excluded;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() != Qt::Checked) {
            excluded << list->item(i)->text();
        }
    }
    return excluded.join(QLatin1Char(';'));
}

// An unknown test or letter set gives an empty string, the same result as a list with nothing
// unticked, so a caller cannot tell the two apart.
QString frmOptions::GetExcludedLetters(int test, int set) const {
    const LetterLists* lists = listsOf(test);
    const int index = setIndex(set);
    return lists && index >= 0 ? BuildExcludedList(*lists->lists[index]) : QString();
}

// The returned pointer refers into letterLists_ and is valid as long as the form exists. Tests
// without letter lists, such as 2, give null.
const frmOptions::LetterLists* frmOptions::listsOf(int test) const {
    for (const LetterLists& l : letterLists_) {
        if (l.test == test) {
            return &l;
        }
    }
    return nullptr;
}

// Returns the test's option record as its shared base, so the exclusion helpers work for all five
// tests. The record belongs to gAppOptions and is writable although this method is const. Other
// test numbers give null, which must not be dereferenced.
CExcludeLetterLists* frmOptions::recordOf(int test) const {
    CAppOptions& o = *gAppOptions;
    switch (test) {
        case 1:
            return &o.LogMar();
        case 3:
            return &o.Flag();
        case 4:
            return &o.DualColor();
        case 5:
            return &o.PelliRobson();
        case 6:
            return &o.Mars();
        default:
            return nullptr;
    }
}

void frmOptions::action(int index) {
    if (index == 1) {
        confirm();
    } else if (index == 0) {
        // QDialog::reject() ends in done(), so cancelling unloads the form as confirming does.
        reject();
    }
}

void frmOptions::confirm() {
    const QString distance = txtTestViewingDistance->text();
    // A distance of zero or less would make every chart size meaningless: refused like a non-number.
    const std::optional<double> metres = vb::parseDecimal(distance);
    // Text such as "abc", "0" or "-3" is refused before anything is saved, and the window stays
    // open for a correction.
    if (!metres || *metres <= 0) {
        MsgBox(GetLabel(59) + QLatin1Char(' ') + GetLabel(169), vbmsg::vbOKOnly | vbmsg::vbCritical,
               GetLabel(12));
        return;
    }
    // Read before SaveOptions, which overwrites it; comparing afterwards would find no difference.
    const int32_t language = gAppOptions->LanguageId();
    SaveOptions();
    // The windows already open keep the captions they were given: the main window and its menus change
    // at the next start only, which the user would not guess.
    if (gAppOptions->LanguageId() != language) {
        MsgBox(GetLabel(kLabelLanguageAtNextStart), vbmsg::vbOKOnly | vbmsg::vbInformation, GetLabel(12));
    }
    // Reached only if SaveOptions did not throw. After a failed save the dialog stays open with
    // the edits still in the controls.
    accept();
}

// Opens the file under a new connection name, upgrades it and returns the open connection. On
// success and on failure alike gConn ends up as it was; making the switch is left to SaveOptions.
// A failure also removes the connection made here and passes the exception on.
QSqlDatabase frmOptions::openUpgradedClinic(const QString& file) {
    // Counts attempts, failed ones included, so names run clinic:1, clinic:2 and so on. Qt
    // replaces a connection when its name is registered again, which would pull the open one away
    // from its users.
    static int opened = 0;
    const QString name = QStringLiteral("clinic:%1").arg(++opened);
    QSqlDatabase candidate;
    QSqlDatabase inUse = gConn;
    try {
        // The start's checks, so that a file the start would refuse is neither upgraded nor named in the
        // settings.
        try {
            candidate = db::openClinic(name, file, db::ClinicCheck::EveryPage);
        } catch (const VbError& e) {
            // Only an unrecognised format gets the extra explanation with the check command. Other
            // errors pass through unchanged, and the error number is kept in both cases.
            if (e.number() != db::kUnrecognizedFormat) {
                throw;
            }
            const QString shown = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
            throw VbError(e.number(),
                          GetLabel(kLabelDamagedFileNotTaken).arg(shown, db::checkCommand(shown)) +
                              QStringLiteral("\n\n") + e.description());
        }
        // The upgrade works on the program's clinic connection: lend it the new one meanwhile.
        gConn = candidate;
        UpgradeDatabase();
        // The new connection goes back to being a candidate: the caller still has to save the
        // settings before the program may use it.
        gConn = inUse;
    } catch (...) {
        // Restored before the cleanup, so that gConn does not refer to the connection about to be
        // released.
        gConn = inUse;
        // This handle is dropped first, because Qt expects no remaining copies when a connection
        // is removed.
        candidate = QSqlDatabase();
        // The failure may have come before or after the name was registered, so its existence is
        // checked. The second argument below fetches the handle without trying to open the file
        // again.
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase left = QSqlDatabase::database(name, false);
            db::release(left);
        }
        throw;
    }
    return candidate;
}

// Works in three stages: open and upgrade a newly chosen file, write options and path, then
// replace the connection in use. The order means that a failure in the first two stages leaves
// gConn and gDbFile pointing to the previous file.
void frmOptions::SaveOptions() {
    const QString chosenFile = lblDataPath->text();
    // A plain text comparison with the path shown at load time. If it matches, the connection
    // stays untouched and next remains an invalid handle.
    const bool switching = chosenFile != mDbFileAtLoad;
    // The new file must open and upgrade before anything is stored, so a file that fails leaves the
    // settings and the clinic file in use as they were.
    QSqlDatabase next;
    if (switching) {
        try {
            next = openUpgradedClinic(chosenFile);
        } catch (const VbError& e) {
            // Shows the file still in use again, so another Confirm stores the remaining options
            // without trying the refused file a second time.
            lblDataPath->setText(mDbFileAtLoad);
            throw VbError(e.number(),
                          e.description() + QStringLiteral("\n\n") +
                              GetLabel(kLabelFileNotTaken).arg(QDir::toNativeSeparators(mDbFileAtLoad)));
        } catch (...) {
            // Exceptions of other types also restore the label but travel on unchanged, as there
            // is no VbError text to extend.
            lblDataPath->setText(mDbFileAtLoad);
            throw;
        }
    }
    try {
        CAppOptions& o = *gAppOptions;
        // confirm() has already parsed this same text and refused anything not above zero, so the
        // optional holds a value here. Calling this method without that check could throw.
        o.setTestDistanceMeter(vb::parseDecimal(txtTestViewingDistance->text()).value());
        o.setPosterColor(backColor(picPosterColor));
        o.setTextColor(backColor(picTextColor));
        o.setLanguageId(selectedValue(cboLanguages, o.LanguageId()));

        // Copies the six letter lists of one test into its record. It dereferences recordOf
        // without a test for null, so it may be called only with 1, 3, 4, 5 or 6.
        const auto lists = [this](int test) {
            CExcludeLetterLists& record = *recordOf(test);
            for (const LetterSet& set : kLetterSets) {
                setExcluded(record, set.code, GetExcludedLetters(test, set.code));
            }
        };
        lists(1);
        // Each combo passes the current option as its fallback, so a combo without a selection
        // writes back the value that was already there.
        o.LogMar().setRightScale(selectedValue(cboLogMarRightScale, o.LogMar().RightScale()));
        o.LogMar().setLeftScale(selectedValue(cboLogMarLeftScale, o.LogMar().LeftScale()));
        o.LogMar().setMaxLettersForRow(selectedValue(cboLogMarNumMaxLetter, o.LogMar().MaxLettersForRow()));
        o.LogMar().setNumRows(selectedValue(cboLogMarNumRows, o.LogMar().NumRows()));

        // No call to lists() for this test, as it has neither letter tabs nor an exclusion record.
        o.Etdrs().setMaxLettersForRow(selectedValue(cboETDRSNumMaxLetter, o.Etdrs().MaxLettersForRow()));
        o.Etdrs().setRightScale(selectedValue(cboETDRSRightScale, o.Etdrs().RightScale()));

        lists(3);
        o.Flag().setRightScale(selectedValue(cboFlagRightScale, o.Flag().RightScale()));
        o.Flag().setLeftScale(selectedValue(cboFlagLeftScale, o.Flag().LeftScale()));
        o.Flag().setMaxLettersForRow(selectedValue(cboFlagNumMaxLetter, o.Flag().MaxLettersForRow()));
        o.Flag().setNumRows(selectedValue(cboFlagNumRows, o.Flag().NumRows()));

        lists(4);
        o.DualColor().setRightScale(selectedValue(cboDualColorRightScale, o.DualColor().RightScale()));
        o.DualColor().setLeftScale(selectedValue(cboDualColorLeftScale, o.DualColor().LeftScale()));
        o.DualColor().setNumRows(selectedValue(cboDualColorNumRows, o.DualColor().NumRows()));
        // The colours come from the palettes of the boxes, which hold the loaded colour until the
        // user picks or resets one.
        o.DualColor().setLeftSidePosterColor(backColor(picDualColorLefSidePosterColor));
        o.DualColor().setRightSidePosterColor(backColor(picDualColorRightSidePosterColor));

        lists(5);
        o.PelliRobson().setMaxLettersForRow(
            selectedValue(cboPelliRobsonNumMaxLetter, o.PelliRobson().MaxLettersForRow()));
        o.PelliRobson().setNumRows(selectedValue(cboPelliRobsonNumRows, o.PelliRobson().NumRows()));

        lists(6);
        o.Mars().setMaxLettersForRow(selectedValue(cboMarsNumMaxLetter, o.Mars().MaxLettersForRow()));
        o.Mars().setNumRows(selectedValue(cboMarsNumRows, o.Mars().NumRows()));

        o.Binocular().setTopSidePosterColor(backColor(picBinocularTopSidePosterColor));
        o.Binocular().setBottomSidePosterColor(backColor(picBinocularBottomSidePosterColor));

        // The options and the data file chosen with them reach the settings file together.
        o.saveTogether([&](IniDocument& ini) {
            o.SaveTestOptions();
            // The cut assumes that the path ends in gDbName, which chooseDataFile has checked. If
            // that name were "a.db", the path "/x/a.db" would lose its last 4 of 7 characters and
            // "/x/" would be stored.
            if (switching) {
                // The folder with its final separator: the file carries the configured name.
                gApp->ScriviStringaIni(ini, QStringLiteral("DB_FULL_PATH"),
                                       chosenFile.left(chosenFile.size() - gDbName.size()));
            }
        });
    } catch (...) {
        // The new connection is released and the old path shown again. The connection in use needs
        // no repair, because gConn is replaced further down.
        if (switching) {
            db::release(next);
            lblDataPath->setText(mDbFileAtLoad);
        }
        throw;
    }
    if (!switching) {
        return;
    }
    // The old handle is kept aside so that gConn can move to the new connection before the old one
    // is released; the global does not refer to a closed connection in between.
    QSqlDatabase previous = gConn;
    gConn = next;
    // Drops the local copy, leaving gConn to hold the new connection.
    next = QSqlDatabase();
    db::release(previous);
    gDbFile = chosenFile;
    // Built from gDbFile, so it has to follow the assignment above.
    gConnString = db::clinicConnectionString(gDbFile);
    // Its keys are other patients than the list shows: nothing may act on them before it reads them again.
    RecordList::tellClinicFileSwitched();
}

void frmOptions::chooseDataFile() {
    // A cancelled or failing choice changes nothing and says nothing.
    try {
        // The label's path is passed along as the starting point. The result is empty if the user
        // cancels.
        const std::optional<QString> chosen =
            dialogService().openFileName(this, QString(), lblDataPath->text(), QString());
        if (!chosen) {
            return;
        }
        const QFileInfo info(*chosen);
        // Only an existing regular file contributes its name; a folder or a missing path is
        // compared as an empty string.
        const QString found = info.isFile() ? info.fileName() : QString();
        // The match is exact, including case. It also guarantees that SaveOptions can remove the
        // name from the end of the path by its length.
        if (found != gDbName) {
            MsgBox(GetLabel(333), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
            return;
        }
        // Nothing is opened yet; the label is the pending choice that SaveOptions compares with
        // mDbFileAtLoad.
        lblDataPath->setText(*chosen);
    } catch (const std::exception&) {
    }
}

// A cancelled picker returns no value and leaves the box as it is. A picked colour goes into the
// palette and reaches the options on Confirm.
void frmOptions::chooseColor(QFrame* box) {
    try {
        if (const std::optional<int32_t> color = dialogService().color(this, kBlack)) {
            setBackColor(box, *color);
        }
    } catch (const std::exception&) {
    }
}

// Opens the colour picker for the six boxes the constructor registered. The text and background
// boxes react to a double click, the four coloured halves to a single click.
bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QFrame*>(watched);
    if (!box) {
        return QDialog::eventFilter(watched, event);
    }
    const bool doubleClickBox = box == picTextColor || box == picPosterColor;
    const QEvent::Type opens = doubleClickBox ? QEvent::MouseButtonDblClick : QEvent::MouseButtonRelease;
    // The type is tested first because the cast to QMouseEvent is valid for mouse events only. The
    // position test matters for a release: Qt sends it to the pressed widget even when the pointer
    // has moved away, and such a drag should not open the picker.
    if (event->type() == opens && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        box->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        guard::run([this, box] { chooseColor(box); });
        // The event counts as handled, so the box does not process it further.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Assigns fonts by widget type across all descendants. The bold group box font would be inherited
// by children without a font of their own, so labels, buttons and combos are set explicitly; the
// letter lists received theirs in FillLetterLists.
void frmOptions::SetFonts() {
    QFont plain(QStringLiteral("Arial"), 8);
    plain.setBold(false);
    QFont frameFont(QStringLiteral("Arial"), 8);
    frameFont.setBold(true);
    QFont buttonFont(QStringLiteral("Arial"), 9);
    buttonFont.setBold(true);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            // Set on the bar alone: a font on the tab widget itself would spread to the pages
            // inside it.
            tabs->tabBar()->setFont(plain);
        } else if (qobject_cast<QGroupBox*>(w)) {
            w->setFont(frameFont);
        } else if (qobject_cast<QPushButton*>(w)) {
            w->setFont(buttonFont);
        } else if (qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) || w->inherits("QCheckBox") ||
                   qobject_cast<QComboBox*>(w)) {
            w->setFont(plain);
        }
    }
}

// Shows the dialog only after a successful load. Otherwise it unloads the form here, because
// done() is not reached, and answers as if the user had cancelled.
int frmOptions::exec() {
    if (!loaded_) {
        // The settings file could not be read: the error was shown, and a half-filled window must not
        // be able to write it back.
        FormRegistry::unload(this);
        return Rejected;
    }
    return QDialog::exec();
}

void frmOptions::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps the size the window has by then.
    if (!event->spontaneous()) {
        guard::run([this] {
            SetFonts();
            // The fonts change what the tabs need: the window takes that size before it is centred.
            adjustSize();
        });
    }
    // Runs after the resize because QDialog positions the window in its own handler, using the
    // size it finds.
    QDialog::showEvent(event);
}

// Accepting, cancelling and the close button all end here. The base class runs first to record the
// result and hide the window; the form is unloaded after that.
void frmOptions::done(int result) {
    QDialog::done(result);
    FormRegistry::unload(this);
}
