#pragma once

#include <QString>
#include <QVector>

// Copies the aid catalogue of the configuration database into the clinic database's "C" rows: adds what is
// new, rewrites what exists, rebuilds the magnification rows and the distance links, never touches "U"
// rows. Texts come in the current language. Runs as the last step of the upgrade, in one transaction.
void SyncAuxCatalog();

// The local key of a catalogue row (the last one found), 0 when there is none.
qint64 LookupLocalId(qint64 value, const QString& table, const QString& cfgIdColumn,
                     const QString& keyColumn);

// The magnifications an aid offers, by its zoom type: "R" a range start + i x step up to the end (the end
// included within a small tolerance; a step of 0 gives the start once when start equals end), "F" the fixed
// value, "L" each numeric line of the list that a CR LF ends, anything else none.
QVector<double> ZoomValues(const QString& zoomType, double fixedValue, double rangeStart, double rangeEnd,
                           double rangeStep, const QString& valueList);
