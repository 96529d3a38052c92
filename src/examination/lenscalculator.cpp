/*
 * Computes the proposed lens value from formulas stored in the database. The measurements and the
 * lens type's parameters are written into each criterion's formula as text, the result is
 * evaluated, and the candidate nearest to -1.0 gives both the value and the lens name. The FA and
 * PS calculations share this path; PS adds rx, the mean keratometry, two classic parameters looked
 * up by nearest match, and parameters that are formulas themselves. No state is kept between
 * calls.
 */
#include "examination/lenscalculator.h"

#include <QSqlQuery>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "examination/formulaevaluator.h"
#include "platform/vb.h"

namespace {

struct Criterion {
    QString formula;
    QString name;
};

// A constant contributes its value text as stored; any other parameter contributes the result of
// its formula.
struct Parameter {
    int32_t id = 0;
    bool constant = true;
    QString name;
    QString value;
    QString formula;
};

struct Placeholder {
    const char* name;
    double value;
};

// Plain substring replacement; an empty name would otherwise be found between every two characters.
void replaceName(QString& text, const QString& name, const QString& value, Qt::CaseSensitivity cs) {
    if (!name.isEmpty()) {
        text.replace(name, value, cs);
    }
}

// Replaces every occurrence, also inside longer words, in the order of the list. The fixed names
// go in before the stored parameter names, so they take precedence.
void fill(QString& text, std::initializer_list<Placeholder> placeholders, Qt::CaseSensitivity cs) {
    for (const Placeholder& p : placeholders) {
        text.replace(QLatin1String(p.name), LensCalculator::numberText(p.value), cs);
    }
}

// The criteria rows of the lens type for the simulator and the crystalline state of that code.
std::vector<Criterion> criteria(int32_t lenTypeId, int32_t simulatorId, const QString& crystallineCode,
                                const char* nameColumn) {
    QSqlQuery q = db::select(gConnCfg,
                             QStringLiteral("SELECT lencriteriaformula, %1 FROM tblExZelLenCriteria "
                                            "WHERE lentype_id = ? AND (simulator_id = ? OR simulator_id = 0) "
                                            "AND (crystallinestatus_id = ? OR crystallinestatus_id = 0) "
                                            "ORDER BY lencriteria_id")
                                 .arg(QLatin1String(nameColumn)),
                             {lenTypeId, simulatorId, GetCrystallineStatusId(crystallineCode)});
    std::vector<Criterion> rows;
    while (q.next()) {
        rows.push_back({db::text(q.value(0)), db::text(q.value(1))});
    }
    return rows;
}

// The lens type's parameters (only its constants when onlyConstants), without those named by the fixed
// placeholders, in key order.
std::vector<Parameter> parameters(int32_t lenTypeId, bool onlyConstants, const QStringList& excluded) {
    QString sql = QStringLiteral(
        "SELECT lenparam_id, lenparamtype, lenparamname, lenparmavalue, lenparamformula "
        "FROM tblExZelLenParams WHERE lentype_id = ?");
    QVariantList values{lenTypeId};
    if (onlyConstants) {
        sql += QStringLiteral(" AND lenparamtype = 0");
    }
    QStringList marks;
    for (const QString& name : excluded) {
        marks << QStringLiteral("?");
        // Upper case on both sides makes the exclusion independent of case. A row whose name is
        // null drops out as well, since NOT IN yields null for it.
        values << name.toUpper();
    }
    sql += QStringLiteral(" AND UCASE(lenparamname) NOT IN (") + marks.join(u',') +
           QStringLiteral(") ORDER BY lenparam_id");
    QSqlQuery q = db::select(gConnCfg, sql, values);
    std::vector<Parameter> rows;
    while (q.next()) {
        rows.push_back({q.value(0).toInt(), q.value(1).toInt() == 0, db::text(q.value(2)),
                        db::text(q.value(3)), db::text(q.value(4))});
    }
    return rows;
}

// Keeps the candidate nearest to -1.0; the first of equal distances stays.
class Nearest {
public:
    // Commas become points first, because stored formulas and constants may carry a decimal comma.
    // A formula that cannot be evaluated is passed over and the other candidates still count.
    void offer(QString formula, const QString& name) {
        formula.replace(u',', u'.');
        const FormulaEvaluator::Result r = FormulaEvaluator::evaluate(formula);
        if (!r.ok()) {
            return;
        }
        // Results of -0.8 and -1.3 lie 0.2 and 0.3 away, so -0.8 is kept. Of -0.5 and -1.5, both
        // 0.5 away, the one offered first stays, which makes the key order of the criteria matter.
        const double distance = std::fabs(r.value - -1.0);
        if (!distance_ || distance < *distance_) {
            distance_ = distance;
            value_ = r.value;
            name_ = name.trimmed();
        }
    }

