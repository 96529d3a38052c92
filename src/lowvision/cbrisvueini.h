#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/ccrypt.h"
#include "platform/property.h"

class CEsercizi;

// Writes a set of exercises as the exercise file that the outside exercise program reads, and copies each
// exercise's text file beside it. The file is code page 1252 with CR LF line ends: a header section
// BRISVUE with plain values, then the sections ES_1 to ES_12 (or up to NumEx when it is larger), the
// exercises' values scrambled and the sections without an exercise holding empty keys.
class CBrisvueIni {
public:
    // The set to write; positions 1 to NumEx are read and nothing is changed.
    void setObjEsercizi(std::shared_ptr<CEsercizi> exercises) { exercises_ = std::move(exercises); }

    // The file's name without its folder, kept for the caller.
    VELTRIX_PROPERTY(QString, IniFileName, {})
    VELTRIX_PROPERTY(QString, IniFullPathFileName, {})
    VELTRIX_PROPERTY(int32_t, NumEx, 0)
    // The header's WORDCHECKENABLED.
    VELTRIX_PROPERTY(int32_t, CheckWordEnabled, 0)

public:
    // Writes the whole file or nothing, then copies the exercise texts into its folder, byte for byte,
    // each replacing a file of its name there. Every failure is shown once, in a message under the
    // program's name: a value that cannot be scrambled into the file (nothing is written), an exercise
    // the set does not have or a file that cannot be written (an existing one stays as it was), or the
    // first copy that fails (the file and the copies made so far stay). A file or copy that would land on
    // one of the program's own files is refused before anything is written. True when the file and every
    // copy were made.
    bool SaveINI();

private:
    bool reachesNoProgramFile() const;
    bool WriteIni();
    bool CopyExerciseFiles();
    // The text after the last "\" or "/" of a path (all of it when it has none), and the text up to and
    // including it (empty when it has none).
    static QString GetFileName(const QString& path);
    static QString GetFolder(const QString& path);

    std::shared_ptr<CEsercizi> exercises_;
    CCrypt crypt_;
};
