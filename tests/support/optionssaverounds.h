#pragma once

#include <functional>

class CAppOptions;

// Two complete value sets, 0 and 1, of everything the options store saves; every value differs
// between the two, so a group of keys that holds some of each was torn.
void applyValueSet(CAppOptions& options, int which);

// One round of the saves the windows make, all with one value set: a confirmed landscape calibration
// with its resolution, the options, the orientations, then a portrait calibration. `saved` runs after
// each of the four.
void saveRound(CAppOptions& options, int which, const std::function<void()>& saved);
