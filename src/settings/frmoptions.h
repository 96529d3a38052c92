#pragma once

#include <QDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <cstdint>

#include "platform/controlarray.h"

class CExcludeLetterLists;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;

// The general settings and the options of seven tests. Every opening starts from the settings file;
// Confirm stores everything at once, Cancel and the close box discard everything.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions();

    QTabWidget* SSTab1;

    // General page.
    QGroupBox* Frame91;
    QLabel* lblLanguages;
    QComboBox* cboLanguages;
    QGroupBox* Frame8;
    QGroupBox* Frame78;
    QLabel* Label1;
    QFrame* picTextColor;
    QLabel* Label2;
    QFrame* picPosterColor;
    QPushButton* cmdColorDefault;
    QGroupBox* Frame7;
    QLineEdit* txtTestViewingDistance;
    QLabel* Label3;
    QGroupBox* Frame92;
    QLabel* lblDataPath;
    QPushButton* cmdSelPath;

    // LogMAR chart.
    QGroupBox* Frame1;
    QComboBox* cboLogMarLeftScale;
    QGroupBox* Frame2;
    QComboBox* cboLogMarRightScale;
    QGroupBox* Frame9;
    QComboBox* cboLogMarNumMaxLetter;
    QGroupBox* Frame11;
    QComboBox* cboLogMarNumRows;
    QTabWidget* SSTab2;
    QGroupBox* Frame3;
    QListWidget* lstLogMarLetterGeneric;
    QListWidget* lstLogMarLetterSloan;
    QListWidget* lstLogMarLetterSheridan;
    QListWidget* lstLogMarLetterNumber;
    QListWidget* lstLogMarLetterLandolt;
    QListWidget* lstLogMarLetterKids;

    // ETDRS chart.
    QGroupBox* Frame29;
    QComboBox* cboETDRSRightScale;
    QGroupBox* Frame10;
    QComboBox* cboETDRSNumMaxLetter;

    // Flag chart.
    QGroupBox* Frame23;
    QComboBox* cboFlagLeftScale;
    QGroupBox* Frame22;
    QComboBox* cboFlagRightScale;
    QGroupBox* Frame15;
    QComboBox* cboFlagNumMaxLetter;
    QGroupBox* Frame14;
    QComboBox* cboFlagNumRows;
    QTabWidget* SSTab3;
    QGroupBox* Frame21;
    QListWidget* lstFlagLetterGeneric;
    QListWidget* lstFlagLetterSloan;
    QListWidget* lstFlagLetterSheridan;
    QListWidget* lstFlagLetterNumber;
    QListWidget* lstFlagLetterLandolt;
    QListWidget* lstFlagLetterKids;

    // Duochrome chart.
    QGroupBox* Frame30;
    QComboBox* cboDualColorLeftScale;
    QGroupBox* Frame31;
    QComboBox* cboDualColorRightScale;
    QGroupBox* Frame32;
    QComboBox* cboDualColorNumRows;
    QGroupBox* Frame48;
    QLabel* Label4;
    QFrame* picDualColorLefSidePosterColor;
    QLabel* Label5;
    QFrame* picDualColorRightSidePosterColor;
    QPushButton* Command1;
    QTabWidget* SSTab4;
    QGroupBox* Frame38;
    QListWidget* lstDualColorLetterGeneric;
    QListWidget* lstDualColorLetterSloan;
    QListWidget* lstDualColorLetterSheridan;
    QListWidget* lstDualColorLetterNumber;
    QListWidget* lstDualColorLetterLandolt;
    QListWidget* lstDualColorLetterKids;

    // Pelli-Robson chart.
    QGroupBox* Frame50;
    QComboBox* cboPelliRobsonNumMaxLetter;
    QGroupBox* Frame49;
    QComboBox* cboPelliRobsonNumRows;
    QTabWidget* SSTab5;
    QGroupBox* Frame56;
    QListWidget* lstPelliRobsonLetterGeneric;
    QListWidget* lstPelliRobsonLetterSloan;
    QListWidget* lstPelliRobsonLetterSheridan;
    QListWidget* lstPelliRobsonLetterNumber;
    QListWidget* lstPelliRobsonLetterLandolt;
    QListWidget* lstPelliRobsonLetterKids;

    // MARS chart.
    QGroupBox* Frame67;
    QComboBox* cboMarsNumMaxLetter;
    QGroupBox* Frame68;
    QComboBox* cboMarsNumRows;
    QTabWidget* SSTab6;
    QGroupBox* Frame86;
    QListWidget* lstMarsLetterGeneric;
    QListWidget* lstMarsLetterSloan;
    QListWidget* lstMarsLetterSheridan;
    QListWidget* lstMarsLetterNumber;
    QListWidget* lstMarsLetterLandolt;
    QListWidget* lstMarsLetterKids;

    // Binocular chart.
    QGroupBox* Frame90;
    QLabel* Label6;
    QFrame* picBinocularTopSidePosterColor;
    QLabel* Label7;
    QFrame* picBinocularBottomSidePosterColor;
    QPushButton* Command2;

    // 0 cancel, 1 confirm.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // A settings file that no longer reads keeps the window closed.
    int exec() override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The five tests with letter lists, in the system's test numbers, and their lists in set order.
    struct LetterLists {
        int test;
        std::array<QListWidget**, 6> lists;
    };

    void buildGeneralPage();
    void buildLogMarPage();
    void buildEtdrsPage();
    void buildFlagPage();
    void buildDualColorPage();
    void buildPelliRobsonPage();
    void buildMarsPage();
    void buildBinocularPage();
    // The six letter-set tabs of one test; the first tab's frame carries the name its caption is set by.
    QTabWidget* letterSetTabs(const char* name, const char* namedFrame, const char* test,
                              const LetterLists& lists, QGroupBox** firstFrame);

    void load();
    void SetFonts();
    void LoadLanguages();
    // The captions of that language; the inner colour frame keeps none.
    void setCaptions(int32_t languageId);
    void FillNumMaxLetterCombos();
    void FillNumRowsCombos();
    void FillScaleCombos();
    void LoadOptionsToForm();
    void FillLetterLists();
    void SaveOptions();
    QString GetExcludedLetters(int test, int set) const;
    static QString BuildExcludedList(const QListWidget* list);
    static bool IsInList(const QString& list, const QString& item);

    void action(int index);
    void confirm();
    void chooseDataFile();
    void chooseColor(QFrame* box);
    // Opens the chosen clinic file on a connection of its own and brings it up to date; throws, leaving
    // the file in use untouched, when either fails.
    static QSqlDatabase openUpgradedClinic(const QString& file);

    const LetterLists* listsOf(int test) const;
    CExcludeLetterLists* recordOf(int test) const;

    std::array<LetterLists, 5> letterLists_;
    // gDbFile when the window loaded: Confirm switches the clinic file only when the shown path differs.
    QString mDbFileAtLoad;
    // False when the settings file could not be read into the window.
    bool loaded_ = false;
};
