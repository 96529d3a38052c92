/*
 * Shows one patient's visual acuity over the examinations as two lines, one per eye, in a modal
 * dialog. The constructor builds the controls without texts; the first show sets the captions and
 * loads kind 0, and a click on an option button reloads the chart with that button's index as the
 * kind. LoadChart discards the old series and axes, builds new ones and fills them from
 * tblExaminations. IDScheda selects the patient, so it must be set before the dialog is shown.
 * Series are looked up by name because each load replaces them.
 */
#include "records/frmchart.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QLocale>
#include <QPen>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <map>
#include <optional>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "platform/caption.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"

namespace {

// The acuity columns of each kind; any kind but 0 and 1 is the lens implant's.
struct AcuityColumns {
    const char* right;
    const char* left;
};
constexpr AcuityColumns kGlasses{"odl_od_av_value", "odl_os_av_value"};
constexpr AcuityColumns kRefraction{"ref_od_av_value", "ref_os_av_value"};
constexpr AcuityColumns kImplant{"zel_od_av_value", "zel_os_av_value"};

const AcuityColumns& columnsOf(int32_t kind) {
    return kind == 0 ? kGlasses : kind == 1 ? kRefraction : kImplant;
}

const QColor kRightEyeColour(200, 0, 0);
const QColor kLeftEyeColour(0, 0, 200);
constexpr int kLineWidth = 3;

// The series has no owner until LoadChart adds it to the chart, which then deletes it.
QLineSeries* newSeries(const QString& name, const QColor& colour) {
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour);
    pen.setWidth(kLineWidth);
    series->setPen(pen);
    // A single examination makes no line, so without visible points it would not show at all.
    series->setPointsVisible(true);
    return series;
}

// A stored acuity as a point; Null (or a value that is no number) gives none. A text another program stored
// reads by the record windows' rule, either decimal mark, as the export reads it.
void addValue(QLineSeries* series, int category, const QVariant& value) {
    if (value.isNull()) {
        return;
    }
    std::optional<double> acuity;
    if (value.typeId() == QMetaType::QString) {
        acuity = rec::numberOf(value.toString());
    } else {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok) {
            acuity = number;
        }
    }
    if (acuity) {
        // The x value is the visit's index. A visit without a value keeps its place on the axis,
        // and the line runs straight between its neighbours.
        series->append(category, *acuity);
    }
}

}  // namespace

frmChart::frmChart() {
    setObjectName(QLatin1String(kDesignName));
    closeButtonOnly(this);
    setModal(true);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* options = new QHBoxLayout(Frame1);
    for (int i = 0; i < 3; ++i) {
        // The index given here is the kind that reaches LoadChart: 0 for glasses, 1 for
        // refraction, 2 for the lens implant.
        options->addWidget(optType.add(i, new QRadioButton(Frame1)));
    }
    options->addStretch();

    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignRight);
    MSChart1 = new QChartView(chart, this);
    MSChart1->setObjectName(QStringLiteral("MSChart1"));
    MSChart1->setRenderHint(QPainter::Antialiasing);
    MSChart1->setMinimumSize(720, 420);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* exit = cmdAzione.add(0, new QPushButton(this));
    exit->setDefault(true);
    buttons->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(MSChart1, 1);
    layout->addLayout(buttons);

    connect(optType.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { LoadChart(index); }));
    // accept() ends in done(), the same way out that Escape and the window's close button take
    // through reject().
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int) { accept(); }));
}

void frmChart::showRecord() {
    exec();
}

void frmChart::showEvent(QShowEvent* event) {
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored, and must not reload the chart. The flag is set before the work, so a failed load
    // is not repeated at the next show.
    if (!event->spontaneous() && !loaded_) {
        loaded_ = true;
        guard::run([this] {
            SetCaptions();
            // Checking a radio button from code emits no clicked signal, so the first chart has to
            // be loaded by a direct call.
            optType[0]->setChecked(true);
            LoadChart(0);
        });
        // Done after the captions are set, since the size the layout asks for depends on their
        // texts.
        adjustSize();
    }
    QDialog::showEvent(event);
}

void frmChart::done(int result) {
    // The base class comes first: it hides the dialog and sets the result for exec(). Nothing here
    // uses the form after unload.
    QDialog::done(result);
    FormRegistry::unload(this);
}

