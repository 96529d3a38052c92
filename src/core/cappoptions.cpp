/*
 * Moves the program's options between the settings file and the option records in memory. A load
 * or save points ini_ at one open document and selects a section, and the small key helpers then
 * work on that document and section. Loading has strict keys, which raise an error when unusable,
 * and lenient ones, which fall back to a default. Every save runs through saveTogether, which
 * replaces the file once for the whole group and lets saves be nested.
 */
#include "core/cappoptions.h"

#include <QScopeGuard>
#include <functional>
#include <utility>

#include "core/generale.h"
#include "core/labels.h"
#include "core/userlabels.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

// Label numbers that unusableValue hands to labelForSettings along with an English text. The
// wording for kLabelNoValue takes three arguments and the others four, so a label's text must keep
// the matching placeholders.
constexpr int32_t kLabelNotAWholeNumber = 2370;
constexpr int32_t kLabelNotANumber = 2371;
constexpr int32_t kLabelNoValue = 2372;
constexpr int32_t kLabelOutOfRange = 2373;

// Reads the six letter lists from whichever section is selected at the time of the call. The keys
// must stay the same as in saveLetterSets, or saved lists would not be found again.
template <typename Record>
void loadLetterSets(Record& r, const std::function<QString(const char*)>& text) {
    r.setExludeLetterListGeneric(text("GENERIC"));
    r.setExludeLetterListSloan(text("SLOAN"));
    r.setExludeLetterListSheridan(text("SHERIDAN"));
    r.setExludeLetterListNumber(text("NUMBER"));
    r.setExludeLetterListLandolt(text("LANDOLT"));
    r.setExludeLetterListKids(text("KIDS"));
}

template <typename Record>
void saveLetterSets(const Record& r, const std::function<void(const char*, const QString&)>& write) {
    write("GENERIC", r.ExludeLetterListGeneric());
    write("SLOAN", r.ExludeLetterListSloan());
    write("SHERIDAN", r.ExludeLetterListSheridan());
    write("NUMBER", r.ExludeLetterListNumber());
    write("LANDOLT", r.ExludeLetterListLandolt());
    write("KIDS", r.ExludeLetterListKids());
}

}  // namespace

// The choice holds until the next call, and the key helpers all depend on it. Keys such as
// RIGHT_SCALE occur in several sections, so a section call left out would read or write those of
// the previous test.
void CAppOptions::section(const char* name) {
    app_.setSezione(QString::fromLatin1(name));
}

// Needs ini_ to be set, so it may run only during a load or inside saveTogether. A missing key
// gives an empty string.
QString CAppOptions::text(const char* key) {
    return app_.CaricaStringaIni(*ini_, QString::fromLatin1(key), QString());
}

// Starts from the wording for a value of the wrong kind and replaces it for the two special cases.
// Overflow is tested first, then an empty value, which gets a message without the quoted value.
VbError CAppOptions::unusableValue(const VbError& platform, const IniDocument& settings,
                                   const QString& section, const QString& key, const QString& value,
                                   bool wholeNumber) {
    int32_t label = wholeNumber ? kLabelNotAWholeNumber : kLabelNotANumber;
    QString english = wholeNumber ? QStringLiteral(
                                        "In the settings file %1 the value of [%2] %3 must be a whole "
                                        "number, but it is \"%4\".")
                                  : QStringLiteral(
                                        "In the settings file %1 the value of [%2] %3 must be a number, but "
                                        "it is \"%4\".");
    if (platform.number() == VbError::Overflow) {
        label = kLabelOutOfRange;
        english = QStringLiteral(
            "In the settings file %1 the value of [%2] %3 is a number out of the allowed range: \"%4\".");
    } else if (value.isEmpty()) {
        label = kLabelNoValue;
        english = QStringLiteral("The settings file %1 has no value for [%2] %3, which must be a number.");
    }
    const QString text = labelForSettings(label, english, settings, gDbCfgFile);
    // The arguments are replaced in a single pass, so a path or value that itself contains
    // something like "%2" is shown as it is.
    const QString said = label == kLabelNoValue ? text.arg(settings.path(), section, key)
                                                : text.arg(settings.path(), section, key, value);
    // The error number of the original is kept, so a caller can still tell an overflow from a type
    // mismatch.
    return VbError(platform.number(), said + QStringLiteral("\n\n") + platform.description());
}

