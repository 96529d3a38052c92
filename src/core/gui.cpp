/*
 * Fills combos and lists from the configuration database or from number ranges, and runs small
 * queries on the clinic database. A lookup goes from a kind number through a static table to the
 * statement openLookup builds, and the loaders place its rows in the control. Statements passed in
 * by callers go through forEachIdAndDescription on the clinic connection instead. The shared state
 * is global: gLangCode names the text column, so it must be set before a per-language lookup, and
 * gConn, gConnCfg and their connection strings must be ready before a query or bind that uses
 * them.
 */
#include "core/gui.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlRecord>
#include <iterator>

#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/datacontrol.h"
#include "platform/lookupcombo.h"
#include "platform/vb.h"
#include "platform/vberror.h"

// A data-bound list's failure reaches the windows under the same number as any other statement's.
static_assert(DataControl::kEngineError == db::kDatabaseError);

namespace {

// One entry describes a whole SELECT. The names are joined into the SQL text as they stand, so
// they must stay literals of this file and never come from input.
struct LookupSource {
    const char* table;
    const char* idColumn;
    // The base of the per-language column, or the column itself when it is not per language.
    const char* textColumn;
    // When true, gLangCode is appended to textColumn: "country_" with the code "en" reads the
    // column "country_en".
    bool perLanguage;
    // Enabled rows (and the record's own) sorted by the text; otherwise every row in key order.
    bool filtered;
};

// A null table marks a gap in the numbering. It holds position 11 of kListKinds so that the later
// kinds keep their index, and listSource rejects it.
constexpr LookupSource kNone{nullptr, nullptr, nullptr, false, false};

// Kinds of the two list procedures; LoadLookupCombo serves only up to 14.
constexpr LookupSource kListKinds[] = {
    {"tblCountry", "country_id", "country_", true, true},
    {"tblEntitled", "entitled_id", "entitled_", true, true},
    {"tblInfirmity", "infirmity_id", "infirmity_", true, true},
    {"tblProfession", "profession_id", "profession_", true, true},
    {"tblSex", "sex_id", "sex_", true, true},
    {"tblSubsidy", "subsidy_id", "subsidy_", true, true},
    {"tblExFilter", "exfilter_id", "exfilter_", true, true},
    {"tblExAdd", "exadd_id", "exadd_", true, true},
    {"tblExUsage", "exusage_id", "exusage_", true, true},
    {"tblExPatology", "expatology_id", "expatology_", true, true},
    {"tblExZelSimulator", "simulator_id", "simulator_", true, true},
    kNone,
    {"tblExCrystallineStatus", "crystallinestatus_id", "crystallinestatus_", true, true},
    {"tblTestName", "test_id", "testname_", true, false},
    {"tblLanguage", "language_id", "lngdesc", false, false},
    {"tblExMicroperimetria", "exmicro_id", "exmicro_", true, true},
    {"tblExEyeFeature", "eyefeature_id", "eyefeature_", true, true},
    {"tblExZelLenTypes", "lentype_id", "lentype_", true, true},
    {"tblExZelBroltRing", "broltring_id", "broltring_", true, true},
};
// The position of the tblLanguage entry, since the kind is the index into the array. Inserting an
// entry before it would shift this limit and the kinds callers pass.
constexpr int kLastComboKind = 14;

// The table and ids of list kind 17 with a longer text. It takes number 18 for descriptions, which
// moves the ring, 18 in the lists, to 19.
constexpr LookupSource kLensLongDescription{"tblExZelLenTypes", "lentype_id", "lentypefulldesc_", true, true};
constexpr LookupSource kRing{"tblExZelBroltRing", "broltring_id", "broltring_", true, true};

[[noreturn]] void notServed(int kind) {
    throw VbError(db::kDatabaseError, QStringLiteral("There is no lookup table of kind %1.").arg(kind));
}

// The range is tested before the array is indexed. The reference points at static data, so it
// stays valid after the call.
const LookupSource& listSource(int kind, int lastKind) {
    if (kind < 0 || kind > lastKind || !kListKinds[kind].table) {
        notServed(kind);
    }
    return kListKinds[kind];
}

// 18 and 19 are settled before listSource is asked, which with a limit of 17 would reject them.
const LookupSource& descriptionSource(int kind) {
    if (kind == 18) {
        return kLensLongDescription;
    }
    if (kind == 19) {
        return kRing;
    }
    const LookupSource& source = listSource(kind, 17);
    // Refuses kinds 13 and 14. openLookup adds the id condition only to filtered sources, so for
    // these the id would be ignored and the last row of the whole table returned.
    if (!source.filtered) {
        notServed(kind);
    }
    return source;
}

// Runs the kind's statement on the configuration connection. idCondition joins the record's id to the
// enabled test (" OR " for lists, " AND " for a description); -1 adds no condition.
QSqlQuery openLookup(const LookupSource& source, const char* idCondition, int32_t id) {
    const QString table = QLatin1String(source.table);
    const QString idColumn = QLatin1String(source.idColumn);
    // The language code is data: the column it names must be one the table has.
    const QString textColumn =
        source.perLanguage ? db::checkedColumn(gConnCfg, table, QLatin1String(source.textColumn) + gLangCode)
                           : QString(QLatin1String(source.textColumn));
    // Callers read the id as column 0 and the text as column 1, so this order must stay. Kind 0
    // with id 7 and the code "en" gives SELECT country_id AS ID, country_en AS DESCR FROM
    // tblCountry WHERE enabled = 1 OR country_id = ? ORDER BY country_en COLLATE UNOCASE.
    QString sql = QStringLiteral("SELECT ") + idColumn + QStringLiteral(" AS ID, ") + textColumn +
                  QStringLiteral(" AS DESCR FROM ") + table;
    QVariantList values;
    if (source.filtered) {
        sql += QStringLiteral(" WHERE enabled = 1");
        // The placeholder and its value are added together, so the number of bound values matches
        // the statement.
        if (id != -1) {
            sql += QLatin1String(idCondition) + idColumn + QStringLiteral(" = ?");
            values << id;
        }
        // UNOCASE is not one of SQLite's built-in collations, so the connection must have it
        // registered or the statement fails.
        sql += QStringLiteral(" ORDER BY ") + textColumn + QStringLiteral(" COLLATE UNOCASE");
    }
    return db::select(gConnCfg, sql, values);
}

// The values are first + i * step for i from 0 to count - 1, so count includes both ends.
struct NumberRange {
    double first;
    double step;
    int count;
    bool formatted;
};

// Indexed by kind. Kind 0 runs from -40 to -40 + 320 * 0.25 = 40, kind 2 from 0 to 36 * 5 = 180,
// kind 4 down from 12 to 1, and kind 5 from 1000 to 2500.
constexpr NumberRange kNumberRanges[] = {
    {-40, 0.25, 321, true}, {-9, 0.25, 73, true},   {0, 5, 37, false},    {-10, 1, 21, true},
    {12, -1, 12, false},    {1000, 100, 16, false}, {-3, 0.5, 13, false},
};

// Gives both the list rows and the shown values their text, so the two agree only when called with
// the same flags. The sign is decided on the number, so 0 gets no plus.
QString numberText(double value, bool useFormat, bool plusSign) {
    const QString text = useFormat ? vb::Format0_00(value) : vb::CStr(value);
    return plusSign && value > 0 ? QLatin1Char('+') + text : text;
}

// Finds the column by name, so a caller's statement may return its columns in any order.
int columnOf(const QSqlQuery& query, const char* name) {
    const int column = query.record().indexOf(QLatin1String(name));
    if (column < 0) {
        throw VbError(db::kDatabaseError, QStringLiteral("The statement returns no column %1.").arg(name));
    }
    return column;
}

// Calls add(description, id) for each row of the statement whose DESCR is not Null.
template <typename Add>
void forEachIdAndDescription(const QString& sql, const QVariantList& values, Add add) {
    QSqlQuery rows = db::select(gConn, sql, values);
    // Both columns are looked up before the first row is read, so a statement lacking one fails
    // before add has changed the control, even when it returns no rows.
    const int id = columnOf(rows, "ID");
    const int description = columnOf(rows, "DESCR");
    while (rows.next()) {
        if (!rows.isNull(description)) {
            add(rows.value(description).toString(), rows.value(id).toInt());
        }
    }
}

// The resolver stands for both hooks: if one is already set, it and the describer beside it are
// left alone.
void resolveDataControls() {
    if (!DataControl::connectionResolver()) {
        DataControl::setConnectionResolver(&db::openFromConnectionString);
        DataControl::setFailureDescriber(&db::describeFailure);
    }
}

// The hooks go in first and refresh comes last, so that the read finds the connection, the
// statement and its values in place.
void bind(DataControl* control, const QString& connectionString, const QString& recordSource,
          const QVariantList& values) {
    resolveDataControls();
    control->setConnectionString(connectionString);
    control->setRecordSource(recordSource, values);
    control->refresh();
}

// The last row's value of the first column; empty text (or 0) when there is none.
QVariant lastValue(const QSqlDatabase& connection, const QString& sql, const QVariant& key) {
    // The key is the only value bound, so the statement must have exactly one placeholder.
    QSqlQuery rows = db::select(connection, sql, {key});
    QVariant value;
    while (rows.next()) {
        value = rows.value(0);
    }
    return value;
}

// The fixed ISO forms are tried before the locale's, so a stored date reads the same under every
// locale. A text that fits no form ends as an invalid date, which the caller must test.
QDate readDate(const QString& text) {
    const QString t = text.trimmed();
    QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid()) {
        return date;
    }
    date = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).date();
    if (date.isValid()) {
        return date;
    }
    const QLocale locale;
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // The test also keeps the replacement below from doubling a "yyyy" that is already there. With
    // "dd/MM/yy" the text is first read as "dd/MM/yyyy", then with two digits.
    if (!shortFormat.contains(QStringLiteral("yyyy"))) {
        // Users type the full year in a locale whose short form has two digits.
        date = locale.toDate(t, QString(shortFormat).replace(QStringLiteral("yy"), QStringLiteral("yyyy")));
        if (date.isValid()) {
            return date;
        }
        // QLocale puts two-digit years in the 1900s: "25" is read as 1925 and moved to 2025, while
        // "30" stays 1930.
        date = locale.toDate(t, shortFormat);
        // Two digits 00 to 29 are this century, the rest the last one.
        return date.isValid() && date.year() < 1930 ? date.addYears(100) : date;
    }
    return locale.toDate(t, shortFormat);
}

