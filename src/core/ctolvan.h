#pragma once

#include <QString>
#include <cstdint>

// The link with the sibling program Tolvan, which starts this program with the tokens IDP=, IDV= and
// FIELD= to run a test for one of its records: reads the tokens, writes the test result into the file
// Tolvan reads and starts Tolvan again.
class CTolvan {
public:
    // The program folder, below which the result folder lies.
    explicit CTolvan(QString programFolder) : programFolder_(std::move(programFolder)) {}

    // The three tokens of the command line, each whole ("IDP=5"); a token with a control character is
    // refused and leaves its field empty.
    void LoadParams();
    // Replaces the result file "tolvanout.txt" of the result folder with this test's result; test types
    // other than 1, 2, 3, 5, 6 and 7 have none. A result that cannot be written is reported, and until a
    // later one is written Tolvan is not started.
    void SaveDataTest(int32_t testType, double value, double value2, int32_t eye);
    // Starts Tolvan with TYPE=1 and the IDP and IDV tokens as its three arguments.
    void LaunchTolvan();
    // True when the command line holds all three tokens.
    bool isEnabled();

    const QString& idpToken() const { return idp_; }
    const QString& idvToken() const { return idv_; }
    const QString& fieldToken() const { return field_; }

private:
    QString resultFolder() const;

    QString programFolder_;
    QString idp_;
    QString field_;
    QString idv_;
    bool resultLost_ = false;
};