// The default stands in for a missing or empty key and is converted like a stored value, so "-1"
// comes back as -1. Without a default the empty text itself goes to the conversion and is reported
// as a missing value.
int32_t CAppOptions::wholeStrict(const char* key, const QString& defaultValue) {
    const QString value = app_.CaricaStringaIni(*ini_, QString::fromLatin1(key), defaultValue);
    try {
        return vb::CLng(value);
    } catch (const VbError& e) {
        // The section selected on app_ is still the one the key was read from, so the message
        // names the right place.
        throw unusableValue(e, *ini_, app_.Sezione(), QString::fromLatin1(key), value, true);
    }
}

// The fallback covers only values that are not numeric: "abc" gives the fallback, whereas
// 3000000000 is numeric, goes on to wholeStrict and is reported as out of range.
int32_t CAppOptions::wholeElse(const char* key, int32_t fallback) {
    const QString value = text(key);
    return vb::IsNumeric(value) ? wholeStrict(key) : fallback;
}

double CAppOptions::doubleStrict(const char* key) {
    const QString value = text(key);
    if (const auto d = vb::parseDouble(value)) {
        return *d;
    }
    // parseDouble reports failure by an empty result instead of an exception, so the error is made
    // here. Being a type mismatch, it gets the "not a number" or "no value" wording.
    throw unusableValue(VbError(VbError::TypeMismatch), *ini_, app_.Sezione(), QString::fromLatin1(key),
                        value, false);
}

void CAppOptions::write(const char* key, const QString& value) {
    app_.ScriviStringaIni(*ini_, QString::fromLatin1(key), value);
}

void CAppOptions::write(const char* key, int32_t value) {
    write(key, QString::number(value));
}

void CAppOptions::writeDouble(const char* key, double value) {
    write(key, vb::CStr(value));
}

void CAppOptions::saveTogether(const std::function<void(IniDocument& ini)>& saves) {
    // A document is already open, so this call is nested: its keys join that document and the
    // outermost call does the one save. SaveTestOptions called inside another saveTogether
    // therefore does not write the file itself.
    if (ini_) {
        saves(*ini_);
        return;
    }
    IniDocument ini = app_.openIni();
    {
        ini_ = &ini;
        // ini_ points to a local variable, so the guard clears it on every way out of the block,
        // exceptions included. An exception also skips the save below.
        const auto done = qScopeGuard([this] { ini_ = nullptr; });
        saves(ini);
    }
    // A failed write goes unnoticed, as a single key's write always has.
    ini.save();
}

