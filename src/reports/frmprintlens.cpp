// The lens report of the report window: the lens-implant section of one examination, both eyes.

#include <QImage>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include "core/capp.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/lenspictures.h"
#include "platform/vb.h"
#include "reports/frmprint.h"

namespace {

constexpr int kLabelChamberTooShallow = 229;
constexpr int kLabelTooFewCells = 277;

constexpr int32_t kLookupSimulator = 10;
constexpr int32_t kLookupCrystallineStatus = 12;
constexpr int32_t kLookupEyeFeature = 16;
constexpr int32_t kLookupLensType = 17;
constexpr int32_t kLookupRing = 19;

// What a Null column does to its field: leave the definition's text, or write the empty text.
enum class OnNull { Empty, Untouched };

// One data field of an eye: "%1" stands for "od" or "os" in the field's and the column's name; a lookup
// field shows the description of the column's id under its kind, a plain one the value as text.
struct LensField {
    const char* field;
    const char* column;
    int32_t lookupKind;
    OnNull onNull;
};

constexpr int32_t kPlain = -1;

constexpr LensField kFields[] = {
    {"txtZel_%1_av_num", "zel_%1_av_num", kPlain, OnNull::Empty},
    {"txtZel_%1_av_den", "zel_%1_av_den", kPlain, OnNull::Empty},
    {"txtZel_%1_av_value", "zel_%1_av_value", kPlain, OnNull::Empty},
    {"txtZel_%1_kera_min", "ref_%1_kera_min", kPlain, OnNull::Empty},
    {"txtZel_%1_kera_max", "ref_%1_kera_max", kPlain, OnNull::Empty},
    {"txtZel_%1_lun_ass", "ref_%1_lun_ass", kPlain, OnNull::Empty},
    {"txtZel_%1_cam_ant", "ref_%1_cam_ant", kPlain, OnNull::Empty},
    {"txtRef_%1_cellule_endo", "ref_%1_cellule_endo", kPlain, OnNull::Empty},
    {"txtZel_%1_simulator_id", "zel_%1_simulator_id", kLookupSimulator, OnNull::Empty},
    {"txtZel_%1_prisma_base", "zel_%1_prisma_base", kPlain, OnNull::Empty},
    {"txtZel_%1_stato_cristallino_id", "zel_%1_stato_cristallino_id", kLookupCrystallineStatus,
     OnNull::Untouched},
    {"txtZel_%1_eye_feature_id", "zel_%1_eye_feature_id", kLookupEyeFeature, OnNull::Untouched},
    {"txtZel_%1_lentype_id", "zel_%1_lentype_id", kLookupLensType, OnNull::Untouched},
    {"txtZel_%1_val_diottrico", "zel_%1_val_diottrico", kPlain, OnNull::Empty},
    {"txtZel_%1_lens_desc", "zel_%1_lens_desc", kPlain, OnNull::Empty},
    {"txtRef_%1_white_to_white", "ref_%1_white_to_white", kPlain, OnNull::Empty},
    {"txtRef_%1_brolt_ring_id", "zel_%1_brolt_ring_id", kLookupRing, OnNull::Empty},
};

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
    }
}

// A stored value as the report shows it: numbers in their general form in the user's locale, texts as
// stored, Null as the empty text.
QString asText(const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    if (isNumber(value)) {
        return vb::CStr(value.toDouble());
    }
    return value.toString();
}

// The value as a number: a stored number, or a text that reads as one in the user's locale.
std::optional<double> numeric(const QVariant& value) {
    if (value.isNull()) {
        return std::nullopt;
    }
    if (isNumber(value)) {
        return value.toDouble();
    }
    const QString text = value.toString();
    if (!vb::IsNumeric(text)) {
        return std::nullopt;
    }
    return vb::CDbl(text);
}

