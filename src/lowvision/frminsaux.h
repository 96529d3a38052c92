#pragma once

#include <QDialog>
#include <QString>
#include <QVariantList>
#include <cstdint>

#include "core/records.h"
#include "platform/controlarray.h"
#include "platform/property.h"

class ColourCellDelegate;
class DataControl;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSqlQuery;
class QTabWidget;
class QTableView;

// The aid chooser of a low-vision record: the catalogue's aids and the practice's own on two tabs, each
// narrowed by working distance, group and type and, for a target acuity, to the aids whose magnification
// suits it. Mode 1 attaches aids to the record IDLowVision, one row per Confirm, and stays open; mode 2
// changes the magnification of the attached aid IDScheda. Rows are written at once; nothing is returned.
// Deletes itself once closed.
class frmInsAux : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, Mode, 0)
    VELTRIX_PROPERTY(int32_t, IDScheda, 0)
    VELTRIX_PROPERTY(int32_t, IDLowVision, 0)
    VELTRIX_PROPERTY(double, TargetVisus, 0)

public:
    frmInsAux();

    // The acuity of the working distance; 0 when it has no row.
    static double GetDistanceVisus(int32_t distanceId);
    // The suggested aids of a tab (the ids joined with ","), under its filters as they stand.
    QString GetProposedItems() const;
    QString GetProposedItemsCustom() const;

    QGroupBox* Frame1;
    QTabWidget* SSTab1;

    QGroupBox* Frame3;
    QLabel* lblAuxDistance;
    QListWidget* lstAuxDistance;
    QLabel* lblAuxGroup;
    QComboBox* cboAuxGroup;
    QLabel* lblAuxType;
    QComboBox* cboAuxType;
    QGroupBox* Frame4;
    // 0 all aids, 1 suggested aids.
    ControlArray<QRadioButton> optView{QStringLiteral("optView")};
    QLabel* lblTDBGrid1;
    DataControl* TData1;
    QTableView* TDBGrid1;
    // Shown when the list is empty only because the groups of its aids are hidden.
    QLabel* lblHiddenGroups;

    QGroupBox* Frame6;
    QLabel* lblAuxDistanceCustom;
    QListWidget* lstAuxDistanceCustom;
    QLabel* lblAuxGroupCustom;
    QComboBox* cboAuxGroupCustom;
    QLabel* lblAuxTypeCustom;
    QComboBox* cboAuxTypeCustom;
    QGroupBox* Frame5;
    ControlArray<QRadioButton> optViewCustom{QStringLiteral("optViewCustom")};
    QLabel* lblTDBGrid2;
    DataControl* TData2;
    QTableView* TDBGrid2;
    QLabel* lblHiddenGroupsCustom;

    QGroupBox* Frame2;
    QLabel* lblAuxDist;
    QLabel* lblAuxDistValue;
    QLabel* lblAuxTypeName;
    QLabel* lblAuxTypeValue;
    QLabel* lblAuxGroupName;
    QLabel* lblAuxGroupValue;
    QLabel* lblAuxName;
    QLabel* lblAuxNameValue;
    QLabel* lblAuxDesc;
    QPlainTextEdit* txtAuxDescValue;
    QLabel* lblAuxVisualAngle;
    QLabel* lblAuxVisualAngleValue;
    QLabel* lblAuxZoom;
    QComboBox* cboAuxZoomValue;
    QLabel* lblAuxDoc;
    QLabel* lblAuxDocValue;
    QPushButton* cmdAuxDoc;
    // 0 Cancel, 1 Confirm.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // The tag of a detail caption: the id of what it shows, empty when nothing is chosen.
    static QString tag(const QLabel* label);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls of one tab.
    struct Tab {
        const char* owner;
        QListWidget* distances;
        QComboBox* groups;
        QComboBox* types;
        const ControlArray<QRadioButton>* view;
        DataControl* data;
        QTableView* grid;
        QLabel* hiddenGroups;
    };
    struct Query {
        QString sql;
        QVariantList values;
    };
    Tab catalogueTab() const;
    Tab ownTab() const;
    QWidget* buildTab(const Tab& tab, QGroupBox* filters, QLabel* distance, QLabel* group, QLabel* type,
                      QGroupBox* view, QLabel* gridCaption);
    void buildDetails();

    void load();
    void SetCaptions();
    void FillDistanceList(QListWidget* list);
    void FillGroupCombo(QComboBox* combo, const char* owner);
    void FillTypeCombo(QComboBox* combo);
    void RefreshAuxList();
    void RefreshAuxListCustom();
    void refreshList(const Tab& tab);
    // The list's statement up to its conditions on groups being shown and on the suggestion.
    Query listQuery(const Tab& tab, const QString& columns) const;
    // The statement of a tab's suggested aids; none without a distance.
    bool proposedQuery(const Tab& tab, Query& query) const;
    QString proposedItems(const Tab& tab) const;
    void ShowAuxDetails(int32_t itemId);
    void showRow(const QSqlQuery& row);
    void LoadRecord(int32_t id);
    bool CheckData();
    void SaveRecord();
    void ClearAuxDetails();
    void confirm();
    void openDocument();
    void rowsReplaced(QTableView* grid, DataControl* data);

    bool IsLoading = false;
    bool loaded_ = false;
    // The row as loaded or last saved: a save refuses a row that another user wrote meanwhile.
    rec::LoadedRow storedRow_;
    ColourCellDelegate* colourDelegate1_ = nullptr;
    ColourCellDelegate* colourDelegate2_ = nullptr;
};
