/*
 * Checks the functions that fill combos, lists and text fields from the databases, turn ids into
 * codes or descriptions, and format numbers and dates. Most tests first replace the rows of a
 * table through the fixture, then call one function on a fresh control and compare its rows,
 * selection and signals with a table of cases. The language code, connection strings and clinic
 * connection are globals that the functions read, so a test sets them before the call. The last
 * tests bind data controls to live queries and follow them through refresh, file damage and
 * closing.
 */
#include "core/gui.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/datacontrol.h"
#include "platform/lookupcombo.h"
#include "platform/vberror.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"

namespace {

// The Italian and English texts go to the IT and EN columns. A row is enabled unless its
// initializer says otherwise, so most cases leave the flag out.
struct LookupRow {
    int id;
    QString it;
    QString en;
    bool enabled = true;
};

// Replaces the rows of a lookup table whose columns are base + "id", base + "IT", base + "EN", enabled.
void fillLookup(const QString& table, const QString& base, const std::vector<LookupRow>& rows) {
    // The tests compare whole lists, so rows already in the table would break them. Table and
    // column names are joined into the statement because SQL placeholders can stand only for
    // values.
    DatabaseTest::configSql("DELETE FROM " + table);
    for (const LookupRow& row : rows) {
        DatabaseTest::configSql("INSERT INTO " + table + " (" + base + "id, " + base + "IT, " + base +
                                    "EN, enabled) " + "VALUES (?, ?, ?, ?)",
                                {row.id, row.it, row.en, row.enabled ? 1 : 0});
    }
}

// Entitlements: one disabled row, and texts whose order depends on ignoring the case of every letter.
void fillEntitled() {
    // Ignoring case for ASCII letters alone is not enough here: É has a lower code than é, so Écru
    // would come before ébano. With the case of both ignored, b decides against c and ébano comes
    // first. Plain code order would also put the two accented words after Zeta instead of between
    // Beta and Gamma.
    fillLookup("tblEntitled", "entitled_",
               {{1, "Zeta", "Zed"},
                {2, "alfa", "Alpha"},
                {3, "Beta", "Beta", false},
                {4, "Gamma", "Gamma"},
                {5, "ébano", "Ebony"},
                {6, "Écru", "Ecru"}});
}

QStringList itemTexts(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) {
        texts << combo.itemText(i);
    }
    return texts;
}

// The id of a combo row is kept in the item's user data, apart from the text shown.
QList<int> itemIds(const QComboBox& combo) {
    QList<int> ids;
    for (int i = 0; i < combo.count(); ++i) {
        ids << combo.itemData(i).toInt();
    }
    return ids;
}

// Each row as its id and description columns.
QStringList rowsOf(const LookupCombo& list) {
    QStringList rows;
    for (int i = 0; i < list.rowCount(); ++i) {
        // Gives the form that addRow takes, so an expected row reads "2;alfa" and the empty row
        // "-1;".
        rows << list.columnText(i, 0) + ';' + list.columnText(i, 1);
    }
    return rows;
}

// Runs the body and hands back the VbError it raised, so that a test can look at its number and
// description. If nothing is raised, the failure is recorded and an error with number 0 is
// returned, which lets the caller's own checks run on. Exceptions of other types pass through.
template <typename F>
VbError errorOf(F body) {
    try {
        body();
    } catch (const VbError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return VbError(0, QString());
}

class Gui : public DatabaseTest {};

}  // namespace

TEST_F(Gui, EachKindReadsItsOwnTable) {
    const struct {
        int kind;
        const char* table;
        const char* base;
        bool combo;
        // Differs from kind in the last row alone: the ring table is list kind 18 but description
        // kind 19, because description kind 18 gives the full text of a lens type.
        int descriptionKind;
    } kinds[] = {
        {0, "tblCountry", "country_", true, 0},
        {1, "tblEntitled", "entitled_", true, 1},
        {2, "tblInfirmity", "infirmity_", true, 2},
        {3, "tblProfession", "profession_", true, 3},
        {4, "tblSex", "sex_", true, 4},
        {5, "tblSubsidy", "subsidy_", true, 5},
        {6, "tblExFilter", "exfilter_", true, 6},
        {7, "tblExAdd", "exadd_", true, 7},
        {8, "tblExUsage", "exusage_", true, 8},
        {9, "tblExPatology", "expatology_", true, 9},
        {10, "tblExZelSimulator", "simulator_", true, 10},
        {12, "tblExCrystallineStatus", "crystallinestatus_", true, 12},
        {15, "tblExMicroperimetria", "exmicro_", false, 15},
        {16, "tblExEyeFeature", "eyefeature_", false, 16},
        {17, "tblExZelLenTypes", "lentype_", false, 17},
        {18, "tblExZelBroltRing", "broltring_", false, 19},
    };
    // The tables are all filled before the first is read, and the texts carry the kind's number. A
    // kind that read its neighbour's table would show, say, "a8" where "a9" is expected.
    for (const auto& k : kinds) {
        const QString n = QString::number(k.kind);
        fillLookup(k.table, k.base, {{1, "Z" + n, "en"}, {2, "a" + n, "en"}, {3, "M" + n, "en", false}});
    }
    for (const auto& k : kinds) {
        const QString n = QString::number(k.kind);
        LookupCombo list;
        LoadLookupList(&list, k.kind, -1, true);
        // The order is by text without regard to case, so a9 (id 2) comes before Z9 (id 1). M9 is
        // disabled and left out, and the empty row stands first with id -1.
        EXPECT_EQ(rowsOf(list), QStringList({"-1;", "2;a" + n, "1;Z" + n})) << k.table;

        QComboBox combo;
        if (k.combo) {
            LoadLookupCombo(&combo, k.kind, -1, false);
            EXPECT_EQ(itemTexts(combo), QStringList({"a" + n, "Z" + n})) << k.table;
            EXPECT_EQ(itemIds(combo), QList<int>({2, 1})) << k.table;
        } else {
            // The four kinds marked false are served as lists but refused for a plain combo.
            EXPECT_THROW(LoadLookupCombo(&combo, k.kind, -1, false), VbError) << k.table;
        }
        EXPECT_EQ(GetLookupDescription(k.descriptionKind, 2), "a" + n) << k.table;
    }
}

