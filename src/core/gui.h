#pragma once

#include <QString>
#include <QVariantList>
#include <cstdint>

#include "platform/datacontrol.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class LookupCombo;

// Shared procedures of every window: lookup lists in the current language, stepped number lists,
// number texts, combo selection by item data, data-bound lists, new keys, code lookups, date texts and
// the opening of the clinic database. No state of its own, and no error handling: failures reach the
// caller. Plain combos and lists keep each row's id in Qt::UserRole.

// Lookup kinds of the lists (LoadLookupCombo, LoadLookupList) and of GetLookupDescription, which
// follows the lists up to 17 and then has the lens type's long description (18) and the ring (19).
// A kind that a procedure does not serve is an error, and the control is left as it was.

// Clears the combo, lists the enabled rows (and the selected id's row, even when disabled) sorted by
// the text, and selects the selected id's row, else position 0; the selection raises the change signal.
void LoadLookupCombo(QComboBox* combo, int32_t kind, int32_t selectedId, bool addEmptyRow);
// The same rows as "id;description"; the empty row is "-1;". Only a matching row becomes current; a
// selected id with no row is kept as the list's value.
void LoadLookupList(LookupCombo* list, int32_t kind, int32_t selectedId, bool addEmptyRow);
// The description of an enabled row; empty when none. With -1, the description that sorts last.
QString GetLookupDescription(int32_t kind, int32_t id);

// The empty row, then the stepped values of the kind (0 sphere, 1 cylinder, 2 axis, 3, 4 prism base,
// 5 endothelial cell count, 6 refraction); "+" before positive values with the plus sign on.
void LoadNumberRangeList(LookupCombo* list, int32_t kind, bool plusSign);
// Shows the value in the form of the number lists' rows.
void ShowFormattedNumber(LookupCombo* list, double value, bool useFormat, bool plusSign);
void ShowFormattedNumber(QLineEdit* edit, double value, bool useFormat, bool plusSign);

// Selects the last row whose item data is the whole number in the text; 0 or no such row changes
// nothing. A text that is not a number is a type mismatch.
void SelectComboValue(QComboBox* combo, const QString& value);

// Adds the rows of a statement on the clinic connection that returns the columns ID and DESCR, skipping
// a Null DESCR; the values are bound in order. The control is neither cleared nor given a selection.
void LoadComboFromSql(QComboBox* combo, const QString& sql, const QVariantList& values = {});
void LoadListFromSql(QListWidget* list, const QString& sql, const QVariantList& values = {});

// Points the data control at the clinic (or the configuration) database and reads the record source, with
// the values bound to it in order.
void BindDataControl(DataControl* control, const QString& recordSource, const QVariantList& values = {});
// The same for a list of that many rows read by their place, each step through the window's statement.
void BindDataControl(DataControl* control, qint64 rows, const DataControl::Window& window);
void BindDataControlCfg(DataControl* control, const QString& recordSource);

// The key of the clinic connection's last insert, whatever the table; -1 before its first insert.
int32_t GetLastIdentity(const QString& table);

// Code lookups: the last matching row wins; texts are empty and ids 0 when no row matches.
int32_t GetUserTypeId(const QString& code);
QString GetSimulatorCode(int32_t simulatorId);
QString GetLenTypeCode(int32_t lenTypeId);
QString GetCrystallineStatusCode(int32_t crystallineStatusId);
int32_t GetCrystallineStatusId(const QString& code);

// A stored (ISO) or locale date text as "dd/MM/yyyy" or "MM/dd/yyyy"; a text that is no date comes back
// as it was. Either way every "." and "-" becomes "/".
QString FormatDateDmy(const QString& date);
QString FormatDateMdy(const QString& date);

// The user's decimal separator.
QString GetDecimalSeparator();

// gConnString from gDbFile, and a new clinic connection in gConn in place of the previous one.
void OpenMainDatabase();
// What the user is told of a clinic file that the start's checks refuse as no sound clinic database
// (db::kUnrecognizedFormat): which file and the command that checks it, in the user's language, then the
// reason; the file alone when the label is empty.
QString clinicFileRefusal(const QString& file, const QString& reason);