// "2024-03-05" with "dd/MM/yyyy" gives "05/03/2024". The empty text returns early and stays empty.
QString formatDate(const QString& text, const QString& pattern) {
    if (text.isEmpty()) {
        return text;
    }
    const QDate date = readDate(text);
    QString out = date.isValid() ? date.toString(pattern) : text;
    // Matters for texts that were not read as dates, as the patterns in use already have slashes:
    // "about 2020-21" becomes "about 2020/21".
    out.replace(QLatin1Char('.'), QLatin1Char('/'));
    out.replace(QLatin1Char('-'), QLatin1Char('/'));
    return out;
}

}  // namespace

void LoadLookupCombo(QComboBox* combo, int32_t kind, int32_t selectedId, bool addEmptyRow) {
    // The query runs before the combo is touched, so a failing statement also leaves the old rows
    // in place.
    QSqlQuery rows = openLookup(listSource(kind, kLastComboKind), " OR ", selectedId);
    int selected = 0;
    {
        // Filled quietly: only the final selection is a change the windows act on.
        const QSignalBlocker blocker(combo);
        combo->clear();
        if (addEmptyRow) {
            combo->addItem(QString(), -1);
        }
        while (rows.next()) {
            const int32_t id = rows.value(0).toInt();
            if (id == selectedId) {
                // The count before the row is added is the position it will get, with the empty
                // row already counted.
                selected = combo->count();
            }
            combo->addItem(db::text(rows.value(1)), id);
        }
        // QComboBox selects the first row added by itself. Going back to -1 makes the selection
        // below a real change, so the signal is raised even for position 0.
        combo->setCurrentIndex(-1);
    }
    if (combo->count() > 0) {
        // The test for -1 gives position 0 even if a table row should have that id.
        combo->setCurrentIndex(selectedId == -1 ? 0 : selected);
    }
}

