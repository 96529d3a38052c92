/*
 * Exercises CPrint::PrepareData, which copies patients from the clinic's tblPatients into
 * scratch.stpPatients and turns their coded ids into descriptions in gLangCode's language. A test
 * adds patients with clinicSql, sets a print kind and an id through prepare, and reads the outcome
 * back with scratchRows. Both databases live on between calls to prepare, so one call's leftovers
 * are the next one's starting point, and several tests depend on that. Failures are provoked by
 * changing the clinic schema or putting a trigger on the scratch table, which must then hold no
 * rows.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <map>
#include <vector>

#include "core/generale.h"
#include "reports/cprint.h"
#include "support/databasefixture.h"
#include "support/vberrorof.h"

namespace {

using Row = std::map<QString, QVariant>;

class PatientsTable : public DatabaseTest {
protected:
    // The tests insert patients only; the lookup rows behind ids such as country 4 or sex 2 must
    // already be there.
    bool shippedClinicSchema() const override { return true; }

    // One pass fills names, marks and values, so the n-th mark belongs to the n-th column whatever
    // order the map gives. A column left out gets the table's default, while an explicit
    // QVariant() is bound as null. At least one column is needed, or the statement has empty
    // parentheses. Returns the new patient's id.
    static qint64 addPatient(const Row& values) {
        QStringList names;
        QStringList marks;
        QVariantList bound;
        for (const auto& [name, value] : values) {
            names << name;
            marks << "?";
            bound << value;
        }
        QSqlQuery q = clinicSql(
            "INSERT INTO tblPatients (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")", bound);
        return q.lastInsertId().toLongLong();
    }

    // Sorted by patient_id, so rows[0] is the patient added first as long as ids rise with each
    // insert.
    static std::vector<Row> scratchRows() {
        std::vector<Row> rows;
        QSqlQuery q = configSql("SELECT * FROM scratch.stpPatients ORDER BY patient_id");
        while (q.next()) {
            Row row;
            const QSqlRecord r = q.record();
            // Keyed by column name, so a test's row.at() throws when the scratch table lacks a
            // column instead of yielding a null.
            for (int i = 0; i < r.count(); ++i) {
                row[r.fieldName(i)] = q.value(i);
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Each call uses a new CPrint, so nothing but the databases carries over from one preparation
    // to the next.
    static void prepare(int32_t kind, int32_t id = 0) {
        CPrint print;
        print.setPrintType(kind);
        print.setIDScheda(id);
        print.PrepareData();
    }

    // The scratch copy is changed through the configuration connection of the test's own.
    void SetUp() override {
        // The base set-up goes first, because the ATTACH needs the configuration connection to be
        // open.
        DatabaseTest::SetUp();
        configSql("ATTACH DATABASE ? AS scratch", {scratchFile()});
    }
};

}  // namespace

TEST_F(PatientsTable, APatientIsCopiedWithItsDescriptionsInTheCurrentLanguage) {
    const qint64 id = addPatient({{"surname", "Rossi"},
                                  {"firstname", "Anna"},
                                  {"address1", "Via Roma 1"},
                                  {"address2", QVariant()},
                                  {"town", "Torino"},
                                  {"cap", "10100"},
                                  {"prov", "TO"},
                                  {"codfis", "RSSNNA80H55L219X"},
                                  {"sanitarycardnumber", "80380"},
                                  {"hospital", "Molinette"},
                                  {"phonenumber", "011 123"},
                                  {"mobilenumber", "333 456"},
                                  {"faxnumber", "011 789"},
                                  {"email", "anna@example.org"},
                                  {"note", "prima riga\nseconda riga"},
                                  {"birthdate", "1980-06-15"},
                                  {"country_id", 4},
                                  {"profession_id", 7},
                                  {"subsidy_id", 5},
                                  {"entitled_id", 2},
                                  {"infirmity_id", 3},
                                  {"sex_id", 2}});
    const struct {
        const char* language;
        Row descriptions;
    } cases[] = {
        {"IT",
         {{"country_value", "Svizzera"},
          {"profession_value", "Insegnante"},
          {"subsidy_value", "Ipovisione"},
          {"entitled_value", "Avente diritto"},
          {"infirmity_value", "Retinopatia diabetica"},
          {"sex_value", "Femmina"}}},
        {"EN",
         {{"country_value", "Switzerland"},
          {"profession_value", "Teacher"},
          {"subsidy_value", "Low vision"},
          {"entitled_value", "Entitled"},
          {"infirmity_value", "Diabetic retinopathy"},
          {"sex_value", "Female"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        gLangCode = c.language;
        // Kind 0 with a positive id picks that one patient. The second language runs over the
        // first one's row, so a count of 1 also shows that the row was replaced.
        prepare(0, int32_t(id));
        const std::vector<Row> rows = scratchRows();
        ASSERT_EQ(rows.size(), 1u);
        const Row& row = rows[0];
        EXPECT_EQ(row.at("patient_id").toLongLong(), id);
        for (const char* copied :
             {"surname", "firstname", "address1", "town", "cap", "prov", "codfis", "sanitarycardnumber",
              "hospital", "phonenumber", "mobilenumber", "faxnumber", "email", "note", "birthdate"}) {
            // No WHERE is needed, since the table holds a single patient. Comparing with the
            // stored value rather than the literal also covers any conversion made on insert.
            QSqlQuery source = clinicSql(QStringLiteral("SELECT %1 FROM tblPatients").arg(copied));
            ASSERT_TRUE(source.next());
            EXPECT_EQ(row.at(copied), source.value(0)) << copied;
        }
        // Checked apart from the others: it was bound as null and must not arrive as empty text.
        EXPECT_TRUE(row.at("address2").isNull());
        EXPECT_EQ(row.at("birthdate").toString(), "1980-06-15");
        for (const auto& [column, text] : c.descriptions) {
            EXPECT_EQ(row.at(column), text) << column.toStdString();
        }
    }
}

TEST_F(PatientsTable, ANullIdStaysNullAndAnIdWithoutAnEnabledRowGivesEmptyText) {
    // 23 is a country that is no longer offered; 99 none at all.
    const qint64 none = addPatient({{"surname", "A"}});
    const qint64 disabled = addPatient({{"surname", "B"}, {"country_id", 23}, {"sex_id", 99}});
    prepare(1);
    const std::vector<Row> rows = scratchRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("patient_id").toLongLong(), none);
    for (const char* column : {"country_value", "profession_value", "subsidy_value", "entitled_value",
                               "infirmity_value", "sex_value"}) {
        EXPECT_TRUE(rows[0].at(column).isNull()) << column;
    }
    EXPECT_EQ(rows[1].at("patient_id").toLongLong(), disabled);
    // A null variant also gives "" from toString(), so isNull() has to be checked as well to tell
    // the two cases apart.
    EXPECT_FALSE(rows[1].at("country_value").isNull());
    EXPECT_EQ(rows[1].at("country_value").toString(), "");
    EXPECT_FALSE(rows[1].at("sex_value").isNull());
    EXPECT_EQ(rows[1].at("sex_value").toString(), "");
    EXPECT_TRUE(rows[1].at("profession_value").isNull());
}

TEST_F(PatientsTable, EachPreparationStartsFromAnEmptyTable) {
    const qint64 first = addPatient({{"surname", "Primo"}});
    const qint64 second = addPatient({{"surname", "Secondo"}});
    const qint64 third = addPatient({{"surname", "Terzo"}});
    const auto ids = [] {
        std::vector<qint64> out;
        for (const Row& r : scratchRows()) {
            out.push_back(r.at("patient_id").toLongLong());
        }
        return out;
    };
    // The order of the steps matters, as each starts from the table the one before left. After {0,
    // first} the kinds 2 and -1 must still show {first}. An id of -1 with kind 0 selects everyone,
    // the unknown 12345 gives an empty table, and kind 1 takes everyone although an id is set.
    const struct {
        int32_t kind;
        int32_t id;
        std::vector<qint64> expected;
    } steps[] = {
        {1, 0, {first, second, third}},
        {0, int32_t(second), {second}},
        {0, int32_t(first), {first}},
        // Another kind prepares nothing and leaves the table as it was.
        {2, 0, {first}},
        {-1, int32_t(third), {first}},
        {0, -1, {first, second, third}},
        {0, 12345, {}},
        {1, int32_t(second), {first, second, third}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.kind) + "/" + std::to_string(s.id));
        prepare(s.kind, s.id);
        EXPECT_EQ(ids(), s.expected);
    }
}

TEST_F(PatientsTable, AFailedFillLeavesTheTableEmpty) {
    addPatient({{"surname", "Rossi"}, {"note", "x"}});
    prepare(1);
    ASSERT_EQ(scratchRows().size(), 1u);
    // The copy can no longer read its source. The row of the preparation above must be gone too,
    // not left looking like a current result.
    clinicSql("ALTER TABLE tblPatients DROP COLUMN note");
    EXPECT_NE(vbErrorOf([] { prepare(1); }), 0);
    EXPECT_TRUE(scratchRows().empty());
}

TEST_F(PatientsTable, AnInsertThatFailsPartWayLeavesNoRowBehind) {
    for (int i = 0; i < 3; ++i) {
        addPatient({{"surname", QStringLiteral("P%1").arg(i)}});
    }
    prepare(1);
    ASSERT_EQ(scratchRows().size(), 3u);
    // The third copied row is refused by the scratch table.
    configSql(
        "CREATE TRIGGER scratch.refuseThird BEFORE INSERT ON stpPatients WHEN NEW.surname = 'P2' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_NE(vbErrorOf([] { prepare(1); }), 0);
    EXPECT_TRUE(scratchRows().empty());
    configSql("DROP TRIGGER scratch.refuseThird");
    // The same call works once the trigger is gone, so the failed one left nothing behind that
    // blocks a later fill.
    prepare(1);
    EXPECT_EQ(scratchRows().size(), 3u);
}
