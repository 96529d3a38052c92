/*
 * Builds one practice report from a definition file, shows its pages in a modal preview and writes
 * them to a PDF on request. Load reads the captions and the practice header, then BuildReport
 * either copies the patients on the spot or starts a copy that ends in finishPreparing; both ways
 * lead to BuildLoadedReport and then RenderReport. Layout and saving share the engine vsr and one
 * stop button, whose meaning depends on saving_. Work that outlasts its starting call reports its
 * end through a callback whose exception pointer is null on success. On closing, done drops what
 * is still held, and the next Load starts afresh.
 */
#include "reports/frmprint.h"

#include <malloc.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>
#include <utility>
#include <vector>

#include "core/capp.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/clock.h"
#include "platform/dialogservice.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "reports/cprint.h"
#include "reports/reporterrors.h"
#include "reports/reportpreview.h"

namespace {

// Numbers passed to GetLabel for the window's own texts and messages; the captions inside a report
// have theirs in the table of kinds().
constexpr int kLabelExit = 4;
constexpr int kLabelTitle = 12;
constexpr int kLabelVat = 250;
constexpr int kLabelPhone = 190;
constexpr int kLabelReportNotLoaded = 1680;
constexpr int kLabelDataNotPrepared = 1681;
constexpr int kLabelPdfNotSaved = 1682;
constexpr int kLabelPdfFiles = 1950;
constexpr int kLabelAllFiles = 1951;
constexpr int kLabelCancel = 147;
// The page count enters this text and the next one through QString::arg, so both need a %1 to show
// it.
constexpr int kLabelPagesSoFar = 2320;
constexpr int kLabelPagesWritten = 2420;
constexpr int kLabelPreparingPatients = 2425;
constexpr int kLabelPageOf = 2450;
constexpr int kLabelWholePage = 2451;
constexpr int kLabelPageWidth = 2452;
constexpr int kLabelZoomOut = 2453;
constexpr int kLabelZoomIn = 2454;
constexpr int kLabelGoToPage = 2455;
constexpr int kLabelFileNotWritten = 2491;
constexpr int kLabelPagesNotPainted = 2492;

// A report of a few pages opens whole, as it always did; a longer one opens with its first pages on
// screen and the rest follows while the window answers.
constexpr int kPagesBeforeShowing = 10;

// A field of a report definition and the label that fills it. A field the loaded definition does
// not have is passed over when the captions are written.
struct Caption {
    const char* field;
    int label;
};

// What each report kind loads and fills; the kinds of the other records join here with their reports.
struct ReportKind {
    int32_t kind;
    // The report's name inside the definition file, as vsr.load takes it.
    const char* report;
    // Used twice: for the window's title and for the report's lblTitle field.
    int titleLabel;
    std::vector<Caption> captions;
};

// The table is built on the first call and lives until the program ends, so pointers into it stay
// valid. In the lens report both eyes have fields of their own but share a label: lblZel_od_kera
// and lblZel_os_kera both take 219.
const std::vector<ReportKind>& kinds() {
    static const std::vector<ReportKind> table = {
        {ReportWindow::PatientSheet,
         "stpPatientSheet",
         172,
         {{"lblFirstname", 173},
          {"lblSurname", 174},
          {"lblSex", 175},
          {"lblBirthdate", 176},
          {"lblAge", 177},
          {"lblAddress1", 178},
          {"lblAddress2", 179},
          {"lblTown", 180},
          {"lblProv", 270},
          {"lblCountry", 181},
          {"lblCap", 182},
          {"lblCodfis", 183},
          {"lblSanitaryCardNumber", 184},
          {"lblHospital", 185},
          {"lblProfession", 186},
          {"lblSubsidy", 187},
          {"lblEntitled", 188},
          {"lblInfirmity", 189},
          {"lblPhoneNumber", 190},
          {"lblMobileNumber", 191},
          {"lblNote", 192}}},
        {ReportWindow::PatientList,
         "stpPatientList",
         197,
         {{"lblSurname", 174},
          {"lblFirstname", 136},
          {"lblAddress1", 178},
          {"lblTown", 180},
          {"lblCap", 182},
          {"lblPhone", 190},
          {"lblMobile", 191}}},
        {ReportWindow::ImplantExamination,
         "stpZel",
         271,
         {{"lblSurname", 174},
          {"lblFirstname", 173},
          {"lblBirthdate", 176},
          {"lblExDate", 202},
          {"lblEyeOD", 94},
          {"lblEyeOS", 95},
          {"lblZel_od_av_value", 211},
          {"lblZel_os_av_value", 211},
          {"lblZel_od_kera", 219},
          {"lblZel_os_kera", 219},
          {"lblZel_od_lun_ass", 220},
          {"lblZel_os_lun_ass", 220},
          {"lblZel_od_cam_ant", 221},
          {"lblZel_os_cam_ant", 221},
          {"lblRef_od_cellule_endo", 273},
          {"lblRef_os_cellule_endo", 273},
          {"lblZel_od_simulator_id", 223},
          {"lblZel_os_simulator_id", 223},
          {"lblZel_od_prisma_base", 224},
          {"lblZel_os_prisma_base", 224},
          {"lblZel_od_stato_cristallino_id", 226},
          {"lblZel_os_stato_cristallino_id", 226},
          {"lblZel_od_eye_feature_id", 276},
          {"lblZel_os_eye_feature_id", 276},
          {"lblZel_od_lentype_id", 279},
          {"lblZel_os_lentype_id", 279},
          {"lblZel_od_val_diottrico", 278},
          {"lblZel_os_val_diottrico", 278},
          {"lblZel_od_lens_desc", 297},
          {"lblZel_os_lens_desc", 297},
          {"lblRef_od_white_to_white", 274},
          {"lblRef_os_white_to_white", 274},
          {"lblRef_od_brolt_ring_id", 335},
          {"lblRef_os_brolt_ring_id", 335}}},
        {ReportWindow::LowVision, "stpLowvision", 337, {}},
    };
    return table;
}

// Null for a kind that is not in the table. BuildReport then copies no patients and
// BuildLoadedReport does nothing, so RenderReport runs with no load before it.
const ReportKind* reportKind(int32_t kind) {
    for (const ReportKind& kindRow : kinds()) {
        if (kindRow.kind == kind) {
            return &kindRow;
        }
    }
    return nullptr;
}

// A building step whose failure only means that its part of the report stays as the definition has it.
template <typename F>
void quietly(F&& step) {
    // Only exceptions derived from std::exception are swallowed; others pass through. What the
    // step did before it threw stays done.
    try {
        std::forward<F>(step)();
    } catch (const std::exception&) {
    }
}

// The text depends on the exception's real type, so callers must catch by reference. A failed
// output names its file and, when it brings no reason of its own, says that the pages were not
// painted.
QString describe(const std::exception& e) {
    if (const auto* output = dynamic_cast<const report::OutputFailed*>(&e)) {
        return GetLabel(kLabelFileNotWritten)
                   .replace(QStringLiteral("%1"), QDir::toNativeSeparators(output->file())) +
               QLatin1Char(' ') +
               (output->reason().isEmpty() ? GetLabel(kLabelPagesNotPainted) : output->reason());
    }
    if (const auto* vb = dynamic_cast<const VbError*>(&e)) {
        return vb->description();
    }
    return QString::fromLocal8Bit(e.what());
}

// The label gives the headline and the exception the line below it. The window can be closed while
// the message is up, so a caller that goes on working with it has to check closed_ afterwards, as
// finishPreparing does.
void tell(int label, const std::exception& e) {
    MsgBox(GetLabel(label) + QStringLiteral("\r\n") + describe(e), vbmsg::vbOKOnly | vbmsg::vbExclamation,
           GetLabel(kLabelTitle));
}

// Throws when there is no application object. BuildLoadedReport calls it inside the try around the
// load, so this too ends as the message that the report was not loaded.
QString definitionFile() {
    if (!gApp) {
        throw VbError(VbError::PathNotFound, QStringLiteral("The program folder is not known."));
    }
    return QDir(gApp->Path()).filePath(QStringLiteral("RPT/VELTRIX.xml"));
}

// The hourglass over the window for as long as it lives.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Override cursors are stacked, each set needing exactly one restore; a copy would restore a
    // second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The button texts given here hold until SetCaptions replaces them at Load, and stay if a label
// cannot be read. SetCaptions leaves the PDF button's text alone.
frmPrint::frmPrint() {
    setObjectName(QString::fromLatin1(kDesignName));
    setWindowTitle(QStringLiteral("Print"));
    setModal(true);
    closeButtonOnly(this);

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    auto* strip = new QHBoxLayout(Picture1);
    strip->setContentsMargins(0, 0, 0, 0);
    cmdAzione.add(0, new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                     QStringLiteral("Esci"), Picture1));
    cmdAzione.add(1, new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                     QStringLiteral("PDF"), Picture1));
    for (int i : {0, 1}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // click one of these, closing the window or starting a save.
        cmdAzione[i]->setAutoDefault(false);
        strip->addWidget(cmdAzione[i]);
    }
    cmdStop =
        new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Cancel"), Picture1);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setAutoDefault(false);
    cmdStop->hide();
    strip->addWidget(cmdStop);
    strip->addStretch();

    vp = new ReportPreview(this);
    vp->setObjectName(QStringLiteral("vp"));
    // The page controls stand beside the buttons, leaving the page all the window's height.
    vp->layout()->removeWidget(vp->navigation());
    // Adding it to this layout makes the navigation a child of Picture1, though the preview still
    // hands it out.
    strip->addWidget(vp->navigation());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Picture1);
    layout->addWidget(vp, 1);

    // A page is tall: the window takes most of the screen it opens on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->availableGeometry().size();
        // The multiplication comes first because the division is a whole-number one: 3 / 4 alone
        // would be 0. A free area of 1920 by 1040 gives a window of 1440 by 884.
        resize(area.width() * 3 / 4, area.height() * 17 / 20);
    }

    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 0) {
                    // reject ends in done, which unloads the report and the window.
                    reject();
                } else {
                    savePdf();
                }
            }));
    connect(cmdStop, &QPushButton::clicked, this, guarded([this] {
                // One button stops three things: the writing of a PDF here, and the patients' copy
                // or the layout, which stopRendering tells apart.
                if (saving_) {
                    stopSaving();
                } else {
                    stopRendering();
                }
            }));
}

