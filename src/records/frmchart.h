#pragma once

#include <QDialog>
#include <cstdint>

#include "core/recordwindow.h"
#include "platform/controlarray.h"

class QChartView;
class QGroupBox;
class QLineSeries;
class QPushButton;
class QRadioButton;

// One patient's acuity of both eyes over all the patient's examinations, oldest first, for the kind of
// measurement chosen: distance glasses, refraction or the lens implant. The patient list sets IDScheda
// (the patient's id) and shows it modally; it writes nothing.
class frmChart : public QDialog, public RecordWindow {
    Q_OBJECT

public:
    static constexpr const char* kDesignName = "frmChart";

    frmChart();

    QGroupBox* Frame1;
    // 0 distance glasses, 1 refraction, 2 lens implant.
    ControlArray<QRadioButton> optType{QStringLiteral("optType")};
    QChartView* MSChart1;
    // 0 Exit.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    int32_t IDScheda() const { return idScheda_; }
    void setIDScheda(int32_t patientId) override { idScheda_ = patientId; }
    // Only the patient's id matters to the chart.
    void setMode(int32_t) override {}
    void setIDPaziente(int32_t) override {}
    void setListedPatient(const rec::RecordPatient&) override {}
    void showRecord() override;

    // The right-eye and left-eye series of the chart shown.
    QLineSeries* seriesODX() const;
    QLineSeries* seriesOSX() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetCaptions();
    void LoadChart(int32_t kind);
    QLineSeries* seriesNamed(const QString& name) const;

    int32_t idScheda_ = 0;
    bool loaded_ = false;
};