void LoadLookupList(LookupCombo* list, int32_t kind, int32_t selectedId, bool addEmptyRow) {
    QSqlQuery rows = openLookup(listSource(kind, int(std::size(kListKinds)) - 1), " OR ", selectedId);
    list->removeAll();
    if (addEmptyRow) {
        list->addRow(QStringLiteral("-1;"));
    }
    int matched = -1;
    QString matchedDescription;
    while (rows.next()) {
        const int32_t id = rows.value(0).toInt();
        // ";" separates the columns of a row.
        const QString description = db::text(rows.value(1)).replace(QLatin1Char(';'), QLatin1Char(','));
        // Id 7 with the text "A;B" becomes the row "7;A,B", and the same altered text is
        // remembered for display. If an id occurs twice, the last row wins.
        if (id == selectedId) {
            matched = list->rowCount();
            matchedDescription = description;
        }
        list->addRow(QString::number(id) + QLatin1Char(';') + description);
    }
    // With a selectedId of -1 and no such row, neither branch runs and the list gets no current
    // row or value from here.
    if (matched >= 0) {
        list->setCurrentRow(matched);
        list->setText(matchedDescription);
    } else if (selectedId != -1) {
        // The record's id whose entry is gone is kept, so that saving the record writes it back.
        list->keepValue(QString::number(selectedId));
    }
}