// Kinds 13 and 14 differ from the other lookups: rows come by id and not by text, so Zeta (1)
// stays ahead of alfa (2). Test names follow the language, while the names of languages read the
// same in both.
TEST_F(Gui, TestNamesAndLanguagesAreEveryRowInKeyOrder) {
    configSql("DELETE FROM tblTestName");
    configSql(
        "INSERT INTO tblTestName (test_id, testname_IT, testname_EN) VALUES "
        "(1, 'Zeta', 'Zed'), (2, 'alfa', 'alpha')");
    configSql("DELETE FROM tblLanguage");
    configSql(
        "INSERT INTO tblLanguage (language_id, lngcode, lngdesc) VALUES (1, 'IT', 'Italiano'), "
        "(2, 'EN', 'English')");
    const struct {
        const char* language;
        int kind;
        QStringList texts;
    } cases[] = {
        {"IT", 13, {"Zeta", "alfa"}},
        {"EN", 13, {"Zed", "alpha"}},
        {"IT", 14, {"Italiano", "English"}},
        {"EN", 14, {"Italiano", "English"}},
    };
    for (const auto& c : cases) {
        gLangCode = c.language;
        QComboBox combo;
        LoadLookupCombo(&combo, c.kind, 2, false);
        EXPECT_EQ(itemTexts(combo), c.texts) << c.kind << c.language;
        // Id 2 was asked for, and in key order it is the second row.
        EXPECT_EQ(combo.currentIndex(), 1) << c.kind << c.language;

        LookupCombo list;
        LoadLookupList(&list, c.kind, -1, false);
        EXPECT_EQ(rowsOf(list), QStringList({"1;" + c.texts[0], "2;" + c.texts[1]})) << c.kind << c.language;

        // These two kinds can fill a control but have no description lookup.
        EXPECT_THROW(GetLookupDescription(c.kind, 1), VbError) << c.kind;
    }
}

TEST_F(Gui, ListsShowEnabledRowsAndTheRecordsOwnDisabledRow) {
    fillEntitled();
    const struct {
        int selectedId;
        QStringList texts;
    } cases[] = {
        {-1, {"", "alfa", "ébano", "Écru", "Gamma", "Zeta"}},
        {3, {"", "alfa", "Beta", "ébano", "Écru", "Gamma", "Zeta"}},
    };
    for (const auto& c : cases) {
        QComboBox combo;
        LoadLookupCombo(&combo, 1, c.selectedId, true);
        EXPECT_EQ(itemTexts(combo), c.texts) << c.selectedId;

        LookupCombo list;
        LoadLookupList(&list, 1, c.selectedId, true);
        QStringList descriptions;
        for (int i = 0; i < list.rowCount(); ++i) {
            descriptions << list.itemText(i);
        }
        EXPECT_EQ(descriptions, c.texts) << c.selectedId;
    }
}

// The language picks the column for both the text and the sort. The ids change places in neither
// language: Uomo and Male are id 1 and sort second, so the same selected id has to show the text
// of the current language.
TEST_F(Gui, TextsFollowTheCurrentLanguage) {
    fillLookup("tblSex", "sex_", {{1, "Uomo", "Male"}, {2, "Donna", "Female"}});
    const struct {
        const char* language;
        QStringList texts;
        const char* description;
    } cases[] = {{"IT", {"Donna", "Uomo"}, "Uomo"}, {"EN", {"Female", "Male"}, "Male"}};
    for (const auto& c : cases) {
        gLangCode = c.language;
        QComboBox combo;
        LoadLookupCombo(&combo, 4, 1, false);
        EXPECT_EQ(itemTexts(combo), c.texts) << c.language;
        EXPECT_EQ(combo.currentText(), c.description) << c.language;
        EXPECT_EQ(GetLookupDescription(4, 1), c.description) << c.language;
    }
}

