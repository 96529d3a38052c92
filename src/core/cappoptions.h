#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "core/capp.h"
#include "core/ccalibrationoptions.h"
#include "core/ctestastigmaticoptions.h"
#include "core/ctestbinocularoptions.h"
#include "core/ctestblindspotoptions.h"
#include "core/ctestdualcoloroptions.h"
#include "core/ctestetdrsoptions.h"
#include "core/ctestflagoptions.h"
#include "core/ctestlogmaroptions.h"
#include "core/ctestmarsoptions.h"
#include "core/ctestpellirobsonoptions.h"
#include "platform/property.h"
#include "platform/vberror.h"

// The options store: general settings, the calibration record and the per-test option records. It owns
// the records for the whole run and never replaces them. Its own CApp reaches the settings file, so the
// global application object keeps its section.
class CAppOptions {
public:
    CAppOptions() = default;
    // Settings file of an explicit program folder and executable name.
    CAppOptions(const QString& programFolder, const QString& exeName) : app_(programFolder, exeName) {}
    CAppOptions(const CAppOptions&) = delete;
    CAppOptions& operator=(const CAppOptions&) = delete;

    CCalibrationOptions& Calibration() { return calibration_; }
    CTestLogMarOptions& LogMar() { return logMar_; }
    CTestEtdrsOptions& Etdrs() { return etdrs_; }
    CTestFlagOptions& Flag() { return flag_; }
    CTestDualColorOptions& DualColor() { return dualColor_; }
    CTestPelliRobsonOptions& PelliRobson() { return pelliRobson_; }
    CTestMarsOptions& Mars() { return mars_; }
    CTestBinocularOptions& Binocular() { return binocular_; }
    CTestBlindSpotOptions& BlindSpot() { return blindSpot_; }
    CTestAstigmaticOptions& Astigmatic() { return astigmatic_; }

    VELTRIX_PROPERTY(double, TestDistanceMeter, 0)
    VELTRIX_PROPERTY(int32_t, LanguageId, 0)
    VELTRIX_PROPERTY(int32_t, TestMode, 0)
    VELTRIX_PROPERTY(int32_t, TextColor, 0)
    VELTRIX_PROPERTY(int32_t, PosterColor, 0)
    VELTRIX_PROPERTY(QString, TolvanAppName, {})
    VELTRIX_PROPERTY(QString, TolvanFullExePath, {})
    VELTRIX_PROPERTY(QString, TestDataPath, {})
    VELTRIX_PROPERTY(QString, SwUpdateUrl, {})
    VELTRIX_PROPERTY(QString, SwUpdateCode, {})
    // Base64 of the raw Ed25519 key that every installer's signature must verify against.
    VELTRIX_PROPERTY(QString, SwUpdatePublicKey, {})

public:
    // Reads every section but APP from one reading of the file, each value stored right after it is
    // read; a strict key that is missing or not a number raises a VbError naming its section, key and
    // the file.
    void LoadOptions();
    // Each writes exactly its group of keys, in its order, and replaces the file once: a crash leaves
    // the group wholly old or wholly new.
    void SaveLanguageOption();
    void SaveTestOptions();
    void SaveDualMonitorOptions();
    void SaveCalibrationOptions();
    void SaveCalibrationResolution();
    // The saves called inside `saves` land in the file together, as one replacement after it returns;
    // when it throws, the file stays as it was. Keys of the APP section join through `ini`.
    void saveTogether(const std::function<void(IniDocument& ini)>& saves);

    // The error of a settings value that is not the number it must be (missing, no number, beyond 32
    // bits): what is wrong, naming the file, section, key and value, in the user's language; then, after
    // an empty line, the platform's words of the error.
    static VbError unusableValue(const VbError& platform, const IniDocument& settings, const QString& section,
                                 const QString& key, const QString& value, bool wholeNumber);

private:
    QString text(const char* key);
    int32_t wholeStrict(const char* key, const QString& defaultValue = {});
    int32_t wholeElse(const char* key, int32_t fallback);
    double doubleStrict(const char* key);
    void write(const char* key, const QString& value);
    void write(const char* key, int32_t value);
    void writeDouble(const char* key, double value);
    void section(const char* name);

    CApp app_;
    // The file of the load or save in progress.
    IniDocument* ini_ = nullptr;
    CCalibrationOptions calibration_;
    CTestLogMarOptions logMar_;
    CTestEtdrsOptions etdrs_;
    CTestFlagOptions flag_;
    CTestDualColorOptions dualColor_;
    CTestPelliRobsonOptions pelliRobson_;
    CTestMarsOptions mars_;
    CTestBinocularOptions binocular_;
    CTestBlindSpotOptions blindSpot_;
    CTestAstigmaticOptions astigmatic_;
};
