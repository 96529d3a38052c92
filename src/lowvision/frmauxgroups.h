#pragma once

#include <cstdint>

#include "lowvision/auxlistgrid.h"

// The practice's aid groups: the enabled groups of both owners by name, narrowed at each keystroke of the
// keyword; groups are created, edited and deleted (disabled) from here, each in its own editor.
class frmAuxGroups : public AuxListGrid {
    Q_OBJECT

public:
    frmAuxGroups();

protected:
    void openEditor(int mode, int32_t groupId) override;
    void reportNoRow() override;
    // A group that an enabled aid uses stays.
    bool confirmDelete(int32_t groupId) override;

private:
    void SetCaptions();
    void SearchGroups();
    bool IsGroupUsed(int32_t groupId);
};