// A semicolon separates the columns of a LookupCombo row, so one inside a description has to be
// replaced, here by a comma. Left as it was, " bilaterale" would land in column 2 and the shown
// text would be cut to "Cataratta". Row 0 is the empty row, so the record is row 1.
TEST_F(Gui, SemicolonInADescriptionDoesNotSplitTheRow) {
    fillLookup("tblExPatology", "expatology_", {{1, "Cataratta; bilaterale", ""}});
    LookupCombo list;
    LoadLookupList(&list, 9, 1, true);
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.itemText(1), "Cataratta, bilaterale");
    EXPECT_EQ(list.columnText(1, 0), "1");
    EXPECT_EQ(list.columnText(1, 2), "");
    EXPECT_EQ(list.text(), "Cataratta, bilaterale");
}

// A list chooses a row only for an id it holds. Id 99 chooses nothing, and neither does -1,
// although the empty row carries that id. With the empty row in front, id 1 is row 2: "-1;",
// "2;alfa", "1;Zeta".
TEST_F(Gui, LoadLookupListChoosesOnlyAMatchingRow) {
    fillLookup("tblEntitled", "entitled_", {{1, "Zeta", ""}, {2, "alfa", ""}});
    const struct {
        int selectedId;
        bool emptyRow;
        QStringList rows;
        int currentRow;
        const char* text;
    } cases[] = {
        {99, true, {"-1;", "2;alfa", "1;Zeta"}, -1, ""}, {-1, true, {"-1;", "2;alfa", "1;Zeta"}, -1, ""},
        {99, false, {"2;alfa", "1;Zeta"}, -1, ""},       {1, true, {"-1;", "2;alfa", "1;Zeta"}, 2, "Zeta"},
        {2, false, {"2;alfa", "1;Zeta"}, 0, "alfa"},
    };
    for (const auto& c : cases) {
        LookupCombo list;
        // A chosen row from an earlier fill, which has to be gone afterwards together with its
        // selection and text.
        list.addRow("7;vecchia");
        list.setCurrentRow(0);
        LoadLookupList(&list, 1, c.selectedId, c.emptyRow);
        EXPECT_EQ(rowsOf(list), c.rows) << c.selectedId;
        EXPECT_EQ(list.currentRow(), c.currentRow) << c.selectedId;
        EXPECT_EQ(list.text(), c.text) << c.selectedId;
        // With no current row the id column reads as empty text, so callers see "" and not "-1".
        EXPECT_EQ(list.currentColumnText(0), c.currentRow < 0 ? "" : QString::number(c.selectedId));
    }
}

// Where a LookupCombo is left without a choice, a plain combo falls back to its first row: id 99
// gives index 0, which is the empty row if there is one and alfa otherwise.
TEST_F(Gui, LoadLookupComboSelectsTheRecordsRowElseTheFirst) {
    fillLookup("tblEntitled", "entitled_", {{1, "Zeta", ""}, {2, "alfa", ""}});
    const struct {
        int selectedId;
        bool emptyRow;
        int index;
        const char* text;
    } cases[] = {
        {-1, true, 0, ""},     {-1, false, 0, "alfa"}, {1, true, 2, "Zeta"},
        {1, false, 1, "Zeta"}, {99, true, 0, ""},      {99, false, 0, "alfa"},
    };
    for (const auto& c : cases) {
        QComboBox combo;
        LoadLookupCombo(&combo, 1, c.selectedId, c.emptyRow);
        // A second fill that ends on the same row still tells the window, once and with the full list.
        QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
        int countSeen = -1;
        // Notes how many rows the combo has at the moment of the signal. A signal sent while the
        // rows were still being added would show fewer than the full 2, or 3 with the empty row.
        // It is connected after the first fill, so it sees the second one alone.
        QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { countSeen = combo.count(); });
        LoadLookupCombo(&combo, 1, c.selectedId, c.emptyRow);
        EXPECT_EQ(combo.currentIndex(), c.index) << c.selectedId << c.emptyRow;
        EXPECT_EQ(combo.currentText(), c.text) << c.selectedId << c.emptyRow;
        // Stops the test here if there was no signal, since the next line reads the first one.
        ASSERT_EQ(changed.count(), 1) << c.selectedId << c.emptyRow;
        EXPECT_EQ(changed[0][0].toInt(), c.index);
        EXPECT_EQ(countSeen, c.emptyRow ? 3 : 2);
    }
}

