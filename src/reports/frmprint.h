#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>

#include "core/reportwindow.h"
#include "platform/controlarray.h"
#include "reports/reportengine.h"

class CPrint;
class QPushButton;
class QSqlRecord;
class ReportPreview;

// The report window: one report of the practice, built and rendered into the preview while the window
// loads, then saved as a PDF file on request. The caller sets PrintType (0 patient sheet, 1 patient list)
// and IDScheda, then shows it modal; Exit unloads it, and the next showing builds everything afresh.
class frmPrint : public QDialog, public ReportWindow {
    Q_OBJECT
public:
    frmPrint();
    ~frmPrint() override;

    // Patients few enough to copy for a report while the window loads, so that it opens with them; with
    // more, the window opens at once and answers while they are copied, and the report follows.
    static inline int patientsCopiedWhileLoading = 5000;

    int32_t PrintType() const { return printType_; }
    void setPrintType(int32_t kind) override { printType_ = kind; }
    int32_t IDScheda() const { return idScheda_; }
    void setIDScheda(int32_t id) override { idScheda_ = id; }
    // Loads (captions, practice header, report) and waits until the user closes the window.
    void showModal() override;

    // The load on its own, for a caller that shows the window itself.
    void Load();

    QWidget* Picture1;
    // 0 Exit, 1 PDF.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};
    // Shown while a long report is still being laid out: stops it and closes the window. Shown while a long
    // PDF is written: stops the writing, the file stays as it was and the window stays open.
    QPushButton* cmdStop;
    ReportPreview* vp;
    ReportEngine vsr;

    // The practice header as the last load read it: lines 1 to 4, and the logo's file.
    const std::array<QString, 4>& headerLines() const { return header_; }
    const QString& logoPath() const { return logoPath_; }

protected:
    void done(int result) override;

private:
    void SetCaptions();
    void LoadStudioHeader();
    void BuildReport();
    // What follows the patients' copy: the report loaded, filled and rendered.
    void BuildLoadedReport();
    void finishPreparing(const std::exception_ptr& failure);
    // openWhole: waits for the first pages, so that a short report opens whole.
    void RenderReport(bool openWhole);
    void showProgress(int pages);
    void finishRendering(const std::exception_ptr& failure);
    void stopRendering();
    void savePdf();
    void showSaving(int pages);
    void finishSaving(const std::exception_ptr& failure);
    void stopSaving();

    // The low-vision report (kind 3): its captions, the record's looked-up values, and both data sources
    // narrowed to the record on the clinic database.
    void BuildLowVisionReport();
    // The lens report (frmprintlens.cpp): the fields of both eyes from one examination.
    void BuildLensReport();
    void FillLensEye(const QSqlRecord& row, const QString& eye, const QString& picture,
                     const QString& warning);
    // A report's own record that could not be read: the message, with its cause.
    static void tellDataNotPrepared(const std::exception& e);

    int32_t printType_ = 0;
    int32_t idScheda_ = 0;
    std::array<QString, 4> header_;
    QString logoPath_;
    // When the rendering started, and the progress text it shows while it runs.
    qint64 renderStarted_ = 0;
    QString progressText_;
    // While a PDF is written: its progress text, and the status text it shows again once done.
    bool saving_ = false;
    QString savingText_;
    QString statusBeforeSaving_;
    // The copy of the patients while it runs.
    std::unique_ptr<CPrint> preparing_;
    bool closed_ = false;
};
