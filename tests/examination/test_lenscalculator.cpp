/*
 * Checks how LensCalculator turns rows of the configuration database into a lens value and a lens
 * name, for the FA and the PS calculation. A test writes criteria, parameter and classic rows
 * through the fixture's helpers, runs fa() or ps() for an Eye, and compares the Outcome. Criteria
 * formulas have placeholders and stored constants replaced by text and are then evaluated; the
 * result nearest to -1 wins. The two calculations differ in the placeholders they know, in how
 * they match constant names and in the column the name comes from. Many tables run under a dot and
 * a comma locale, since numbers pass through text on the way.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "examination/lenscalculator.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"

namespace {

// The fixture stores the codes FA and PS under these ids. The calculation has to find the id
// through the code, as WhichCriteriaRowsApply shows by deleting those rows.
constexpr int kFa = 4;
constexpr int kPs = 7;
constexpr int kLens = 1;
constexpr int kSimulator = 2;

// The default eye has a mean of (42.25 + 43.75) / 2 = 43 for KERAMEDIO, an exact number that keeps
// expected values easy to work out.
struct Eye {
    double lunAss = 23.5;
    double keraMin = 42.25;
    double keraMax = 43.75;
    double rx = 0.5;
    double camAnt = 3.1;
    int simulator = kSimulator;
};

struct Outcome {
    double value;
    QString name;
};

// Fixture rows in the lens tables of the configuration copy; the crystalline states FA and PS.
class LensCalculation : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the statements below would run on a database that was not set up.
        if (HasFatalFailure()) {
            return;
        }
        configSql("DELETE FROM tblExCrystallineStatus");
        configSql(
            "INSERT INTO tblExCrystallineStatus (crystallinestatus_id, crystallinestatuscode) VALUES (?, "
            "'FA'), "
            "(?, 'PS')",
            {kFa, kPs});
        // Rows already in the configuration copy would compete with those of a test, so each test
        // starts with these tables empty.
        for (const char* table : {"tblExZelLenCriteria", "tblExZelLenParams", "tblExZelLenClassicParams"}) {
            configSql(QStringLiteral("DELETE FROM ") + table);
        }
    }

    // A crystalline state of 0 makes the row apply to both calculations, and a simulator of 0 to
    // each simulator. If psName is left out, both name columns get the same name; a null in both
    // needs a null name as well.
    static void criterion(const QString& formula, const QVariant& name = QString(), int crystalline = 0,
                          int simulator = kSimulator, int lensType = kLens,
                          const QVariant& psName = QVariant()) {
        configSql(
            "INSERT INTO tblExZelLenCriteria (lentype_id, simulator_id, crystallinestatus_id, "
            "lencriteriaformula, lencriterianame, lensname) VALUES (?, ?, ?, ?, ?, ?)",
            {lensType, simulator, crystalline, formula, name, psName.isValid() ? psName : name});
    }
    // Type 0 marks a constant. Its value is stored as text, so a test can also store "1,5", "2+1"
    // or "abc".
    static void constant(int id, const QString& name, const QString& value, int lensType = kLens) {
        configSql(
            "INSERT INTO tblExZelLenParams (lenparam_id, lentype_id, lenparamtype, lenparamname, "
            "lenparmavalue) "
            "VALUES (?, ?, 0, ?, ?)",
            {id, lensType, name, value});
    }
    // Type 1 marks a parameter with a formula of its own, which the PS calculation works out
    // before using it.
    static void formulaParameter(int id, const QString& name, const QString& formula, int lensType = kLens) {
        configSql(
            "INSERT INTO tblExZelLenParams (lenparam_id, lentype_id, lenparamtype, lenparamname, "
            "lenparamformula) "
            "VALUES (?, ?, 1, ?, ?)",
            {id, lensType, name, formula});
    }
    // lunAss is a QVariant so that a row can hold a null there.
    static void classic(int id, const QVariant& lunAss, double keraMedia, double a, double b) {
        configSql(
            "INSERT INTO tblExZelLenClassicParams (classicparam_id, lunass, keramedia, param_a, param_b) "
            "VALUES (?, ?, ?, ?, ?)",
            {id, lunAss, keraMedia, a, b});
    }
    // The crystalline states stay, so a test that deletes them has to do so itself.
    static void clearRows() {
        configSql("DELETE FROM tblExZelLenCriteria");
        configSql("DELETE FROM tblExZelLenParams");
        configSql("DELETE FROM tblExZelLenClassicParams");
    }

    // The name goes in as "as passed" and is handed over by reference, so a test can tell a name
    // left alone from one set to an empty text.
    static Outcome fa(const Eye& eye = {}, int lensType = kLens) {
        QString name = QStringLiteral("as passed");
        const double value = LensCalculator::ComputeLensValueFA(lensType, eye.lunAss, eye.keraMin,
                                                                eye.keraMax, eye.simulator, name, eye.camAnt);
        return {value, name};
    }
    static Outcome ps(const Eye& eye = {}, int lensType = kLens) {
        QString name = QStringLiteral("as passed");
        const double value = LensCalculator::ComputeLensValuePS(
            lensType, eye.lunAss, eye.keraMin, eye.keraMax, eye.rx, eye.simulator, name, eye.camAnt);
        return {value, name};
    }

    // The body once under a "." locale and once under a "," locale.
    static void inBothLocales(const std::function<void(const std::string&)>& body) {
        for (const QLocale& locale : {dotLocale(), commaLocale()}) {
            ScopedLocale scoped(locale);
            // The locale's name goes to the body for its failure messages, since the same case
            // runs twice.
            body(" in " + locale.name().toStdString());
        }
    }
};

}  // namespace

// What counts is the distance to -1. Both -0.5 and -1.5 are 0.5 away, so the earlier row wins;
// -0.99 at 0.01 beats -1.02 at 0.02 in either order; -2.5 at 1.5 beats 1 at 2. Rows that are empty
// or fail drop out, which leaves the 4. The winner's name comes back without its outer blanks.
TEST_F(LensCalculation, TheResultNearestToMinusOneWinsAndTheFirstOfATie) {
    const struct {
        std::vector<std::pair<const char*, const char*>> rows;
        double value;
        const char* name;
    } cases[] = {
        {{{"-0.5", " first "}, {"-1.5", "second"}}, -0.5, "first"},
        {{{"-1.5", "first"}, {"-0.5", "second"}}, -1.5, "first"},
        {{{"3", "a"}, {"-1", "exact"}, {"-1.0", "later"}, {"-0.99", "near"}}, -1, "exact"},
        {{{"-0.99", "a"}, {"-1.02", "b"}}, -0.99, "a"},
        {{{"-1.02", "a"}, {"-0.99", "b"}}, -0.99, "b"},
        {{{"1", "a"}, {"-2.5", "b"}}, -2.5, "b"},
        {{{"X", "unknown"}, {"1/0", "failed"}, {"4", "number"}, {"", "empty"}}, 4, "number"},
    };
    inBothLocales([&](const std::string& where) {
        for (const auto& c : cases) {
            clearRows();
            for (const auto& [formula, name] : c.rows) {
                criterion(formula, name);
            }
            for (const Outcome& o : {fa(), ps()}) {
                EXPECT_EQ(o.value, c.value) << c.rows.front().first << where;
                EXPECT_EQ(o.name, c.name) << c.rows.front().first << where;
            }
        }
    });
}

// 2.125 and 2.375 are exact in binary and so true halves: they go to the even last digit, 2.12 and
// 2.38. 2.135 has no exact binary form; treated as a half it would become 2.14, but the value held
// gives 2.13.
TEST_F(LensCalculation, HalvesRoundToTheEvenNeighbour) {
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"2.125", 2.12}, {"2.375", 2.38}, {"-1.125", -1.12}, {"2.135", 2.13}, {"1/3", 0.33}, {"-0.004", 0},
    };
    inBothLocales([&](const std::string& where) {
        for (const auto& c : cases) {
            clearRows();
            criterion(c.formula, "row");
            EXPECT_EQ(fa().value, c.value) << c.formula << where;
        }
    });
}

// The first set has no rows at all, the second has only formulas that fail or are empty. Both must
// look the same to the caller.
TEST_F(LensCalculation, WithoutANumericResultTheValueIsZeroAndTheNameAsPassed) {
    for (const auto& rows : std::vector<std::vector<const char*>>{{}, {"X+1", "1/0", "SQR(-1)", "(1", ""}}) {
        clearRows();
        for (const char* formula : rows) {
            criterion(formula, "row");
            criterion(formula, "row", kPs);
        }
        for (const Outcome& o : {fa(), ps()}) {
            EXPECT_EQ(o.value, 0) << rows.size();
            EXPECT_EQ(o.name, "as passed") << rows.size();
        }
    }
}

// A row of value 5 always applies; a probe row of value -1 wins exactly when it applies too.
TEST_F(LensCalculation, WhichCriteriaRowsApply) {
    // The lens type must match exactly. The simulator must match or be 0 in the row, and the state
    // must be the calculation's own or 0. State 9 belongs to neither calculation, so its probe
    // loses in both.
    const struct {
        int lensType;
        int simulator;
        int crystalline;
        bool inFa;
        bool inPs;
    } cases[] = {
        {kLens, kSimulator, kFa, true, false},
        {kLens, kSimulator, kPs, false, true},
        {kLens, 0, kFa, true, false},
        {kLens, kSimulator, 0, true, true},
        {kLens, 0, 0, true, true},
        {2, kSimulator, 0, false, false},
        {kLens, 3, 0, false, false},
        {kLens, kSimulator, 9, false, false},
    };
    for (const auto& c : cases) {
        clearRows();
        criterion("5", "base", 0);
        criterion("-1", "probe", c.crystalline, c.simulator, c.lensType);
        const std::string what = std::to_string(c.lensType) + " " + std::to_string(c.simulator) + " " +
                                 std::to_string(c.crystalline);
        // The probe's -1 is at distance 0 and the base row's 5 at distance 6, so a 5 means that
        // the probe was not considered.
        EXPECT_EQ(fa().value, c.inFa ? -1 : 5) << what;
        EXPECT_EQ(ps().value, c.inPs ? -1 : 5) << what;
    }

    // Without a row for a code only the rows for every state apply.
    clearRows();
    // The probes below still carry the ids 4 and 7, yet neither applies, because no code leads to
    // those ids any more.
    configSql("DELETE FROM tblExCrystallineStatus");
    criterion("5", "base", 0);
    criterion("-1", "probe", kFa);
    criterion("-1", "probe", kPs);
    EXPECT_EQ(fa().value, 5);
    EXPECT_EQ(ps().value, 5);
}

// FA takes lencriterianame and PS takes lensname, both trimmed. A null name on a winning row gives
// an empty text and not the name that was passed in.
TEST_F(LensCalculation, TheNamesComeFromTheirOwnColumns) {
    criterion("-1", " criteria name ", kFa, kSimulator, kLens, " lens name ");
    criterion("-1", " criteria name ", kPs, kSimulator, kLens, " lens name ");
    EXPECT_EQ(fa().name, "criteria name");
    EXPECT_EQ(ps().name, "lens name");
    clearRows();
    criterion("-1", QVariant(), 0, kSimulator, kLens, QVariant());
    EXPECT_EQ(fa().name, "");
    EXPECT_EQ(ps().name, "");
}

// A formula is put in upper case, its decimal commas become points, and each placeholder is
// replaced by the eye's number. Names that only the PS calculation fills in stay as unknown names,
// so the row fails and the value is 0.
TEST_F(LensCalculation, FixedPlaceholdersOfTheFaCalculation) {
    const Eye eye{23.5, 42.25, 43.75, 0.5, 3.1, kSimulator};
    const Eye negative{-1.5, -2, 0, 0, 0.25, kSimulator};
    // A minimum of -2 goes in as "(-2)", so KERAMIN^2 is 4; pasted bare it would read -2^2 = -4.
    // KERAMINKERAMIN turns into "42.2542.25", which is not a number, so the result is 0.
    const struct {
        Eye eye;
        const char* formula;
        double value;
    } cases[] = {
        {eye, "KERAMIN", 42.25},
        {eye, "keramax", 43.75},
        {eye, "LunAss", 23.5},
        {eye, "camant", 3.1},
        {eye, "KERAMAX-KERAMIN+LUNASS*0+CAMANT*10", 32.5},
        {eye, "1,5+KERAMIN*0", 1.5},
        // The whole text is read in upper case, the exponent mark too.
        {eye, "1.5e1", 15},
        // A negative number is put in as a whole.
        {negative, "KERAMIN^2", 4},
        {negative, "5-KERAMIN", 7},
        {negative, "LUNASS*KERAMIN", 3},
        // The placeholders of the PS calculation are unknown here.
        {eye, "KERAMEDIO", 0},
        {eye, "RX+1", 0},
        {eye, "PARAM_A", 0},
        // Plain substring replacement.
        {eye, "KERAMINKERAMIN", 0},
    };
    inBothLocales([&](const std::string& where) {
        for (const auto& c : cases) {
            clearRows();
            criterion(c.formula, "row");
            EXPECT_DOUBLE_EQ(fa(c.eye).value, c.value) << c.formula << where;
        }
    });
}

TEST_F(LensCalculation, FixedPlaceholdersOfThePsCalculation) {
    // The eye's point is (23.5, 43). This row is 0.5 away and the next about 3.9, so PARAM_A and
    // PARAM_B come from here; a 200 in a result would mean the wrong row.
    classic(1, 23.0, 43.0, 118.5, -0.25);
    classic(2, 26.0, 40.0, 200, 200);
    const Eye eye{23.5, 42.25, 43.75, 0.5, 3.1, kSimulator};
    // A maximum of 0 is averaged like other numbers: (42.25 + 0) / 2 = 21.125, which rounds to the
    // even 21.12. The negative RX is put in as a whole, so RX^2 is 0.25.
    const Eye noKeraMax{23.5, 42.25, 0, -0.5, 3.1, kSimulator};
    const struct {
        Eye eye;
        const char* formula;
        double value;
    } cases[] = {
        {eye, "KERAMIN", 42.25},
        {eye, "keramax", 43.75},
        {eye, "LunAss", 23.5},
        {eye, "KeraMedio", 43},
        {eye, "param_a", 118.5},
        {eye, "PARAM_B", -0.25},
        {eye, "rx", 0.5},
        {eye, "CAMANT", 3.1},
        {eye, "PARAM_B*4", -1},
        {noKeraMax, "KERAMEDIO", 21.12},
        {noKeraMax, "RX^2", 0.25},
        // RX wherever those letters are: here inside a name, which then no longer reads.
        {eye, "RXA", 0},
        {eye, "1,25*4", 5},
        {eye, "1.5e1", 15},
    };
    inBothLocales([&](const std::string& where) {
        for (const auto& c : cases) {
            // clearRows would also remove the classic rows that PARAM_A and PARAM_B need.
            configSql("DELETE FROM tblExZelLenCriteria");
            criterion(c.formula, "row", kPs);
            EXPECT_DOUBLE_EQ(ps(c.eye).value, c.value) << c.formula << where;
        }
    });
}

// Constants are replaced one after another by key, as plain text. With K = 2 before K2, the
// formula K2 becomes "22"; with K2 first it becomes 5. Values go in without brackets, unlike the
// eye's numbers: with C = -2, C^2 reads -2^2 = -4, and with C = 2+1, C*2 reads 2+1*2 = 4.
TEST_F(LensCalculation, ConstantsByNameInKeyOrder) {
    const struct {
        std::vector<std::pair<const char*, const char*>> constants;
        const char* formula;
        double value;
    } cases[] = {
        {{{"K", "2"}, {"K2", "5"}}, "K2", 22},
        {{{"K2", "5"}, {"K", "2"}}, "K2", 5},
        {{{"kx", "1,5"}}, "KX*2", 3},
        {{{"Kx", "1.5"}}, "kx*2", 3},
        // Stored text, pasted as it is.
        {{{"C", "-2"}}, "C^2", -4},
        {{{"C", "-2"}}, "5-C", 7},
        {{{"C", "2+1"}}, "C*2", 4},
        {{{"C", "abc"}}, "C+1", 0},
        // Named like a fixed placeholder: never read, so the eye's own value stays.
        {{{"keramin", "100"}, {"LUNASS", "100"}, {"KeraMax", "100"}}, "KERAMIN+KERAMAX+LUNASS", 109.5},
        {{{"camant", "100"}}, "CAMANT", 3.1},
        // A constant without a name matches nothing.
        {{{"", "9"}}, "2", 2},
    };
    inBothLocales([&](const std::string& where) {
        for (const auto& c : cases) {
            clearRows();
            // Ids follow the order of the list, which fixes the order of replacement.
            int id = 1;
            for (const auto& [name, value] : c.constants) {
                constant(id++, name, value);
            }
            // The same name under lens type 2: a result built on 1000 would show that constants of
            // another type are read.
            constant(50, c.constants.front().first, "1000", 2);
            criterion(c.formula, "row");
            criterion(c.formula, "row", kPs);
            EXPECT_DOUBLE_EQ(fa().value, c.value) << c.formula << " FA" << where;
            EXPECT_DOUBLE_EQ(ps().value, c.value) << c.formula << " PS" << where;
        }
    });
}

// A constant's value is not searched for the fixed placeholders, so a constant A whose value is a
// placeholder's name shows whether the constant of that name is read.
TEST_F(LensCalculation, ConstantsNamedLikeFixedPlaceholdersAreLeftOut) {
    const struct {
        const char* name;
        bool outOfFa;
        bool outOfPs;
    } cases[] = {
        {"keramin", true, true},    {"LunAss", true, true},   {"KERAMAX", true, true},
        {"keramedio", false, true}, {"Param_A", false, true}, {"param_b", false, true},
        {"rx", false, true},        {"camant", false, false}, {"keramin2", false, false},
    };
    for (const auto& c : cases) {
        clearRows();
        // The name is in upper case because the FA calculation finds a later constant only in
        // upper-case text. A has the lower id, so its value is already in the formula when the
        // second constant is looked for.
        constant(1, "A", QString(c.name).toUpper());
        constant(2, c.name, "-1");
        criterion("A", "row");
        // If the second constant is read, A becomes its name and then -1. If it is left out, the
        // name stays in the text as an unknown name and the row gives 0. CAMANT is left out by
        // neither calculation.
        EXPECT_EQ(fa().value, c.outOfFa ? 0 : -1) << c.name;
        EXPECT_EQ(ps().value, c.outOfPs ? 0 : -1) << c.name;
    }
}

TEST_F(LensCalculation, TheFaCalculationMatchesConstantNamesByCase) {
    // A constant's value is put in as stored; a later constant of the FA calculation then matches only the
    // upper-case text, while the PS calculation ignores the case.
    constant(1, "A", "b");
    // After A has been replaced the formula is "b". FA looks for "B", finds nothing and fails on
    // an unknown name, giving 0; PS finds it and gives 3.
    constant(2, "B", "3");
    criterion("A", "row");
    criterion("A", "row", kPs);
    EXPECT_EQ(fa().value, 0);
    EXPECT_EQ(ps().value, 3);
}

// The PS calculation works out each parameter formula first and puts its number into the criterion
// as a whole: P = 0-3 makes P^2 equal 9, whereas a stored constant of -2 inside a formula still
// gives C^2 = -4. A formula that fails counts as 0, so P+1 is 1 and does not lose the row.
TEST_F(LensCalculation, FormulaParametersOfThePsCalculation) {
    const struct {
        // Each case writes its own rows, since the mix of constants and formulas and their ids
        // differ. In the first case the constant C has a higher id than the formula that uses it
        // and is still found.
        std::function<void()> rows;
        const char* formula;
        double value;
    } cases[] = {
        {[] { formulaParameter(1, "P", "keramin+C"), constant(2, "C", "2"); }, "P", 44.25},
        {[] { formulaParameter(1, "p", "KERAMEDIO*RX+PARAM_A-LUNASS"); }, "P", 21.5 + 10 - 23.5},
        {[] { formulaParameter(1, "P", "0-3"); }, "P^2", 9},
        {[] { formulaParameter(1, "P", "1/4"); }, "P*4", 1},
        // CAMANT is not filled in, so the formula fails and counts as 0.
        {[] { formulaParameter(1, "P", "CAMANT"); }, "P+1", 1},
        {[] { formulaParameter(1, "P", "1/0"); }, "P+1", 1},
        // Other formula parameters are not constants.
        {[] { formulaParameter(1, "P", "2"), formulaParameter(2, "Q", "P*2"); }, "P+Q", 2},
        // A constant that is not a number counts as 0 inside a parameter formula.
        {[] { constant(1, "C", "abc"), formulaParameter(2, "P", "C+1"); }, "P", 1},
        {[] { constant(1, "C", "1,5"), formulaParameter(2, "P", "C+1"); }, "P", 2.5},
        {[] { constant(1, "C", "-2"), formulaParameter(2, "P", "C^2"); }, "P", -4},
        {[] { formulaParameter(1, "P", "1,5*2"); }, "P", 3},
    };
    // This row lies exactly on the default eye's point (23.5, 43), so PARAM_A is 10 and the second
    // case gives 21.5 + 10 - 23.5 = 8.
    classic(1, 23.5, 43, 10, 20);
    inBothLocales([&](const std::string& where) {
        for (const auto& c : cases) {
            configSql("DELETE FROM tblExZelLenCriteria");
            configSql("DELETE FROM tblExZelLenParams");
            c.rows();
            criterion(c.formula, "row", kPs);
            EXPECT_DOUBLE_EQ(ps().value, c.value) << c.formula << where;
            // The FA calculation reads constants only.
            criterion(c.formula, "row", kFa);
            // Each formula contains P, which the FA calculation does not know, so its one
            // applicable row fails and the name stays untouched.
            EXPECT_EQ(fa().name, "as passed") << c.formula << where;
        }
    });
}

// Calls the parameter evaluation directly. Constants of the same lens type are filled in whatever
// their case; one that is not a number counts as 0, so Y+1 is 1. Constants of another type and
// formula parameters stay unknown, which gives 0. The result is not rounded: 1/3 comes back in
// full.
TEST_F(LensCalculation, ParameterFormulaEvaluation) {
    constant(1, "cX", "3");
    constant(2, "Y", "abc");
    constant(3, "Z", "0,5");
    constant(4, "keramin", "7");
    constant(5, "W", "100", 2);
    formulaParameter(6, "F", "9");
    constant(7, "", "8");
    // Id 10 belongs to no stored row. Id 1 is that of cX itself, and a parameter's own row is not
    // read for its formula, so CX*2 gives 0 there and 6 with id 10. A constant named keramin does
    // count here, unlike in a criterion.
    const struct {
        int paramId;
        const char* formula;
        double value;
    } cases[] = {
        {10, "cx*2", 6},    {1, "CX*2", 0},       {10, "Y+1", 1},     {10, "Z*4", 2},
        {10, "keramin", 7}, {10, "W", 0},         {10, "F", 0},       {10, "1,5+1", 2.5},
        {10, "2.5e1", 25},  {10, "1/3", 1.0 / 3}, {10, "SQR(-1)", 0}, {10, "", 0},
    };
    inBothLocales([&](const std::string& where) {
        for (const auto& c : cases) {
            EXPECT_EQ(LensCalculator::EvalLensParamFormula(kLens, c.paramId, c.formula), c.value)
                << c.formula << where;
        }
    });
}

TEST_F(LensCalculation, TheNearestClassicRow) {
    // Starting at 9 shows that an empty table makes the call write 0 to both and not leave them as
    // they were.
    double a = 9;
    double b = 9;
    LensCalculator::GetClassicLensParams(23.4, 43.4, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);

    // Key 7 is inserted before key 3, so the tie at (23.5, 43.5), halfway between the two, shows
    // that the lower key decides and not the order of insertion. The row with a null lunass must
    // never be chosen, although it has the lowest key.
    classic(7, 24.0, 44.0, 2, 20);
    classic(3, 23.0, 43.0, 1, 10);
    classic(1, QVariant(), 43.5, 99, 99);
    classic(4, 3.0, 0.0, 3, 30);
    classic(5, 2.0, 2.0, 4, 40);
    // From the origin, (2, 2) is about 2.83 away and (3, 0) is 3, so 4 and 40 are right; adding up
    // the two differences would give 4 against 3 and choose the other row.
    const struct {
        double lunAss;
        double keraMedia;
        double a;
        double b;
    } cases[] = {
        {23.4, 43.4, 1, 10},
        {23.6, 43.6, 2, 20},
        // Equally far from both: the lower key.
        {23.5, 43.5, 1, 10},
        // Straight-line distance: (2, 2) is nearer to the origin than (3, 0).
        {0, 0, 4, 40},
        {30, 50, 2, 20},
    };
    inBothLocales([&](const std::string& where) {
        for (const auto& c : cases) {
            LensCalculator::GetClassicLensParams(c.lunAss, c.keraMedia, a, b);
            EXPECT_EQ(a, c.a) << c.lunAss << " " << c.keraMedia << where;
            EXPECT_EQ(b, c.b) << c.lunAss << " " << c.keraMedia << where;
        }
    });
}

// These are the texts put into formulas, so the evaluator must be able to read them back: a point
// as decimal mark in each locale, a capital E as exponent mark, and brackets round a negative
// number so that a following ^ takes in its sign. Minus zero loses its sign. Plain digits hold
// down to 0.0001, while 1e-5 and 1e15 are written with an exponent of at least two digits.
TEST_F(LensCalculation, NumberTexts) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {23.5, "23.5"},
        {-2.5, "(-2.5)"},
        {0.1, "0.1"},
        {42.1, "42.1"},
        {1e-4, "0.0001"},
        {1e-5, "1E-05"},
        {1e15, "1E+15"},
        {123456789, "123456789"},
        {-1e20, "(-1E+20)"},
        {1.0 / 3, "0.3333333333333333"},
    };
    inBothLocales([&](const std::string& where) {
        for (const auto& c : cases) {
            EXPECT_EQ(LensCalculator::numberText(c.value), c.text) << c.text << where;
        }
    });
}
