/*
 * Holds the exercise set and word list names shared by the exercise windows, and fills the names
 * from a table keyed by language code.
 */
#include "lowvision/brisvuewizardgeneral.h"

#include "core/generale.h"
#include "lowvision/cesercizi.h"

std::shared_ptr<CEsercizi> WizardEsercizi;
std::array<QString, 13> WordListFiles;

namespace {

struct WordLists {
    const char* code;
    const char* names[6];
};

const WordLists kWordLists[] = {
    {"IT",
     {"IT_parole4l.txt", "IT_parole4ln2.txt", "IT_parole4ln3.txt", "IT_parole6l.txt", "IT_parole6ln2.txt",
      "IT_parole6ln3.txt"}},
    {"EN",
     {"EN_4_letters1.txt", "EN_4_letters2.txt", "EN_4_letters3.txt", "EN_6_letters1.txt", "EN_6_letters2.txt",
      "EN_6_letters3.txt"}},
    {"TR",
     {"TR_3_letters.txt", "TR_4_letters.txt", "TR_5_letters.txt", "TR_6_letters1.txt", "TR_6_letters2.txt",
      "TR_6_letters3.txt"}},
};

}  // namespace

bool SetWordListFiles() {
    for (const WordLists& lists : kWordLists) {
        if (gLangCode == QLatin1String(lists.code)) {
            for (size_t i = 0; i < 6; ++i) {
                // Names start at slot 1, so names[0] lands in slot 1 and names[5] in slot 6; slot
                // 0 stays empty.
                WordListFiles[i + 1] = QString::fromLatin1(lists.names[i]);
            }
            return true;
        }
    }
    return false;
}
