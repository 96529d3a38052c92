/*
 * Puts one of two value sets into an options object and drives its save functions in a fixed
 * order, telling the caller after each step. saveRound is the way through: it fills the object
 * with applyValueSet and calibrationSet, then saves. The set number is added to or subtracted from
 * base values, so it has to be 0 or 1.
 */
#include "support/optionssaverounds.h"

#include <QString>

#include "core/cappoptions.h"

namespace {

// Works on any record type that has these six setters.
template <typename Record>
void letterSets(Record& r, int which) {
    const QString v = which ? QStringLiteral("A") : QStringLiteral("B;C");
    r.setExludeLetterListGeneric(v);
    r.setExludeLetterListSloan(v);
    r.setExludeLetterListSheridan(v);
    r.setExludeLetterListNumber(v);
    r.setExludeLetterListLandolt(v);
    r.setExludeLetterListKids(v);
}

// The set in use for one orientation.
void calibrationSet(CCalibrationOptions& c, int orientation, int which) {
    // The offsets leave the two sets one apart, so a number can recur under a neighbouring key:
    // for orientation 0, 102 is the box height in twips of set 0 and in millimetres of set 1.
    // Compare key by key, not by value alone.
    const double base = orientation == 0 ? 100 : 200;
    c.setSelectedTestResolutionMode(orientation);
    c.setBoxHeightMm(base + 1 + which);
    c.setBoxHeightTwips(base + 2 + which);
    c.setBoxWidthMm(base + 3 + which);
    c.setBoxWidthTwips(base + 4 + which);
    c.setLetterHeightMm(base + 5 + which);
    c.setLetterHeightPixel(base + 6 + which);
    c.setLetterWidthMm(base + 7 + which);
    c.setLetterWidthPixel(base + 8 + which);
}

}  // namespace

void applyValueSet(CAppOptions& o, int w) {
    o.setTestDistanceMeter(w ? 4.25 : 2.5);
    o.setTextColor(128 + w);
    // Subtracted because 16777215 already fills 24 bits; set 1 gives 16777214.
    o.setPosterColor(16777215 - w);
    o.setLanguageId(1 + w);
    letterSets(o.LogMar(), w);
    o.LogMar().setRightScale(2 + w);
    o.LogMar().setLeftScale(3 + w);
    o.LogMar().setMaxLettersForRow(5 + w);
    o.LogMar().setNumRows(w);
    o.Etdrs().setMaxLettersForRow(5 + w);
    o.Etdrs().setRightScale(3 + w);
    letterSets(o.Flag(), w);
    o.Flag().setRightScale(2 + w);
    o.Flag().setLeftScale(3 + w);
    o.Flag().setMaxLettersForRow(40 + w);
    o.Flag().setNumRows(w);
    letterSets(o.DualColor(), w);
    o.DualColor().setRightScale(w);
    o.DualColor().setLeftScale(1 + w);
    o.DualColor().setNumRows(3 + w);
    o.DualColor().setLeftSidePosterColor(65280 + w);
    o.DualColor().setRightSidePosterColor(255 + w);
    letterSets(o.PelliRobson(), w);
    o.PelliRobson().setMaxLettersForRow(6 + w);
    o.PelliRobson().setNumRows(w);
    letterSets(o.Mars(), w);
    o.Mars().setMaxLettersForRow(8 + w);
    o.Mars().setNumRows(2 + w);
    o.Binocular().setTopSidePosterColor(255 + w);
    o.Binocular().setBottomSidePosterColor(65280 + w);
    o.LogMar().setResolutionMode(w);
    // Turned round against the line before, so either set holds both modes: set 0 gives LogMar 0
    // and Etdrs 1.
    o.Etdrs().setResolutionMode(1 - w);
    o.Flag().setResolutionMode(w);
    o.DualColor().setResolutionMode(1 - w);
    o.PelliRobson().setResolutionMode(w);
    o.Mars().setResolutionMode(1 - w);
    o.Binocular().setResolutionMode(w);
    o.BlindSpot().setResolutionMode(1 - w);
    o.Astigmatic().setResolutionMode(w);
    o.Calibration().setResWidth(1920 + w);
    o.Calibration().setResHeight(1080 + w);
}

void saveRound(CAppOptions& o, int which, const std::function<void()>& saved) {
    applyValueSet(o, which);
    calibrationSet(o.Calibration(), 0, which);
    // The callback runs only after saveTogether returns, so these two saves count as one step.
    o.saveTogether([&](IniDocument&) {
        o.SaveCalibrationOptions();
        o.SaveCalibrationResolution();
    });
    saved();
    o.SaveTestOptions();
    saved();
    o.SaveDualMonitorOptions();
    saved();
    // Filled in only now because both orientations go through the same calibration object, and the
    // landscape values had to be saved first. The round ends with orientation 1 selected; the next
    // one starts by selecting 0 again.
    calibrationSet(o.Calibration(), 1, which);
    o.SaveCalibrationOptions();
    saved();
}
