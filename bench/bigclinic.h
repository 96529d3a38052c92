// A practice of twenty years: 100,000 patients (names from a fixed generator, accents and apostrophes among
// them) with 30,197 records of the three kinds, one patient holding 200. The same rows on every machine.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace bigclinic {

constexpr int kPatients = 100000;
// The surname that only the patient with 200 records has.
inline const QString kHolder = QStringLiteral("Quercioli");

// Fills the clinic database (its schema made, upgraded) in one transaction: the given number of patients,
// every tenth with three records.
void fill(const QSqlDatabase& clinic, int patients = kPatients);

}  // namespace bigclinic