// With no records the combo still selects its empty row, and without that row it ends with index
// -1. The list has the empty row but leaves it unchosen. A description lookup on an empty table
// gives empty text and no error.
TEST_F(Gui, EmptyLookupTableLeavesOnlyTheEmptyRow) {
    configSql("DELETE FROM tblEntitled");
    QComboBox combo;
    LoadLookupCombo(&combo, 1, -1, true);
    EXPECT_EQ(itemTexts(combo), QStringList({""}));
    EXPECT_EQ(combo.currentIndex(), 0);
    LoadLookupCombo(&combo, 1, -1, false);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentIndex(), -1);

    LookupCombo list;
    LoadLookupList(&list, 1, -1, true);
    EXPECT_EQ(rowsOf(list), QStringList({"-1;"}));
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_EQ(GetLookupDescription(1, -1), "");
}

// An unknown kind has to be refused before the control is cleared, otherwise the window would lose
// its rows and its selection along with the error. Each control is filled first and compared again
// after every refused call.
TEST_F(Gui, UnservedKindsFailAndLeaveTheControlAsItWas) {
    fillEntitled();
    QComboBox combo;
    LoadLookupCombo(&combo, 1, 4, false);
    const QStringList comboBefore = itemTexts(combo);
    // Kinds 15 to 18 are valid for a list but not for a combo, which is why the next loop tries
    // fewer numbers.
    for (const int kind : {-1, 11, 15, 16, 17, 18, 19}) {
        EXPECT_THROW(LoadLookupCombo(&combo, kind, 4, false), VbError) << kind;
        EXPECT_EQ(itemTexts(combo), comboBefore) << kind;
        EXPECT_EQ(combo.currentText(), "Gamma") << kind;
    }

    LookupCombo list;
    LoadLookupList(&list, 1, 4, true);
    const QStringList listBefore = rowsOf(list);
    for (const int kind : {-1, 11, 19}) {
        EXPECT_THROW(LoadLookupList(&list, kind, 4, true), VbError) << kind;
        EXPECT_EQ(rowsOf(list), listBefore) << kind;
        EXPECT_EQ(list.text(), "Gamma") << kind;
    }

    // Here 18 and 19 are valid, and 13 and 14 are not, so the numbers of this function cannot be
    // taken from those of the two loaders.
    for (const int kind : {-1, 11, 13, 14, 20}) {
        EXPECT_THROW(GetLookupDescription(kind, 1), VbError) << kind;
    }
}

// The language code becomes the end of a column name, so it has to name a real column as a whole.
// The second and third codes would form working statements if they were simply joined into the
// SQL. The error must quote the full name, such as entitled_DE, and the controls must keep the
// rows they had.
TEST_F(Gui, LanguageCodeMustNameAColumn) {
    fillEntitled();
    QComboBox combo;
    LoadLookupCombo(&combo, 1, 4, false);
    LookupCombo list;
    LoadLookupList(&list, 1, 4, false);
    for (const char* code :
         {"DE", "IT FROM tblEntitled; --", "IT AS DESCR FROM tblLabels UNION SELECT 1, 2 --"}) {
        gLangCode = code;
        const QString column = "entitled_" + gLangCode;
        EXPECT_TRUE(errorOf([&] { LoadLookupCombo(&combo, 1, 4, false); }).description().contains(column))
            << code;
        EXPECT_TRUE(errorOf([&] { LoadLookupList(&list, 1, 4, false); }).description().contains(column))
            << code;
        EXPECT_TRUE(errorOf([&] { GetLookupDescription(1, 4); }).description().contains(column)) << code;
        EXPECT_EQ(combo.currentText(), "Gamma") << code;
        EXPECT_EQ(list.text(), "Gamma") << code;
    }
}

