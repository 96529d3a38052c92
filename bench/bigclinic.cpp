/*
 * Inserts made-up patients and their records into a clinic database whose tables already exist.
 * Names and dates are drawn from one seeded generator while the rows go in, so adding, removing or
 * moving a draw changes the rows after it. Each patient goes in before its records, because they
 * carry the id the database gave it. The whole fill is one transaction, which spares a commit for
 * each row.
 */
#include "bigclinic.h"

#include <QSqlQuery>
#include <cstdint>

#include "core/database.h"

namespace bigclinic {

namespace {

// A fixed sequence, the same on every machine.
class Lcg {
public:
    // The multiplication is meant to wrap at 64 bits. The result comes from the top 31 bits, since
    // the low bits of such a generator repeat in short cycles; it lies in 0 to bound - 1, and
    // bound must not be 0.
    uint32_t next(uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t((state_ >> 33) % bound);
    }

private:
    uint64_t state_ = 20260102;
};

// Surnames of two or three syllables, some with an apostrophe or an accented ending; first names with and
// without accents.
QString surname(Lcg& rng) {
    // The bounds given to next below are the lengths of these arrays and must change with them.
    static const char* const prefixes[] = {"", "", "", "", "D'", "De ", "Lo ", "Di "};
    static const char* const syllables[] = {"ros", "bian", "fer", "ra", "ri", "co", "lom", "bo",  "mar",
                                            "ti",  "nel",  "gal", "lo", "ca", "ru", "so",  "ven", "tu",
                                            "gri", "mal",  "do",  "pe", "sa", "ne", "vil", "ta",  "bel"};
    static const char* const endings[] = {"i", "o", "a", "e", "ini", "etti", "one", "ò", "à", "ì"};
    QString s = QString::fromUtf8(prefixes[rng.next(8)]);
    const int parts = 2 + int(rng.next(2));
    for (int i = 0; i < parts; ++i) {
        s += QString::fromUtf8(syllables[rng.next(27)]);
    }
    s += QString::fromUtf8(endings[rng.next(10)]);
    // "rosbiani" becomes "Rosbiani" and "D'rosbiani" becomes "D'Rosbiani"; after "De ", "Lo " or
    // "Di " the syllables stay small.
    s[s.startsWith(QLatin1String("D'")) ? 2 : 0] = s[s.startsWith(QLatin1String("D'")) ? 2 : 0].toUpper();
    return s;
}

QString firstName(Lcg& rng) {
    static const char* const names[] = {"Mario", "Luca",    "Giulia",   "Anna",   "Marco",  "Francesca",
                                        "Paolo", "Chiara",  "Nicolò",   "Zoë",    "José",   "Andrea",
                                        "Sara",  "Élodie",  "Matteo",   "Noè",    "Irene",  "Federico",
                                        "Lucia", "Michele", "Beatrice", "Jürgen", "Ilaria", "Tommaso"};
    return QString::fromUtf8(names[rng.next(24)]);
}

}  // namespace

void fill(const QSqlDatabase& clinic, int patients) {
    Lcg rng;
    db::exec(clinic, "BEGIN");
    QSqlQuery patient(clinic);
    patient.prepare(
        "INSERT INTO tblPatients (surname, firstname, address1, town, cap, prov, codfis, email, "
        "birthdate) "
        "VALUES (?, ?, 'Via Roma 1', 'Milano', '20100', 'MI', 'RSSMRA80A01F205X', 'paziente@esempio.it', "
        "'1970-01-01')");
    QSqlQuery exam(clinic);
    exam.prepare("INSERT INTO tblExaminations (patient_id, exdate, exdesc) VALUES (?, ?, 'controllo')");
    QSqlQuery plant(clinic);
    plant.prepare("INSERT INTO tblZelPlants (patient_id, plantdate, plantnote) VALUES (?, ?, 'impianto')");
    QSqlQuery lowVision(clinic);
    lowVision.prepare("INSERT INTO tblLowVision (patient_id, lvdate, lvdesc) VALUES (?, ?, 'ipovisione')");
    // Years 2010 to 2025; no day is past the 28th, so the date exists in every month.
    const auto date = [&rng] {
        return QString::asprintf("20%02u-%02u-%02u", 10 + rng.next(16), 1 + rng.next(12), 1 + rng.next(28));
    };
    const int holder = patients / 2;
    for (int i = 1; i <= patients; ++i) {
        // The patient with 200 records has a surname of its own, and one other patient a like one.
        patient.addBindValue(i == holder       ? kHolder
                             : i == holder + 1 ? QStringLiteral("Quercia")
                                               : surname(rng));
        patient.addBindValue(firstName(rng));
        patient.exec();
        const qlonglong id = patient.lastInsertId().toLongLong();
        // With 100,000 patients the holder is number 50,000, a tenth one too, but it gets 200
        // instead of 3: 9,999 times 3, plus 200, makes 30,197.
        const int records = i == holder ? 200 : (i % 10 == 0 ? 3 : 0);
        for (int r = 0; r < records; ++r) {
            QSqlQuery& q = r % 3 == 0 ? exam : r % 3 == 1 ? plant : lowVision;
            q.addBindValue(id);
            q.addBindValue(date());
            q.exec();
        }
    }
    db::exec(clinic, "COMMIT");
}

}  // namespace bigclinic
