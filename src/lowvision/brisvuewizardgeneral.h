#pragma once

#include <QString>
#include <array>
#include <memory>

class CEsercizi;

// The exercise set being built, by the exercise wizard or by the composed chart test, each replacing it
// with a new list when it starts; none until the first of them does. Both run modally, so one set is
// built at a time.
extern std::shared_ptr<CEsercizi> WizardEsercizi;

// Slots 1 to 6: the bare file names of the six word lists of the current language, which lie in the
// folder "brisvuedata" of the program folder. Slots 0 and 7 to 12 are never written.
extern std::array<QString, 13> WordListFiles;

// Fills slots 1 to 6 for the current language code "IT", "EN" or "TR", compared exactly; any other code
// leaves every slot as it was and gives false.
bool SetWordListFiles();
