#pragma once

#include <QString>
#include <cstdint>

// The lens value that the examination window proposes for one eye, from the lens tables of the
// configuration database (gConnCfg, read only, every value bound). No state between calls and no window:
// the window's operations of the same names call these, and tests call them directly.
//
// Each criteria row of the lens type (simulator_id the simulator or 0, crystallinestatus_id the state of
// code "FA" or "PS" or 0, in key order) is a candidate formula. Its text is turned into upper case, its
// placeholders are replaced by plain substring replacement in a fixed order, and it is evaluated by
// FormulaEvaluator; the result nearest to -1.0 wins (the earlier row on equal distance) and is rounded to
// two decimals with halves to the even neighbour. A row whose formula does not evaluate is left out.
//
// Texts reach the evaluator in one form whatever the user's locale: a number as its shortest exact text
// with "." ("(-2.5)" in parentheses when negative, so that "KERAMIN^2" squares the whole number), a
// constant's value as stored, and every "," of the filled formula turned into ".".
class LensCalculator {
public:
    // The FA calculation. Placeholders, case-sensitive after the upper-casing: KERAMIN, KERAMAX, LUNASS,
    // CAMANT; then each constant (lenparamtype 0) of the lens type in key order, its upper-cased name
    // replaced by its stored value, except the constants named KERAMIN, LUNASS or KERAMAX in any case.
    // The lens name becomes the winning row's trimmed lencriterianame; without a result it is left as
    // passed and the value is 0.
    static double ComputeLensValueFA(int32_t lenTypeId, double lunAss, double keraMin, double keraMax,
                                     int32_t simulatorId, QString& lensName, double camAnt);

    // The PS calculation. Placeholders, in any letter case: KERAMIN, KERAMAX, LUNASS, KERAMEDIO (the mean
    // of the two keratometries), PARAM_A and PARAM_B (GetClassicLensParams of the axial length and that
    // mean), RX, CAMANT; then each parameter of the lens type in key order (names KERAMIN, LUNASS, KERAMAX,
    // KERAMEDIO, PARAM_A, PARAM_B and RX left out): a constant by its stored value, a formula parameter by
    // the number EvalLensParamFormula gives for its formula with the same placeholders but CAMANT filled
    // in. The lens name comes from lensname.
    static double ComputeLensValuePS(int32_t lenTypeId, double lunAss, double keraMin, double keraMax,
                                     double rx, int32_t simulatorId, QString& lensName, double camAnt);

    // A formula parameter's value: the formula in upper case with the lens type's constants other than
    // the parameter itself replaced by name in any case and key order (a value that is not one number
    // counts as "0"), evaluated; 0 when it does not evaluate. Not rounded.
    static double EvalLensParamFormula(int32_t lenTypeId, int32_t paramId, const QString& formula);

    // param_a and param_b of the classic row nearest to (lunass, keramedia) = (lunAss, keraMedia), the
    // lower key among rows at the same distance and rows without a point last; 0 and 0 when the table
    // is empty.
    static void GetClassicLensParams(double lunAss, double keraMedia, double& paramA, double& paramB);

    // The text a number takes in a formula.
    static QString numberText(double value);
};