// Defined here because the header only declares CPrint, and the unique_ptr in preparing_ needs the
// complete type to delete it.
frmPrint::~frmPrint() = default;

// The load runs before exec, so a short report is already laid out when the window appears.
void frmPrint::showModal() {
    Load();
    exec();
}

void frmPrint::Load() {
    // The last closing left this true, and finishPreparing would then give up without building the
    // report.
    closed_ = false;
    quietly([this] { SetCaptions(); });
    // Has to come before BuildReport, which leads to the header lines and the logo being copied
    // into the report's fields.
    LoadStudioHeader();
    BuildReport();
    vp->view()->setFocus();
}

void frmPrint::SetCaptions() {
    cmdAzione[0]->setText(GetLabel(kLabelExit));
    cmdStop->setText(GetLabel(kLabelCancel));
    // The texts are matched by position, so their order must follow that of the preview's
    // captions.
    vp->setCaptions({GetLabel(kLabelPageOf), GetLabel(kLabelWholePage), GetLabel(kLabelPageWidth),
                     GetLabel(kLabelZoomOut), GetLabel(kLabelZoomIn), GetLabel(kLabelGoToPage)});
}

void frmPrint::LoadStudioHeader() {
    // Emptied first, so that a practice table without a row does not leave the header of an
    // earlier load in place.
    header_ = {};
    logoPath_.clear();
    try {
        // The practice window edits the first row; any later one is left over.
        QSqlQuery studio =
            db::select(gConn, QStringLiteral("SELECT * FROM tblStudio ORDER BY studio_id LIMIT 1"));
        if (!studio.next()) {
            return;
        }
        const auto text = [&](const char* column) { return db::text(studio.value(QLatin1String(column))); };
        header_[0] = text("studioname");
        // The separators are written whether or not the columns hold anything, so an empty column
        // leaves its dash or brackets standing.
        header_[1] = text("studioaddress") + QStringLiteral(" - ") + text("studiocap") +
                     QStringLiteral(" - ") + text("studiotown") + QStringLiteral(" (") + text("studioprov") +
                     QStringLiteral(")");
        header_[2] = GetLabel(kLabelVat) + QStringLiteral(" : ") + text("studiopiva");
        header_[3] = GetLabel(kLabelPhone) + QStringLiteral(" : ") + text("studiophonenumber") +
                     QStringLiteral(" - fax : ") + text("studiofaxnumber");
        const QVariant logo = studio.value(QStringLiteral("studiologo"));
        if (!logo.isNull()) {
            logoPath_ = logo.toString();
        }
    } catch (const std::exception&) {
        // A practice table that cannot be read heads the report with nothing.
        header_ = {};
        // The failure can come halfway, for instance at the label of the third line, so the lines
        // already filled and the logo go together.
        logoPath_.clear();
    }
}

