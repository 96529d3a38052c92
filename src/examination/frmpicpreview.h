#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "platform/property.h"

class QLabel;
class QPushButton;

// The picture of one lens type from the program folder's images/, scaled to fit its area. The caller sets
// LenTypeCode and IDScheda (the prism base, -1 for none) and shows the one instance modally; Close
// unloads it, so the next showing reads the file again.
class frmPicPreview : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(QString, LenTypeCode, QString())
    VELTRIX_PROPERTY(int32_t, IDScheda, -1)

public:
    frmPicPreview();

    QLabel* Image1;
    QPushButton* Command1;

    // The file whose picture Image1 shows; empty when it shows none.
    QString loadedFile() const { return loadedFile_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();

    bool loaded_ = false;
    QString loadedFile_;
};