    // Rounding waits until here so that the candidates are compared at full precision. Without a
    // candidate the result is 0 and lensName keeps what the caller had in it.
    double finish(QString& lensName) const {
        if (!distance_) {
            return 0;
        }
        lensName = name_;
        return vb::Round(value_, 2);
    }

private:
    std::optional<double> distance_;
    double value_ = 0;
    QString name_;
};

}  // namespace

// Writes a number so that it can stand inside a formula. Negative values are bracketed: with
// -1.25, 5-RX becomes 5-(-1.25) and not 5--1.25. std::to_chars ignores the locale, so the decimal
// sign is always a point, and its shortest form reads back to the same double.
QString LensCalculator::numberText(double value) {
    if (value == 0) {
        return QStringLiteral("0");
    }
    // Fixed notation over the magnitudes of measurements, so that no exponent's letter meets a name.
    const double magnitude = std::fabs(value);
    const std::chars_format format =
        magnitude >= 1e-4 && magnitude < 1e15 ? std::chars_format::fixed : std::chars_format::scientific;
    char buffer[400];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    QString text = QString::fromLatin1(buffer, end.ptr - buffer);
    // Matches the upper-cased formulas: 0.00005 becomes 5E-05.
    text.replace(u'e', u'E');
    return value < 0 ? QStringLiteral("(") + text + u')' : text;
}

double LensCalculator::ComputeLensValueFA(int32_t lenTypeId, double lunAss, double keraMin, double keraMax,
                                          int32_t simulatorId, QString& lensName, double camAnt) {
    const std::vector<Criterion> rows =
        criteria(lenTypeId, simulatorId, QStringLiteral("FA"), "lencriterianame");
    const std::vector<Parameter> constants = parameters(
        lenTypeId, true, {QStringLiteral("keramin"), QStringLiteral("lunass"), QStringLiteral("keramax")});
    Nearest nearest;
    for (const Criterion& row : rows) {
        // The replacements below are case-sensitive and look for upper-case names, so the formula
        // has to be upper-cased first.
        QString formula = row.formula.toUpper();
        fill(formula, {{"KERAMIN", keraMin}, {"KERAMAX", keraMax}, {"LUNASS", lunAss}, {"CAMANT", camAnt}},
             Qt::CaseSensitive);
        for (const Parameter& constant : constants) {
            replaceName(formula, constant.name.toUpper(), constant.value, Qt::CaseSensitive);
        }
        nearest.offer(formula, row.name);
    }
    return nearest.finish(lensName);
}