// Reads the sections in order and stores each value at once, so an error at one key leaves the
// earlier options changed and the later ones as they were.
void CAppOptions::LoadOptions() {
    IniDocument ini = app_.openIni();
    // The previous pointer is kept and restored instead of being cleared. A load inside
    // saveTogether thus reads the file as it stands on disk, without the pending keys, and the
    // outer save then goes on with its own document.
    IniDocument* const outer = std::exchange(ini_, &ini);
    const auto done = qScopeGuard([this, outer] { ini_ = outer; });
    const auto textOf = [this](const char* key) { return text(key); };

    section("GENERAL");
    setTestMode(wholeStrict("TEST_MODE"));
    setTestDistanceMeter(doubleStrict("TEST_VIEWING_DISTANCE"));
    setTextColor(wholeElse("TEXT_COLOR", 0));
    setPosterColor(wholeElse("POSTER_COLOR", 16777215));
    setTestDataPath(text("TEST_DATA_PATH"));
    {
        const QString lang = text("LANG_ID");
        // Unlike wholeElse, whose fallback would be computed on every load, this calls
        // GetDefaultLanguageId only when the stored id is not numeric. A numeric id still has to
        // pass the strict conversion.
        setLanguageId(vb::IsNumeric(lang) ? wholeStrict("LANG_ID") : GetDefaultLanguageId());
        // Takes the id just stored, so it must follow setLanguageId.
        SetLanguageCode(LanguageId());
    }
    setSwUpdateCode(text("SW_UPDATE_CODE"));
    setSwUpdateUrl(text("SW_UPDATE_URL"));
    setSwUpdatePublicKey(text("SW_UPDATE_PUBLIC_KEY"));

    section("TOLVAN");
    setTolvanAppName(text("TOLVAN_APP_NAME"));
    setTolvanFullExePath(text("TOLVAN_FULL_EXE_PATH"));

    section("CALIBRATION");
    CCalibrationOptions& c = calibration_;
    // The resolution may be absent and then reads as -1.
    c.setResHeight(wholeStrict("RES_HEIGHT", QStringLiteral("-1")));
    c.setResWidth(wholeStrict("RES_WIDTH", QStringLiteral("-1")));
    // The sixteen measurements have no default: the file must hold a number for each, in both the
    // _H and the _V set, or the load stops here.
    c.setLetterHeightMmHorrizontal(doubleStrict("LETTER_HEIGHT_MM_H"));
    c.setLetterWidthMmHorrizontal(doubleStrict("LETTER_WIDTH_MM_H"));
    c.setBoxHeightMmHorrizontal(doubleStrict("BOX_HEIGHT_MM_H"));
    c.setBoxWidthMmHorrizontal(doubleStrict("BOX_WIDTH_MM_H"));
    c.setLetterHeightPixelHorrizontal(doubleStrict("LETTER_HEIGHT_PX_H"));
    c.setLetterWidthPixelHorrizontal(doubleStrict("LETTER_WIDTH_PX_H"));
    c.setBoxHeightTwipsHorrizontal(doubleStrict("BOX_HEIGHT_TW_H"));
    c.setBoxWidthTwipsHorrizontal(doubleStrict("BOX_WIDTH_TW_H"));
    c.setLetterHeightMmVertical(doubleStrict("LETTER_HEIGHT_MM_V"));
    c.setLetterWidthMmVertical(doubleStrict("LETTER_WIDTH_MM_V"));
    c.setBoxHeightMmVertical(doubleStrict("BOX_HEIGHT_MM_V"));
    c.setBoxWidthMmVertical(doubleStrict("BOX_WIDTH_MM_V"));
    c.setLetterHeightPixelVertical(doubleStrict("LETTER_HEIGHT_PX_V"));
    c.setLetterWidthPixelVertical(doubleStrict("LETTER_WIDTH_PX_V"));
    c.setBoxHeightTwipsVertical(doubleStrict("BOX_HEIGHT_TW_V"));
    c.setBoxWidthTwipsVertical(doubleStrict("BOX_WIDTH_TW_V"));

    // Reads the key from the section current at the moment of the call, not at its definition, so
    // one lambda serves all test sections. A missing mode reads as -1.
    const auto resolutionMode = [this] { return wholeStrict("RESOLUTIONMODE", QStringLiteral("-1")); };

    section("TEST_LOGMAR");
    loadLetterSets(logMar_, textOf);
    logMar_.setResolutionMode(resolutionMode());
    // The scales are strict here and in TEST_DUAL_COLOR, while TEST_FLAG falls back to 2 and 3.
    logMar_.setRightScale(wholeStrict("RIGHT_SCALE"));
    logMar_.setLeftScale(wholeStrict("LEFT_SCALE"));
    logMar_.setMaxLettersForRow(wholeElse("MAX_LETTERS_FOR_ROW", 5));
    logMar_.setNumRows(wholeElse("NUM_ROWS", 0));

    section("TEST_ETDRS");
    etdrs_.setMaxLettersForRow(wholeElse("MAX_LETTERS_FOR_ROW", 5));
    etdrs_.setRightScale(wholeStrict("RIGHT_SCALE"));
    etdrs_.setResolutionMode(resolutionMode());

    section("TEST_FLAG");
    loadLetterSets(flag_, textOf);
    flag_.setRightScale(wholeElse("RIGHT_SCALE", 2));
    flag_.setLeftScale(wholeElse("LEFT_SCALE", 3));
    flag_.setMaxLettersForRow(wholeElse("MAX_LETTERS_FOR_ROW", 40));
    flag_.setNumRows(wholeElse("NUM_ROWS", 0));
    flag_.setResolutionMode(resolutionMode());

    section("TEST_DUAL_COLOR");
    loadLetterSets(dualColor_, textOf);
    dualColor_.setRightScale(wholeStrict("RIGHT_SCALE"));
    dualColor_.setLeftScale(wholeStrict("LEFT_SCALE"));
    dualColor_.setNumRows(wholeElse("NUM_ROWS", 0));
    dualColor_.setLeftSidePosterColor(wholeElse("LEFT_SIDE_POSTER_COLOR", 65280));
    dualColor_.setRightSidePosterColor(wholeElse("RIGHT_SIDE_POSTER_COLOR", 255));
    dualColor_.setResolutionMode(resolutionMode());

    section("TEST_PELLI_ROBSON");
    loadLetterSets(pelliRobson_, textOf);
    pelliRobson_.setMaxLettersForRow(wholeElse("MAX_LETTERS_FOR_ROW", 6));
    pelliRobson_.setNumRows(wholeElse("NUM_ROWS", 0));
    pelliRobson_.setResolutionMode(resolutionMode());

    section("TEST_MARS");
    loadLetterSets(mars_, textOf);
    mars_.setMaxLettersForRow(wholeElse("MAX_LETTERS_FOR_ROW", 6));
    mars_.setNumRows(wholeElse("NUM_ROWS", 0));
    mars_.setResolutionMode(resolutionMode());

    section("TEST_BINOCULAR");
    binocular_.setTopSidePosterColor(wholeElse("TOP_SIDE_POSTER_COLOR", 255));
    binocular_.setBottomSidePosterColor(wholeElse("BOTTOM_SIDE_POSTER_COLOR", 65280));
    binocular_.setResolutionMode(resolutionMode());

    section("TEST_BLIND_SPOT");
    blindSpot_.setResolutionMode(resolutionMode());

    section("TEST_ASTIGMATIC");
    astigmatic_.setResolutionMode(resolutionMode());
}