// Only the two patient reports need the patients copied into stpPatients first; the other kinds go
// straight to the load. A small copy is made within this call. A large one returns early, and
// finishPreparing later does the loading and rendering that stand at the end here.
void frmPrint::BuildReport() {
    preparing_.reset();
    vsr.setPreparing(false);
    const ReportKind* kindRow = reportKind(printType_);
    if (kindRow && (kindRow->kind == PatientSheet || kindRow->kind == PatientList)) {
        auto prepare = std::make_unique<CPrint>();
        prepare->setPrintType(kindRow->kind);
        if (kindRow->kind == PatientSheet) {
            prepare->setIDScheda(idScheda_);
        }
        // With the limit at 5000, a copy of 4000 patients is made further down before the window
        // opens, while one of 6000 takes this branch and runs with the window open.
        if (!prepare->copiesAtMost(patientsCopiedWhileLoading)) {
            quietly([&] { setWindowTitle(GetLabel(kindRow->titleLabel)); });
            vsr.setPreparing(true);
            // There is no report to save yet; finishRendering turns the button on again.
            cmdAzione[1]->setEnabled(false);
            cmdStop->show();
            quietly([this] { vp->setStatusText(GetLabel(kLabelPreparingPatients)); });
            // Moved into the member before it starts: the local pointer would destroy the copy at
            // the return below, and stopRendering and done need to reach it.
            preparing_ = std::move(prepare);
            preparing_->startPreparing(
                [this](const std::exception_ptr& failure) { guard::run([&] { finishPreparing(failure); }); });
            return;
        }
        try {
            prepare->PrepareData();
        } catch (const std::exception& e) {
            // A failed copy is told but does not end the load: the report is still built and
            // rendered.
            tell(kLabelDataNotPrepared, e);
        }
    }
    BuildLoadedReport();
    RenderReport(true);
}

