#pragma once

#include <QString>

class QObject;
class ResultTarget;

// The record windows that can take a result now, by design name ("frmExamination", "frmLowVision",
// "frmTestConsole"). A window enters itself when it is loaded and withdraws when it is unloaded; one that
// is destroyed without withdrawing is gone from here all the same. Nothing here creates a window: a result
// for a window that is not loaded goes nowhere.
class ResultTargets {
public:
    // target lives as long as window (usually the same object); a later entry under the name replaces it.
    static void enter(const QString& designName, QObject* window, ResultTarget* target);
    // Only the target entered under the name is withdrawn, so a late withdrawal cannot remove its successor.
    static void withdraw(const QString& designName, const ResultTarget* target);
    // The loaded target of that name; nullptr when none.
    static ResultTarget* find(const QString& designName);
    static void clear();
};