void CAppOptions::SaveLanguageOption() {
    // The document parameter goes unused in this class's own saves, because write reaches the same
    // document through ini_.
    saveTogether([&](IniDocument&) {
        section("GENERAL");
        write("LANG_ID", LanguageId());
        SetLanguageCode(LanguageId());
    });
}

// Leaves out RESOLUTIONMODE, which SaveDualMonitorOptions writes, and the calibration keys.
// Sections and keys must match those in LoadOptions.
void CAppOptions::SaveTestOptions() {
    saveTogether([&](IniDocument&) {
        const auto writeText = [this](const char* key, const QString& value) { write(key, value); };

        section("GENERAL");
        writeDouble("TEST_VIEWING_DISTANCE", TestDistanceMeter());
        write("TEXT_COLOR", TextColor());
        write("POSTER_COLOR", PosterColor());
        write("LANG_ID", LanguageId());
        // Takes effect in the running program at once, before the file is replaced.
        SetLanguageCode(LanguageId());

        section("TEST_LOGMAR");
        saveLetterSets(logMar_, writeText);
        write("RIGHT_SCALE", logMar_.RightScale());
        write("LEFT_SCALE", logMar_.LeftScale());
        write("MAX_LETTERS_FOR_ROW", logMar_.MaxLettersForRow());
        write("NUM_ROWS", logMar_.NumRows());

        section("TEST_ETDRS");
        write("MAX_LETTERS_FOR_ROW", etdrs_.MaxLettersForRow());
        write("RIGHT_SCALE", etdrs_.RightScale());

        section("TEST_FLAG");
        saveLetterSets(flag_, writeText);
        write("RIGHT_SCALE", flag_.RightScale());
        write("LEFT_SCALE", flag_.LeftScale());
        write("MAX_LETTERS_FOR_ROW", flag_.MaxLettersForRow());
        write("NUM_ROWS", flag_.NumRows());

        section("TEST_DUAL_COLOR");
        saveLetterSets(dualColor_, writeText);
        write("RIGHT_SCALE", dualColor_.RightScale());
        write("LEFT_SCALE", dualColor_.LeftScale());
        write("NUM_ROWS", dualColor_.NumRows());
        write("LEFT_SIDE_POSTER_COLOR", dualColor_.LeftSidePosterColor());
        write("RIGHT_SIDE_POSTER_COLOR", dualColor_.RightSidePosterColor());

        section("TEST_PELLI_ROBSON");
        saveLetterSets(pelliRobson_, writeText);
        write("MAX_LETTERS_FOR_ROW", pelliRobson_.MaxLettersForRow());
        write("NUM_ROWS", pelliRobson_.NumRows());

        section("TEST_MARS");
        saveLetterSets(mars_, writeText);
        write("MAX_LETTERS_FOR_ROW", mars_.MaxLettersForRow());
        write("NUM_ROWS", mars_.NumRows());

        section("TEST_BINOCULAR");
        write("TOP_SIDE_POSTER_COLOR", binocular_.TopSidePosterColor());
        write("BOTTOM_SIDE_POSTER_COLOR", binocular_.BottomSidePosterColor());
    });
}