// A whole number that an id or a prism base can be; none for anything else.
std::optional<int32_t> wholeNumber(const QVariant& value) {
    const std::optional<double> number = numeric(value);
    if (!number || std::floor(*number) != *number || *number < double(std::numeric_limits<int32_t>::min()) ||
        *number > double(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    return int32_t(*number);
}

}  // namespace

void frmPrint::BuildLensReport() {
    std::optional<QSqlRecord> row;
    bool read = false;
    try {
        QSqlQuery query = db::select(
            gConn, QStringLiteral("SELECT * FROM tblExaminations WHERE examination_id = ?"), {idScheda_});
        if (query.next()) {
            row = query.record();
        }
        read = true;
    } catch (const std::exception& e) {
        tellDataNotPrepared(e);
    }
    // The patient and the date come from the definition's record source, narrowed to the examination; an
    // examination that could not be read was told once, and its sheet reads nothing more.
    if (vsr.isLoaded()) {
        ReportDataSource& data = vsr.dataSource();
        if (read) {
            data.setFilter(QStringLiteral("examination_id"), idScheda_);
            data.setConnectionString(gConnString);
        } else {
            data.setRecordSource(QString());
        }
    }
    // An examination that is not found prints the captions and the header only.
    if (!row) {
        return;
    }
    if (ReportField* field = vsr.field(QStringLiteral("txtIDPaziente"))) {
        field->setText(asText(row->value(QStringLiteral("patient_id"))));
    }
    FillLensEye(*row, QStringLiteral("od"), QStringLiteral("picODX"), QStringLiteral("lblMsgODX"));
    FillLensEye(*row, QStringLiteral("os"), QStringLiteral("picOSX"), QStringLiteral("lblMsgOSX"));
}

void frmPrint::FillLensEye(const QSqlRecord& row, const QString& eye, const QString& picture,
                           const QString& warning) {
    const auto column = [&](const char* pattern) { return row.value(QLatin1String(pattern).arg(eye)); };
    // Each field on its own: one that fails (a lookup that cannot be read) leaves only itself as defined.
    for (const LensField& f : kFields) {
        try {
            ReportField* field = vsr.field(QLatin1String(f.field).arg(eye));
            if (!field) {
                continue;
            }
            const QVariant value = column(f.column);
            if (value.isNull()) {
                if (f.onNull == OnNull::Empty) {
                    field->setText(QString());
                }
                continue;
            }
            if (f.lookupKind == kPlain) {
                field->setText(asText(value));
            } else if (const std::optional<int32_t> id = wholeNumber(value)) {
                field->setText(GetLookupDescription(f.lookupKind, *id));
            } else {
                field->setText(QString());
            }
        } catch (const std::exception&) {
        }
    }

    QString code;
    try {
        const std::optional<int32_t> lenType = wholeNumber(column("zel_%1_lentype_id"));
        if (lenType && *lenType != 0) {
            code = GetLenTypeCode(*lenType);
        }
    } catch (const std::exception&) {
        code.clear();
    }
    if (code.isEmpty()) {
        return;
    }

    // The two lens types with a picture per prism base have none without one.
    const bool perPrismBase = code == QLatin1String("KORMELQ") || code == QLatin1String("KORMELQA");
    std::optional<int32_t> prismBase = -1;
    if (perPrismBase) {
        prismBase = wholeNumber(column("zel_%1_prisma_base"));
        if (prismBase && *prismBase < 0) {
            prismBase.reset();
        }
    }
    if (prismBase && gApp) {
        const QString file = LensPictureFile(gApp->Path(), code, *prismBase);
        const QImage image = file.isEmpty() ? QImage() : QImage(file);
        ReportField* field = vsr.field(picture);
        if (!image.isNull() && field) {
            field->setPicture(image);
        }
    }

    if (code != QLatin1String("KORMELD") && code != QLatin1String("KORMELG")) {
        return;
    }
    ReportField* field = vsr.field(warning);
    if (!field) {
        return;
    }
    // A depth or a count that is missing counts as 0, which raises its warning.
    const double depth = numeric(column("ref_%1_cam_ant")).value_or(0.0);
    if (depth <= 2.0) {
        try {
            field->setText(GetLabel(kLabelChamberTooShallow));
        } catch (const std::exception&) {
        }
        return;
    }
    field->setText(QString());
    const double cells = numeric(column("ref_%1_cellule_endo")).value_or(0.0);
    if (cells <= 1600.0) {
        try {
            field->setText(GetLabel(kLabelTooFewCells));
        } catch (const std::exception&) {
        }
    }
}