// Kinds 17 and 18 read the short and the full text of the same lens type. A disabled row gives
// empty text, like an id that does not exist, even though the lists can still show a record's own
// disabled row.
TEST_F(Gui, LookupDescriptions) {
    configSql("DELETE FROM tblExZelLenTypes");
    configSql(
        "INSERT INTO tblExZelLenTypes (lentype_id, lentype_IT, lentypefulldesc_IT, enabled) VALUES "
        "(1, 'Monofocale', 'Lente monofocale in camera posteriore', 1), (2, 'Torica', 'Lente torica', 0)");
    fillLookup("tblExZelBroltRing", "broltring_",
               {{1, "Anello B", ""}, {2, "anello a", ""}, {3, "Anello C", "", false}});
    const struct {
        int kind;
        int id;
        const char* description;
    } cases[] = {
        {17, 1, "Monofocale"}, {18, 1, "Lente monofocale in camera posteriore"},
        {17, 2, ""},           {18, 2, ""},
        {19, 2, "anello a"},   {19, 3, ""},
        {19, 99, ""},          {19, -1, "Anello B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetLookupDescription(c.kind, c.id), c.description) << c.kind << " " << c.id;
    }
}

// Row 0 is the empty row, so the numbers start at row 1. Kind 0 runs from -40 to 40 in steps of
// 0.25, which is 321 values and 322 rows; row 162 is -40 + 161 * 0.25 = 0.25. Kind 4 counts down
// from 12 to 1. Kinds without a range raise no error and leave just the empty row.
TEST_F(Gui, NumberRangeLists) {
    const struct {
        int kind;
        bool plusSign;
        int rows;
        std::vector<std::pair<int, const char*>> probes;
    } cases[] = {
        {0,
         true,
         322,
         {{0, ""}, {1, "-40.00"}, {160, "-0.25"}, {161, "0.00"}, {162, "+0.25"}, {321, "+40.00"}}},
        {0, false, 322, {{162, "0.25"}, {321, "40.00"}}},
        {1, true, 74, {{1, "-9.00"}, {37, "0.00"}, {38, "+0.25"}, {73, "+9.00"}}},
        {2, false, 38, {{1, "0"}, {2, "5"}, {37, "180"}}},
        {2, true, 38, {{1, "0"}, {2, "+5"}}},
        {3, false, 22, {{1, "-10.00"}, {11, "0.00"}, {21, "10.00"}}},
        {4, false, 13, {{1, "12"}, {2, "11"}, {12, "1"}}},
        {5, false, 17, {{1, "1000"}, {2, "1100"}, {16, "2500"}}},
        {6, false, 14, {{1, "-3"}, {2, "-2.5"}, {7, "0"}, {13, "3"}}},
        {7, true, 1, {{0, ""}}},
        {-1, true, 1, {{0, ""}}},
    };
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        const ScopedLocale scoped(locale);
        for (const auto& c : cases) {
            LookupCombo list;
            // An old row, which would make the count one too high if the list were not cleared
            // first.
            list.addRow("old");
            LoadNumberRangeList(&list, c.kind, c.plusSign);
            ASSERT_EQ(list.rowCount(), c.rows) << c.kind;
            for (const auto& [row, text] : c.probes) {
                // The cases are written with a point, and the lists must show the decimal sign of
                // the current locale. Whole numbers such as "180" come out the same in both.
                const QString expected = QString(text).replace('.', locale.decimalPoint());
                EXPECT_EQ(list.itemText(row), expected) << c.kind << " row " << row;
                // The number is also the value of the row's first column, so a caller reading that
                // column gets the same text, sign included.
                EXPECT_EQ(list.columnText(row, 0), expected) << c.kind << " row " << row;
            }
        }
    }
}

// With the format on, a number has two decimals, so 12.5 becomes "12.50"; with it off, it has as
// many as it needs. The plus sign goes on positive numbers alone: zero stays "0" or "0.00", and a
// negative number keeps its minus whatever the flag is.
TEST_F(Gui, ShowFormattedNumber) {
    const struct {
        double value;
        bool useFormat;
        bool plusSign;
        const char* text;
    } cases[] = {
        {0, true, true, "0.00"},     {-1.5, true, true, "-1.50"},  {1.25, true, true, "+1.25"},
        {1.25, true, false, "1.25"}, {12.5, true, false, "12.50"}, {2.5, false, true, "+2.5"},
        {2.5, false, false, "2.5"},  {-2.5, false, true, "-2.5"},  {0, false, true, "0"},
        {180, false, false, "180"},
    };
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        const ScopedLocale scoped(locale);
        for (const auto& c : cases) {
            const QString expected = QString(c.text).replace('.', locale.decimalPoint());
            LookupCombo list;
            ShowFormattedNumber(&list, c.value, c.useFormat, c.plusSign);
            EXPECT_EQ(list.text(), expected) << c.value;
            QLineEdit edit;
            ShowFormattedNumber(&edit, c.value, c.useFormat, c.plusSign);
            EXPECT_EQ(edit.text(), expected) << c.value;
        }
    }
}

// Id 5 stands at rows 1 and 4, and the later one wins. Spaces around the number are ignored. The
// value "0" leaves the selection where it was, even though row 2 has id 0, and so does an id that
// no row has, such as 9.
TEST_F(Gui, SelectComboValueChoosesTheLastRowWithThatId) {
    const struct {
        const char* value;
        int index;
    } cases[] = {{"7", 3}, {"5", 4}, {" 7 ", 3}, {"-1", 0}, {"0", 1}, {"9", 1}};
    for (const auto& c : cases) {
        QComboBox combo;
        combo.addItem("", -1);
        combo.addItem("a", 5);
        combo.addItem("zero", 0);
        combo.addItem("b", 7);
        combo.addItem("c", 5);
        combo.setCurrentIndex(1);
        QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
        SelectComboValue(&combo, c.value);
        EXPECT_EQ(combo.currentIndex(), c.index) << c.value;
        // The combo starts on row 1, so a call that ends there must send no signal, and one that
        // moves sends a single signal.
        EXPECT_EQ(changed.count(), c.index == 1 ? 0 : 1) << c.value;
    }
    QComboBox combo;
    // Text that is not a number is an error even when the combo has no rows to compare it with.
    for (const char* value : {"abc", ""}) {
        EXPECT_EQ(errorOf([&] { SelectComboValue(&combo, value); }).number(), VbError::TypeMismatch) << value;
    }
}