void CAppOptions::SaveDualMonitorOptions() {
    saveTogether([&](IniDocument&) {
        // One key goes into nine sections. A test with a resolution mode needs an entry here as
        // well as a read in LoadOptions, or its mode would not be kept.
        const std::pair<const char*, int32_t> modes[] = {
            {"TEST_LOGMAR", logMar_.ResolutionMode()},
            {"TEST_ETDRS", etdrs_.ResolutionMode()},
            {"TEST_FLAG", flag_.ResolutionMode()},
            {"TEST_DUAL_COLOR", dualColor_.ResolutionMode()},
            {"TEST_PELLI_ROBSON", pelliRobson_.ResolutionMode()},
            {"TEST_MARS", mars_.ResolutionMode()},
            {"TEST_BINOCULAR", binocular_.ResolutionMode()},
            {"TEST_BLIND_SPOT", blindSpot_.ResolutionMode()},
            {"TEST_ASTIGMATIC", astigmatic_.ResolutionMode()},
        };
        for (const auto& [name, mode] : modes) {
            section(name);
            write("RESOLUTIONMODE", mode);
        }
    });
}

void CAppOptions::SaveCalibrationOptions() {
    saveTogether([&](IniDocument&) {
        section("GENERAL");
        writeDouble("TEST_VIEWING_DISTANCE", TestDistanceMeter());
        section("CALIBRATION");
        const CCalibrationOptions& c = calibration_;
        // Only the selected orientation is written: mode 0 turns the stem BOX_HEIGHT_MM into
        // BOX_HEIGHT_MM_H, and any other mode into BOX_HEIGHT_MM_V. The keys of the other
        // orientation stay as they are in the file.
        const QString suffix =
            c.SelectedTestResolutionMode() == 0 ? QStringLiteral("_H") : QStringLiteral("_V");
        const std::pair<const char*, double> values[] = {
            {"BOX_HEIGHT_MM", c.BoxHeightMm()},       {"BOX_HEIGHT_TW", c.BoxHeightTwips()},
            {"BOX_WIDTH_MM", c.BoxWidthMm()},         {"BOX_WIDTH_TW", c.BoxWidthTwips()},
            {"LETTER_HEIGHT_MM", c.LetterHeightMm()}, {"LETTER_HEIGHT_PX", c.LetterHeightPixel()},
            {"LETTER_WIDTH_MM", c.LetterWidthMm()},   {"LETTER_WIDTH_PX", c.LetterWidthPixel()},
        };
        for (const auto& [stem, value] : values) {
            // Goes to app_ directly because the key is put together as a QString, while write
            // takes a plain character string.
            app_.ScriviStringaIni(*ini_, QString::fromLatin1(stem) + suffix, vb::CStr(value));
        }
    });
}

// Writes the resolution apart from the measurements, so recording a new one leaves the stored
// letter and box sizes alone.
void CAppOptions::SaveCalibrationResolution() {
    saveTogether([&](IniDocument&) {
        section("CALIBRATION");
        write("RES_HEIGHT", calibration_.ResHeight());
        write("RES_WIDTH", calibration_.ResWidth());
    });
}