double LensCalculator::ComputeLensValuePS(int32_t lenTypeId, double lunAss, double keraMin, double keraMax,
                                          double rx, int32_t simulatorId, QString& lensName, double camAnt) {
    const std::vector<Criterion> rows = criteria(lenTypeId, simulatorId, QStringLiteral("PS"), "lensname");
    const std::vector<Parameter> params =
        parameters(lenTypeId, false,
                   {QStringLiteral("keramin"), QStringLiteral("lunass"), QStringLiteral("keramax"),
                    QStringLiteral("keramedio"), QStringLiteral("param_a"), QStringLiteral("param_b"),
                    QStringLiteral("rx")});
    // Readings of 42 and 44 give 43, which also serves as the keratometry for the classic
    // parameter lookup.
    const double keraMedio = (keraMin + keraMax) / 2.0;
    double paramA = 0;
    double paramB = 0;
    GetClassicLensParams(lunAss, keraMedio, paramA, paramB);
    // A formula parameter's value depends only on the eye and the constants, the same for every criteria
    // row: evaluated once per calculation, not once per row, which keeps a proposal inside a key press.
    std::vector<QString> values;
    if (!rows.empty()) {
        for (const Parameter& param : params) {
            if (param.constant) {
                values.push_back(param.value);
                continue;
            }
            QString paramFormula = param.formula;
            // CAMANT is not among these names; the chamber depth is filled in only in the criteria
            // formulas further down.
            fill(paramFormula,
                 {{"KERAMIN", keraMin},
                  {"KERAMAX", keraMax},
                  {"LUNASS", lunAss},
                  {"KERAMEDIO", keraMedio},
                  {"PARAM_A", paramA},
                  {"PARAM_B", paramB},
                  {"RX", rx}},
                 Qt::CaseInsensitive);
            // numberText brackets a negative result before it enters the criteria formula. A
            // parameter formula that fails counts as 0 and does not stop the calculation.
            values.push_back(numberText(EvalLensParamFormula(lenTypeId, param.id, paramFormula)));
        }
    }
    Nearest nearest;
    for (const Criterion& row : rows) {
        QString formula = row.formula.toUpper();
        fill(formula,
             {{"KERAMIN", keraMin},
              {"KERAMAX", keraMax},
              {"LUNASS", lunAss},
              {"KERAMEDIO", keraMedio},
              {"PARAM_A", paramA},
              {"PARAM_B", paramB},
              {"RX", rx},
              {"CAMANT", camAnt}},
             Qt::CaseInsensitive);
        for (size_t i = 0; i < params.size(); ++i) {
            replaceName(formula, params[i].name.toUpper(), values[i], Qt::CaseInsensitive);
        }
        nearest.offer(formula, row.name);
    }
    return nearest.finish(lensName);
}

// Evaluates one parameter's formula after its fixed names have been filled in. Only the lens
// type's other constants are substituted, so a formula parameter cannot build on another formula
// parameter.
double LensCalculator::EvalLensParamFormula(int32_t lenTypeId, int32_t paramId, const QString& formula) {
    QString expression = formula.toUpper();
    QSqlQuery q = db::select(gConnCfg,
                             QStringLiteral("SELECT lenparamname, lenparmavalue FROM tblExZelLenParams "
                                            "WHERE lentype_id = ? AND lenparamtype = 0 AND lenparam_id <> ? "
                                            "ORDER BY lenparam_id"),
                             {lenTypeId, paramId});
    while (q.next()) {
        QString value = db::text(q.value(1));
        // The check uses a copy with a decimal point so that 1,5 passes as a number. Anything else
        // becomes 0, whereas the criteria formulas receive the constant's text as stored.
        if (!FormulaEvaluator::isNumber(QString(value).replace(u',', u'.'))) {
            value = QStringLiteral("0");
        }
        replaceName(expression, db::text(q.value(0)).toUpper(), value, Qt::CaseInsensitive);
    }
    expression.replace(u',', u'.');
    const FormulaEvaluator::Result r = FormulaEvaluator::evaluate(expression);
    return r.ok() ? r.value : 0;
}

// Takes the row with the smallest squared distance in both measurements. For 24 and 43, a row at
// 24.5 and 43.5 scores 0.5 and beats one at 23.5 and 44 with 1.25. The root is not needed for the
// ordering. Rows lacking a measurement come last, and equal distances go to the lowest
// classicparam_id.
void LensCalculator::GetClassicLensParams(double lunAss, double keraMedia, double& paramA, double& paramB) {
    QSqlQuery q = db::select(gConnCfg,
                             QStringLiteral("SELECT param_a, param_b FROM tblExZelLenClassicParams, "
                                            "(SELECT ? AS l, ? AS k) ORDER BY "
                                            "(lunass - l) * (lunass - l) + (keramedia - k) * (keramedia - k) "
                                            "NULLS LAST, classicparam_id LIMIT 1"),
                             {lunAss, keraMedia});
    if (q.next()) {
        paramA = q.value(0).toDouble();
        paramB = q.value(1).toDouble();
    } else {
        // An empty table gives 0 for both, so the formulas still receive a number in place of each
        // name.
        paramA = 0;
        paramB = 0;
    }
}