TEST_F(Gui, LoadFromSqlAddsRowsWithATextAndNeitherClearsNorSelects) {
    // Joining a NULL name with || makes the whole text NULL, so row 2 has nothing to show and is
    // skipped. Row 4 is dropped by the statement's own condition, through the bound value 1.
    clinicSql(
        "INSERT INTO tblAuxDistances (auxdist_id, auxdistname, auxdistvisus, enabled) VALUES "
        "(1, 'Vicino', 0.5, 1), (2, NULL, 0.3, 1), (3, 'Lontano', 1.0, 1), (4, 'Vecchio', 0.1, 0)");
    const QString sql =
        "SELECT auxdist_id AS ID, auxdistname || ' (Visus = ' || auxdistvisus || ')' AS DESCR "
        "FROM tblAuxDistances WHERE enabled = ? ORDER BY auxdist_id";
    const QStringList loaded = {"Vicino (Visus = 0.5)", "Lontano (Visus = 1.0)"};

    QComboBox empty;
    QSignalSpy changed(&empty, &QComboBox::currentIndexChanged);
    LoadComboFromSql(&empty, sql, {1});
    EXPECT_EQ(itemTexts(empty), loaded);
    EXPECT_EQ(itemIds(empty), QList<int>({1, 3}));
    // Qt makes the first item added to an empty combo current and signals it. The loader must
    // leave the combo with no selection and tell no listener.
    EXPECT_EQ(empty.currentIndex(), -1);
    EXPECT_EQ(changed.count(), 0);

    QComboBox withOwnRow;
    withOwnRow.addItem("(nessuna)", -1);
    LoadComboFromSql(&withOwnRow, sql, {1});
    EXPECT_EQ(itemTexts(withOwnRow), QStringList({"(nessuna)"}) + loaded);
    EXPECT_EQ(itemIds(withOwnRow), QList<int>({-1, 1, 3}));
    // The row was selected when the test added it, and loading more rows leaves that choice alone.
    EXPECT_EQ(withOwnRow.currentIndex(), 0);

    QListWidget list;
    list.addItem("(nessuna)");
    LoadListFromSql(&list, sql, {1});
    ASSERT_EQ(list.count(), 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.item(i + 1)->text(), loaded[i]);
    }
    EXPECT_EQ(list.item(1)->data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(list.item(2)->data(Qt::UserRole).toInt(), 3);
    EXPECT_EQ(list.currentRow(), -1);

    // The columns are found by the names ID and DESCR. Without DESCR the call fails, and the two
    // rows loaded earlier stay as the combo's whole content.
    EXPECT_TRUE(errorOf([&] { LoadComboFromSql(&empty, "SELECT auxdist_id AS ID FROM tblAuxDistances"); })
                    .description()
                    .contains("DESCR"));
    EXPECT_EQ(empty.count(), 2);
}

// The result belongs to the connection and not to the table named: after the insert with id 40,
// asking for tblUserTypes also gives 40, though its own last id is 2. A caller has to ask right
// after its insert. Before the first insert the answer is -1.
TEST_F(Gui, LastIdentityIsTheClinicConnectionsLastInsert) {
    EXPECT_EQ(GetLastIdentity("tblUserTypes"), -1);
    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('A')");
    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('O')");
    EXPECT_EQ(GetLastIdentity("tblUserTypes"), 2);
    clinicSql("INSERT INTO tblAuxDistances (auxdist_id, auxdistname) VALUES (40, 'Lontano')");
    // This insert goes through the configuration connection, so its id 900 must not show up in the
    // answer.
    configSql("INSERT INTO tblEntitled (entitled_id, entitled_IT) VALUES (900, 'x')");
    for (const char* table : {"tblUserTypes", "tblAuxDistances"}) {
        EXPECT_EQ(GetLastIdentity(table), 40) << table;
    }
}

// From code to id, case is ignored and the highest id wins among equal codes: "O" is on rows 2 and
// 3 and gives 3. An unknown or empty code gives 0. A code with quotes is compared as plain text
// and matches nothing. From id to code, a missing row and a NULL code both give empty text.
TEST_F(Gui, CodeLookups) {
    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('A'), ('O'), ('O')");
    configSql("DELETE FROM tblExZelSimulator");
    configSql("INSERT INTO tblExZelSimulator (simulator_id, simulatorcode) VALUES (1, 'C'), (2, NULL)");
    configSql("DELETE FROM tblExZelLenTypes");
    configSql("INSERT INTO tblExZelLenTypes (lentype_id, lentypecode) VALUES (1, 'MONO')");
    configSql("DELETE FROM tblExCrystallineStatus");
    configSql(
        "INSERT INTO tblExCrystallineStatus (crystallinestatus_id, crystallinestatuscode) VALUES "
        "(1, 'FA'), (2, 'PS'), (3, 'PS')");

    const struct {
        const char* code;
        int userType;
        int crystallineStatus;
    } byCode[] = {
        {"O", 3, 0}, {"a", 1, 0}, {"PS", 0, 3}, {"fa", 0, 1}, {"X", 0, 0}, {"O' OR '1'='1", 0, 0}, {"", 0, 0},
    };
    for (const auto& c : byCode) {
        EXPECT_EQ(GetUserTypeId(c.code), c.userType) << c.code;
        EXPECT_EQ(GetCrystallineStatusId(c.code), c.crystallineStatus) << c.code;
    }

    const struct {
        int id;
        const char* simulator;
        const char* lenType;
        const char* crystallineStatus;
    } byId[] = {{1, "C", "MONO", "FA"}, {2, "", "", "PS"}, {9, "", "", ""}};
    for (const auto& c : byId) {
        EXPECT_EQ(GetSimulatorCode(c.id), c.simulator) << c.id;
        EXPECT_EQ(GetLenTypeCode(c.id), c.lenType) << c.id;
        EXPECT_EQ(GetCrystallineStatusCode(c.id), c.crystallineStatus) << c.id;
    }
}