// The second half of BuildReport for a long copy. The preparing state ends before anything else,
// ahead of RenderReport, which does nothing while the engine is busy.
void frmPrint::finishPreparing(const std::exception_ptr& failure) {
    vsr.setPreparing(false);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            tell(kLabelDataNotPrepared, e);
        }
    }
    // Closed while the message was up.
    if (closed_) {
        // done has already emptied the window, and going on would load a report into a closed one.
        return;
    }
    BuildLoadedReport();
    // The window is on the screen already: its pages come as they are laid out.
    RenderReport(false);
}

// The definition is loaded first because the fields belong to it. If the load fails, the message
// is shown and the later steps still run, passing over each field that the engine does not find.
void frmPrint::BuildLoadedReport() {
    if (const ReportKind* kindRow = reportKind(printType_)) {
        quietly([&] { setWindowTitle(GetLabel(kindRow->titleLabel)); });
        try {
            vsr.load(definitionFile(), QLatin1String(kindRow->report));
        } catch (const std::exception& e) {
            tell(kLabelReportNotLoaded, e);
        }
        const auto setText = [this](const QString& name, const QString& text) {
            if (ReportField* field = vsr.field(name)) {
                field->setText(text);
            }
        };
        if (!logoPath_.isEmpty()) {
            // A file that is missing or is no picture gives a null image, and the definition's own
            // picture then stays.
            const QImage logo(logoPath_);
            ReportField* field = vsr.field(QStringLiteral("picLogo"));
            if (!logo.isNull() && field) {
                field->setPicture(logo);
            }
        }
        quietly([&] { setText(QStringLiteral("lblTitle"), GetLabel(kindRow->titleLabel)); });
        for (const Caption& caption : kindRow->captions) {
            // Each caption is guarded separately, so a label that cannot be read costs that
            // caption alone.
            quietly([&] { setText(QLatin1String(caption.field), GetLabel(caption.label)); });
        }
        for (int line = 0; line < 4; ++line) {
            // The fields count from 1 and the array from 0: header_[0] goes to lblCompanyInfo1,
            // header_[3] to lblCompanyInfo4. Empty lines are written too, replacing the
            // definition's text.
            setText(QStringLiteral("lblCompanyInfo%1").arg(line + 1), header_[size_t(line)]);
        }
        // The lens and low-vision reports set up their own data sources; the two patient reports
        // read the copied rows.
        if (kindRow->kind == ImplantExamination) {
            BuildLensReport();
        } else if (kindRow->kind == LowVision) {
            BuildLowVisionReport();
        } else {
            quietly([&] {
                ReportDataSource& data = vsr.dataSource();
                // The copy is read through this connection, not the gConnString one of the lens
                // report; stopRendering empties the same table through gConnCfg.
                data.setConnectionString(gConnStringCfg);
                if (kindRow->kind == PatientSheet) {
                    data.setRecordSource(QStringLiteral("SELECT * FROM stpPatients WHERE patient_id = ?"),
                                         {idScheda_});
                } else {
                    // The list is ordered by surname, then first name. The connection must know
                    // the UNOCASE collation, or the query fails.
                    data.setRecordSource(
                        QStringLiteral("SELECT * FROM stpPatients ORDER BY surname COLLATE UNOCASE, "
                                       "firstname COLLATE UNOCASE"));
                }
            });
        }
    }
}

