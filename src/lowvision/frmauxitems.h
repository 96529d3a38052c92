#pragma once

#include <cstdint>

#include "lowvision/auxlistgrid.h"

class QComboBox;
class QLabel;

// The practice's own aids: the enabled aids of enabled user groups by name, narrowed by a group and a
// keyword; aids are created, edited and deleted (disabled) from here, each in its own editor.
class frmAuxItems : public AuxListGrid {
    Q_OBJECT

public:
    frmAuxItems();

    QComboBox* cboGroups;
    QLabel* lblKeyword;

protected:
    void openEditor(int mode, int32_t itemId) override;
    void reportNoRow() override;
    // Records that hold the aid keep it: a delete only disables it.
    bool confirmDelete(int32_t itemId) override;

private:
    void SetCaptions();
    void LoadGroupFilter();
    void SearchItems();
};