// Text is read by the current locale's order: "3/4/2026" is 4 March where the month comes first,
// and "04/03/2026" is the same day where the day does. ISO dates read alike in both, and a time is
// dropped. In two-digit years, 26 is 2026 and 85 is 1985. Text that is no date comes back with its
// dashes and points turned into slashes, so "2026-13-45" gives "2026/13/45" from both functions.
TEST(GuiDates, FormatDateDmyAndMdy) {
    const struct {
        QLocale locale;
        const char* text;
        const char* dmy;
        const char* mdy;
    } cases[] = {
        {dotLocale(), "2026-03-04", "04/03/2026", "03/04/2026"},
        {dotLocale(), "2026-03-04 15:30:00", "04/03/2026", "03/04/2026"},
        {dotLocale(), "3/4/2026", "04/03/2026", "03/04/2026"},
        {dotLocale(), "3/4/26", "04/03/2026", "03/04/2026"},
        {dotLocale(), "12/31/85", "31/12/1985", "12/31/1985"},
        {dotLocale(), "", "", ""},
        {dotLocale(), "ieri", "ieri", "ieri"},
        {dotLocale(), "2026-13-45", "2026/13/45", "2026/13/45"},
        {commaLocale(), "2026-03-04", "04/03/2026", "03/04/2026"},
        {commaLocale(), "04/03/2026", "04/03/2026", "03/04/2026"},
        {commaLocale(), "04/03/26", "04/03/2026", "03/04/2026"},
        {commaLocale(), "31.12.x", "31/12/x", "31/12/x"},
        {QLocale(QLocale::German, QLocale::Germany), "04.03.2026", "04/03/2026", "03/04/2026"},
    };
    for (const auto& c : cases) {
        const ScopedLocale scoped(c.locale);
        EXPECT_EQ(FormatDateDmy(c.text), c.dmy) << c.text << " " << c.locale.name().toStdString();
        EXPECT_EQ(FormatDateMdy(c.text), c.mdy) << c.text << " " << c.locale.name().toStdString();
    }
}

TEST(GuiDates, DecimalSeparatorIsTheLocales) {
    for (const auto& [locale, separator] : {std::pair{dotLocale(), "."}, std::pair{commaLocale(), ","}}) {
        const ScopedLocale scoped(locale);
        EXPECT_EQ(GetDecimalSeparator(), separator);
    }
}

// Binding runs the statement at once, against the clinic file or the configuration file depending
// on the function, and the connection string shows which.
TEST_F(Gui, DataControlsReadTheirDatabase) {
    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('A'), ('O')");
    DataControl clinic;
    BindDataControl(&clinic, "SELECT usertypecode FROM tblUserTypes ORDER BY usertype_id");
    EXPECT_EQ(clinic.connectionString(), gConnString);
    ASSERT_EQ(clinic.model()->rowCount(), 2);
    EXPECT_EQ(clinic.model()->index(0, 0).data().toString(), "A");
    EXPECT_EQ(clinic.model()->index(1, 0).data().toString(), "O");

    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('U')");
    // The new row appears when the control runs its statement again.
    clinic.refresh();
    EXPECT_EQ(clinic.model()->rowCount(), 3);

    fillLookup("tblEntitled", "entitled_", {{1, "Invalido", ""}});
    DataControl config;
    BindDataControlCfg(&config, "SELECT entitled_IT FROM tblEntitled");
    EXPECT_EQ(config.connectionString(), gConnStringCfg);
    ASSERT_EQ(config.model()->rowCount(), 1);
    EXPECT_EQ(config.model()->index(0, 0).data().toString(), "Invalido");

    const VbError error = errorOf([&] { BindDataControl(&clinic, "SELECT * FROM tblMissing"); });
    EXPECT_EQ(error.number(), db::kDatabaseError);
    EXPECT_TRUE(error.description().contains("no such table")) << error.what();
}