void frmPrint::RenderReport(bool openWhole) {
    // A run still going keeps its start time, progress text and callbacks.
    if (vsr.isBusy()) {
        return;
    }
    // Taken before the start, because finishRendering subtracts it and can already run when the
    // start itself fails.
    renderStarted_ = clockSource().ticks();
    // If the label cannot be read, the bare number is shown: 7 pages read as "7".
    progressText_ = QStringLiteral("%1");
    quietly([this] { progressText_ = GetLabel(kLabelPagesSoFar); });
    WaitCursor hourglass;
    try {
        vsr.startRendering(
            *vp, [this](int pages) { showProgress(pages); },
            [this](const std::exception_ptr& failure) { finishRendering(failure); });
    } catch (...) {
        // A start that throws ends like a run that fails later, so the buttons and the status text
        // are put right in one place.
        finishRendering(std::current_exception());
        return;
    }
    // With openWhole the call waits for up to ten pages: a report of 3 is finished by then and
    // needs no stop button, one of 40 is not and gets it while the rest follows. Without openWhole
    // nothing is waited for. The button may only appear for an unfinished run, since
    // finishRendering is what hides it.
    if (!(openWhole ? vsr.waitFor(kPagesBeforeShowing) : !vsr.isBusy())) {
        cmdAzione[1]->setEnabled(false);
        cmdStop->show();
        // Shows the pages already there at once, without waiting for the next one to report.
        showProgress(vp->pageCount());
    }
}

void frmPrint::showProgress(int pages) {
    vp->setStatusText(progressText_.arg(pages));
}

void frmPrint::finishRendering(const std::exception_ptr& failure) {
    cmdStop->hide();
    cmdAzione[1]->setEnabled(true);
    if (failure) {
        try {
            // Thrown again only to sort it by type: a VbError shows its own number, any other
            // std::exception shows as error 0.
            std::rethrow_exception(failure);
        } catch (const VbError& e) {
            MsgBox(QStringLiteral("Error %1\r\n%2").arg(e.number()).arg(e.description()), vbmsg::vbOKOnly);
        } catch (const std::exception& e) {
            MsgBox(QStringLiteral("Error 0\r\n") + describe(e), vbmsg::vbOKOnly);
        }
    }
    // The ticks are milliseconds, so 2350 of them become 2.35 seconds.
    const double seconds = double(clockSource().ticks() - renderStarted_) / 1000.0;
    vp->setStatusText(QStringLiteral("Done in ") + vb::Format0_00(seconds) + QStringLiteral(" seconds"));
}

