#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

// Surnames in the order an Italian reader expects them: accented letters beside their base letters (the
// plain one first), letter case aside, an apostrophe and a blank before any letter. No two are equal
// in that order, so it is the order whatever their keys.
inline QStringList namesInItalianOrder() {
    QStringList names;
    for (const char* name :
         {"Belfera",      "BELFERÀ",     "Belferi",      "belferì",    "Belfero",     "Belferò", "Belfervenà",
          "D'Alessandro", "Dalessandro", "Della Rovere", "Dellarocca", "Dellarovere", "Elena",   "Elodie",
          "élodie",       "Emma",        "rossi",        "Rossini",    "Zoe",         "Zoë",     "zoo"}) {
        names << QString::fromUtf8(name);
    }
    return names;
}

// The same names in the order they are stored: no two neighbours of the expected order next to each other.
inline QStringList namesAsStored() {
    const QStringList ordered = namesInItalianOrder();
    QStringList stored;
    for (qsizetype start : {4, 1, 3, 0, 2}) {
        for (qsizetype i = start; i < ordered.size(); i += 5) {
            stored << ordered[i];
        }
    }
    return stored;
}
