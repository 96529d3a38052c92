#pragma once

#include <QDialog>
#include <cstdint>

#include "platform/property.h"

class QPlainTextEdit;
class QPushButton;

// The full description of one lens type (IDScheda, its lentype_id) in the current language; empty for a
// disabled type. Typing into the text changes nothing stored. The caller creates an instance, sets
// IDScheda, runs it modally and releases it.
class frmTextPreview : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, IDScheda, 0)

public:
    frmTextPreview();

    QPlainTextEdit* txtText;
    QPushButton* Command1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();

    bool loaded_ = false;
};