// A list whose table has a damaged page names the file and the command that checks it in the user's
// language, then the engine's words, as every other statement on such a file does.
TEST_F(Gui, ADataControlOnADamagedFileNamesIt) {
    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('A')");
    // Every page in the file, none in the log, so that the list reads the damaged one.
    clinicSql("PRAGMA wal_checkpoint(TRUNCATE)");
    const auto number = [](const QString& sql) {
        QSqlQuery q = clinicSql(sql);
        // A missing row gives 0, so the check on the root page also catches a table that was not
        // found.
        return q.next() ? q.value(0).toLongLong() : 0;
    };
    const qint64 root = number("SELECT rootpage FROM sqlite_master WHERE name = 'tblUserTypes'");
    const qint64 pageSize = number("PRAGMA page_size");
    // Page 1 holds the file header and the schema. Damage there would stop the file from being
    // opened at all, instead of failing the read of one table.
    ASSERT_GT(root, 1);
    // Damaged as a disk damages it, with the time of the last write left as it was: a write of another
    // program is a file put in the clinic file's place.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(clinicFile()).constData(), &before), 0);
    {
        // The inner block closes the file before its time is put back. A write flushed on closing
        // would otherwise set a new time after it.
        QFile f(clinicFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so page 3 with a page size of 4096 starts at byte 8192.
        ASSERT_TRUE(f.seek((root - 1) * pageSize));
        f.write(QByteArray(int(pageSize), '\xff'));
    }
    // The access time is left alone, and the modification time is set to the one read before the
    // damage.
    const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(clinicFile()).constData(), times, 0), 0);
    DataControl list;
    const VbError error = errorOf([&] { BindDataControl(&list, "SELECT usertypecode FROM tblUserTypes"); });
    EXPECT_EQ(error.number(), db::kDatabaseError);
    const QString file = QDir::toNativeSeparators(QFileInfo(clinicFile()).absoluteFilePath());
    EXPECT_EQ(error.description().toStdString(),
              (GetLabel(2350).arg(file, db::checkCommand(file)) + "\n\ndatabase disk image is malformed")
                  .toStdString());
}

// A list of more rows than a model reads at once keeps its statement unfinished; neither that list nor
// another one may go on seeing the database as it was then.
TEST_F(Gui, DataControlsSeeLaterChangesWhileAListHasRowsLeftToRead) {
    // QSqlQueryModel reads rows from SQLite 255 at a time, so 600 rows leave the statement
    // unfinished after binding. Such a statement keeps its connection on the state of the database
    // at which the read began.
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO tblUserTypes (usertypecode) SELECT 'T' || i FROM n");
    DataControl long_;
    BindDataControl(&long_, "SELECT usertypecode FROM tblUserTypes ORDER BY usertype_id");
    ASSERT_TRUE(long_.model()->canFetchMore());
    DataControl count;
    BindDataControl(&count, "SELECT count(*) FROM tblUserTypes WHERE usertypecode = ?", {"new"});
    EXPECT_EQ(count.model()->index(0, 0).data().toInt(), 0);
    EXPECT_EQ(count.recordSourceValues(), QVariantList({"new"}));

    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('new')");
    // The count must become 1 while the long list is still partly read, which it could not do on a
    // connection held to the older state.
    count.refresh();
    EXPECT_EQ(count.model()->index(0, 0).data().toInt(), 1);
    long_.refresh();
    // The row count covers just the rows read so far, so the rest is fetched before comparing: 600
    // + 1 rows, with the new one last at index 600.
    while (long_.model()->canFetchMore()) {
        long_.model()->fetchMore();
    }
    ASSERT_EQ(long_.model()->rowCount(), 601);
    EXPECT_EQ(long_.model()->index(600, 0).data().toString(), "new");
    EXPECT_TRUE(long_.connectionName() != count.connectionName());
}

TEST_F(Gui, ADataControlClosesItsConnection) {
    QString name;
    {
        DataControl control;
        BindDataControl(&control, "SELECT usertypecode FROM tblUserTypes");
        // Copied out because the control is destroyed at the end of the block, and its connection
        // must leave Qt's list with it.
        name = control.connectionName();
        EXPECT_TRUE(QSqlDatabase::contains(name));
    }
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

TEST_F(Gui, OpenMainDatabaseOpensTheClinicFile) {
    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('O')");
    OpenMainDatabase();
    EXPECT_EQ(gConnString, db::clinicConnectionString(clinicFile()));
    EXPECT_TRUE(gConn.isOpen());
    EXPECT_EQ(GetUserTypeId("O"), 1);

    // A failed open must not leave the earlier connection in use: gConn ends up closed, while
    // gConnString already names the missing file.
    gDbFile = file("missing.db");
    EXPECT_EQ(errorOf([] { OpenMainDatabase(); }).number(), db::kFileNotFound);
    EXPECT_EQ(gConnString, db::clinicConnectionString(file("missing.db")));
    EXPECT_FALSE(gConn.isOpen());
}