void frmChart::SetCaptions() {
    setWindowTitle(GetLabel(247));
    setCaption(Frame1, GetLabel(247));
    setCaption(optType[0], GetLabel(204) + QLatin1Char(' ') + GetLabel(206));
    setCaption(optType[1], GetLabel(205));
    setCaption(optType[2], QStringLiteral("Kormel Quendra"));
    setCaption(cmdAzione[0], GetLabel(4));
}

QLineSeries* frmChart::seriesODX() const {
    return seriesNamed(QStringLiteral("ODX"));
}

QLineSeries* frmChart::seriesOSX() const {
    return seriesNamed(QStringLiteral("OSX"));
}

// Searches the chart on each call instead of keeping pointers, which LoadChart would leave
// dangling. Returns nullptr before the first load, and a returned series is good only until the
// next one.
QLineSeries* frmChart::seriesNamed(const QString& name) const {
    for (QAbstractSeries* series : MSChart1->chart()->series()) {
        if (series->name() == name) {
            return qobject_cast<QLineSeries*>(series);
        }
    }
    return nullptr;
}

void frmChart::LoadChart(int32_t kind) {
    QChart* chart = MSChart1->chart();
    // Emptied first: after a failed read no other kind's values stand under this kind's option.
    chart->removeAllSeries();
    // removeAllSeries deletes the series, but removeAxis hands the axis back to the caller, so it
    // is deleted here. axes() returns a list of its own, which makes removing inside the loop
    // possible.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    // The axis numbers are the user's to read: written with the decimal mark of the locale in use now.
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    auto* visits = new QBarCategoryAxis;
    visits->setTitleText(QStringLiteral("Examinations"));
    auto* acuity = new QValueAxis;
    acuity->setTitleText(QStringLiteral("Visus"));
    chart->addAxis(visits, Qt::AlignBottom);
    chart->addAxis(acuity, Qt::AlignLeft);
    QLineSeries* right = newSeries(QStringLiteral("ODX"), kRightEyeColour);
    QLineSeries* left = newSeries(QStringLiteral("OSX"), kLeftEyeColour);
    // A series can be attached only to an axis of the same chart, so the axes and then the series
    // are added before attachAxis.
    for (QLineSeries* series : {right, left}) {
        chart->addSeries(series);
        series->attachAxis(visits);
        series->attachAxis(acuity);
    }
    // Set before the query so that a failed read leaves an empty chart with a usable scale.
    acuity->setRange(0.0, 1.0);

    // Column names cannot be bound as parameters, so they are put into the SQL text; they come
    // from the constants above, while the patient's number is bound.
    const AcuityColumns& columns = columnsOf(kind);
    QSqlQuery rows =
        db::select(gConn,
                   QStringLiteral("SELECT exdate, %1, %2 FROM tblExaminations WHERE patient_id = ? "
                                  "ORDER BY exdate, examination_id")
                       .arg(QLatin1String(columns.right), QLatin1String(columns.left)),
                   {IDScheda()});
    QStringList labels;
    // A category axis merges equal labels: a second visit on one date is numbered.
    std::map<QString, int> visitsOnDate;
    while (rows.next()) {
        const QString date = FormatDateDmy(db::text(rows.value(0)));
        const int n = ++visitsOnDate[date];
        // Taken before the label is appended, so it is the index that label will have on the axis
        // and the x value of both eyes' points.
        const int category = int(labels.size());
        // The first visit on a date shows the date alone; the second gets " (2)" after it, the
        // third " (3)".
        labels << (n == 1 ? date : QStringLiteral("%1 (%2)").arg(date).arg(n));
        addValue(right, category, rows.value(1));
        addValue(left, category, rows.value(2));
    }
    visits->append(labels);
    // Starting from 1.0 keeps the scale from shrinking when all values are lower, so weak acuity
    // still looks low; a value of 1.2 extends it.
    double largest = 1.0;
    for (QLineSeries* series : {right, left}) {
        for (const QPointF& p : series->points()) {
            largest = std::max(largest, p.y());
        }
    }
    acuity->setRange(0.0, largest);
    // May widen the range just set so that the ticks fall on round numbers.
    acuity->applyNiceNumbers();
}