QString GetLookupDescription(int32_t kind, int32_t id) {
    // " AND " makes a disabled row give an empty text, whereas the " OR " of the lists still shows
    // it for the record's own id.
    QSqlQuery rows = openLookup(descriptionSource(kind), " AND ", id);
    QString description;
    while (rows.next()) {
        description = db::text(rows.value(1));
    }
    return description;
}

void LoadNumberRangeList(LookupCombo* list, int32_t kind, bool plusSign) {
    list->removeAll();
    list->addRow(QString());
    // Tested after the blank row is added: an unknown kind leaves a list with just that row and
    // raises no error.
    if (kind < 0 || kind >= int(std::size(kNumberRanges))) {
        return;
    }
    const NumberRange& range = kNumberRanges[kind];
    for (int i = 0; i < range.count; ++i) {
        // Computed from the index and not by repeated addition, so no rounding error can build up
        // along the list.
        list->addRow(numberText(range.first + i * range.step, range.formatted, plusSign));
    }
}

void ShowFormattedNumber(LookupCombo* list, double value, bool useFormat, bool plusSign) {
    list->setText(numberText(value, useFormat, plusSign));
}

void ShowFormattedNumber(QLineEdit* edit, double value, bool useFormat, bool plusSign) {
    edit->setText(numberText(value, useFormat, plusSign));
}

void SelectComboValue(QComboBox* combo, const QString& value) {
    // Converted before the combo is touched, so a text that is not a number leaves the selection
    // as it was.
    const int32_t wanted = vb::CLng(value);
    // 0 counts as no choice, so a row whose data is 0 cannot be selected this way.
    if (wanted == 0) {
        return;
    }
    int candidate = -1;
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        // Compared in 64 bits, so a larger number cannot match by being cut to 32; ok turns away
        // rows without numeric data.
        const qlonglong data = combo->itemData(i).toLongLong(&ok);
        if (ok && data == wanted) {
            candidate = i;
        }
    }
    if (candidate >= 0) {
        combo->setCurrentIndex(candidate);
    }
}

void LoadComboFromSql(QComboBox* combo, const QString& sql, const QVariantList& values) {
    // Stays in force until the return or an exception, so neither the added rows nor the restored
    // index raise the combo's signals.
    const QSignalBlocker blocker(combo);
    const int current = combo->currentIndex();
    forEachIdAndDescription(
        sql, values, [combo](const QString& description, int32_t id) { combo->addItem(description, id); });
    // QComboBox chooses the first row added to an empty list by itself; the caller selects.
    if (combo->currentIndex() != current) {
        combo->setCurrentIndex(current);
    }
}

void LoadListFromSql(QListWidget* list, const QString& sql, const QVariantList& values) {
    forEachIdAndDescription(sql, values, [list](const QString& description, int32_t id) {
        // Constructing the item with the list as parent appends it and gives the list ownership,
        // so there is no addItem or delete.
        auto* item = new QListWidgetItem(description, list);
        // The item is already in the list by now, so this raises itemChanged unless the caller has
        // blocked the list's signals.
        item->setData(Qt::UserRole, id);
    });
}