void frmPrint::stopRendering() {
    if (preparing_ && preparing_->isPreparing()) {
        preparing_->cancel();
        vsr.setPreparing(false);
    } else if (!vsr.isBusy()) {
        // Neither a copy nor a layout is running, as when the click arrives just after the end:
        // the window stays open.
        return;
    }
    // The layout reads stpPatients, so it is stopped before the rows are deleted.
    vsr.cancel();
    // The patients copied for a report that was abandoned are not left lying about.
    if (printType_ == PatientSheet || printType_ == PatientList) {
        // A delete that fails must not keep the window from closing.
        quietly([] { db::exec(gConnCfg, QStringLiteral("DELETE FROM stpPatients")); });
    }
    reject();
}

void frmPrint::savePdf() {
    // One save at a time, and none while the report is still laid out.
    if (vsr.isBusy()) {
        return;
    }
    // Reports are the user's documents: the dialog starts in their folder, showing PDF files first.
    const QString filter = GetLabel(kLabelPdfFiles) + QStringLiteral(" (*.pdf);;") +
                           GetLabel(kLabelAllFiles) + QStringLiteral(" (*)");
    const std::optional<QString> chosen =
        dialogService().saveFileName(this, QString(), documentsFolder(), filter);
    // No answer and an empty name both mean that no file was chosen, and nothing has been changed
    // up to here.
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // As the dialog names it, whichever dialog answered.
    const QString file = withKindSuffix(*chosen, filter);
    savingText_ = QStringLiteral("%1");
    quietly([this] { savingText_ = GetLabel(kLabelPagesWritten); });
    // The progress text is about to overwrite it; finishSaving puts it back.
    statusBeforeSaving_ = vp->statusText();
    // Set before the start, so that a click on the stop button during the writing reaches
    // stopSaving, and so that a finishSaving called from within the start has the last word.
    saving_ = true;
    try {
        vsr.startRenderingToFile(
            file, ReportEngine::kPdf, vp, [this](int pages) { showSaving(pages); },
            [this](const std::exception_ptr& failure) { finishSaving(failure); });
    } catch (...) {
        finishSaving(std::current_exception());
        return;
    }
    // A PDF of a few pages is written at once, as it always was; a longer one is written while the window
    // answers, and can be stopped.
    if (!vsr.waitFor(kPagesBeforeShowing)) {
        // finishSaving undoes both of these.
        cmdAzione[1]->setEnabled(false);
        cmdStop->show();
    }
}

void frmPrint::showSaving(int pages) {
    vp->setStatusText(savingText_.arg(pages));
}

// Reached from the engine's callback, from a start that threw and from stopSaving. The state and
// the buttons are restored before the message, because the window answers events while that is up.
void frmPrint::finishSaving(const std::exception_ptr& failure) {
    saving_ = false;
    cmdStop->hide();
    cmdAzione[1]->setEnabled(true);
    vp->setStatusText(statusBeforeSaving_);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            tell(kLabelPdfNotSaved, e);
        }
    }
}

void frmPrint::stopSaving() {
    // The file chosen stays as it was, and nothing is left beside it; the user asked for it: no message.
    vsr.cancel();
    // The null pointer means no failure, so the window is restored without a message.
    finishSaving(nullptr);
}

// Lets the report builders in other source files use tell, which is local to this one.
void frmPrint::tellDataNotPrepared(const std::exception& e) {
    tell(kLabelDataNotPrepared, e);
}

void frmPrint::done(int result) {
    // What the report took goes with the window, even before the window itself is gone: its pages, its
    // report with the fields' pictures, and the memory the allocator would otherwise keep for itself.
    closed_ = true;
    // The copy goes before the report it was meant for.
    preparing_.reset();
    vsr.setPreparing(false);
    vsr.unload();
    saving_ = false;
    vp->clear();
    // The base class hides the dialog and ends the loop of exec, which lets showModal return.
    QDialog::done(result);
    // Comes after the base class has finished with the window; nothing below touches a member.
    FormRegistry::unload(this);
    // A glibc call that hands free heap memory back to the system; it stands last so that what was
    // freed above is included.
    malloc_trim(0);
}