void BindDataControl(DataControl* control, const QString& recordSource, const QVariantList& values) {
    bind(control, gConnString, recordSource, values);
}

// Keeps the order of bind, with the row count and window taking the place of the record source.
void BindDataControl(DataControl* control, qint64 rows, const DataControl::Window& window) {
    resolveDataControls();
    control->setConnectionString(gConnString);
    control->setRowsByPlace(rows, window);
    control->refresh();
}

// Binds no values, so the record source must have no placeholders.
void BindDataControlCfg(DataControl* control, const QString& recordSource) {
    bind(control, gConnStringCfg, recordSource, {});
}

int32_t GetLastIdentity([[maybe_unused]] const QString& table) {
    // The key belongs to the connection, not to the table the caller names.
    QSqlQuery row = db::select(gConn, QStringLiteral("SELECT last_insert_rowid()"));
    // SQLite returns 0 until the connection has inserted a row. Call this before the next insert
    // on gConn, which would replace the key.
    const qlonglong id = row.next() ? row.value(0).toLongLong() : 0;
    return id == 0 ? -1 : int32_t(id);
}

// User types are read from the clinic database, while the code lookups below use the configuration
// database.
int32_t GetUserTypeId(const QString& code) {
    return lastValue(
               gConn,
               QStringLiteral("SELECT usertype_id FROM tblUserTypes WHERE usertypecode = ? COLLATE UNOCASE"),
               code)
        .toInt();
}

QString GetSimulatorCode(int32_t simulatorId) {
    return db::text(lastValue(
        gConnCfg, QStringLiteral("SELECT simulatorcode FROM tblExZelSimulator WHERE simulator_id = ?"),
        simulatorId));
}

QString GetLenTypeCode(int32_t lenTypeId) {
    return db::text(lastValue(gConnCfg,
                              QStringLiteral("SELECT lentypecode FROM tblExZelLenTypes WHERE lentype_id = ?"),
                              lenTypeId));
}

QString GetCrystallineStatusCode(int32_t crystallineStatusId) {
    return db::text(lastValue(gConnCfg,
                              QStringLiteral("SELECT crystallinestatuscode FROM tblExCrystallineStatus "
                                             "WHERE crystallinestatus_id = ?"),
                              crystallineStatusId));
}

// The inverse of GetCrystallineStatusCode, but it returns the same id only while no two rows share
// a code.
int32_t GetCrystallineStatusId(const QString& code) {
    return lastValue(gConnCfg,
                     QStringLiteral("SELECT crystallinestatus_id FROM tblExCrystallineStatus "
                                    "WHERE crystallinestatuscode = ? COLLATE UNOCASE"),
                     code)
        .toInt();
}

QString FormatDateDmy(const QString& date) {
    return formatDate(date, QStringLiteral("dd/MM/yyyy"));
}

// Only the output order differs from FormatDateDmy. A text such as "03/04/2024" is still read in
// the locale's order.
QString FormatDateMdy(const QString& date) {
    return formatDate(date, QStringLiteral("MM/dd/yyyy"));
}

QString GetDecimalSeparator() {
    return QLocale().decimalPoint();
}

// gDbFile must be set before. If opening throws, gConn is left without a connection while
// gConnString already names the new file.
void OpenMainDatabase() {
    gConnString = db::clinicConnectionString(gDbFile);
    // Let go of the previous handle first, so that its connection can be closed and removed.
    gConn = QSqlDatabase();
    gConn = db::openClinic(QStringLiteral("clinic"), gDbFile, db::ClinicCheck::EveryPage);
}

QString clinicFileRefusal(const QString& file, const QString& reason) {
    constexpr int32_t kLabelClinicFileRefused = 2130;
    const QString shown = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    const QString label = GetLabel(kLabelClinicFileRefused);
    // The two-argument arg fills both places in one pass, so a "%2" inside the path is not taken
    // for a placeholder.
    return (label.isEmpty() ? shown : label.arg(shown, db::checkCommand(shown))) + QStringLiteral("\n\n") +
           reason;
}
