/*
 * Shows a lens type's picture in a fixed-size modal dialog. The constructor only builds the
 * widgets; the first show event loads the picture, so the lens type code and prism base must be
 * set before the dialog is shown. Closing ends in done(), which hands the instance back to
 * FormRegistry.
 */
#include "examination/frmpicpreview.h"

#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "core/capp.h"
#include "core/generale.h"
#include "core/lenspictures.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"

namespace {
constexpr int kImageWidthTwips = 11580;
constexpr int kImageHeightTwips = 9270;
}  // namespace

frmPicPreview::frmPicPreview() {
    setObjectName(QStringLiteral("frmPicPreview"));
    closeButtonOnly(this);
    setModal(true);
    setWindowTitle(QStringLiteral("Kormel System"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    // An inch has 1440 twips. At 96 dpi that makes 15 twips per pixel, so the area becomes 772 by
    // 618 pixels.
    const double perPixel = 1440.0 / logicalDpiX();
    Image1->setFixedSize(int(std::lround(kImageWidthTwips / perPixel)),
                         int(std::lround(kImageHeightTwips / perPixel)));
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(Command1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QPushButton::clicked, this, guarded([this] { accept(); }));
}

void frmPicPreview::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window, and must not load again.
    if (!event->spontaneous() && !loaded_) {
        loaded_ = true;
        guard::run([this] { load(); });
    }
    QDialog::showEvent(event);
}

void frmPicPreview::done(int result) {
    QDialog::done(result);
    // Unloading comes last because the instance must not be used after it.
    FormRegistry::unload(this);
}

void frmPicPreview::load() {
    Image1->clear();
    loadedFile_.clear();
    const QString file = LensPictureFile(gApp->Path(), LenTypeCode(), IDScheda());
    if (file.isEmpty()) {
        return;
    }
    // A missing file or one that is no JPEG leaves the area empty, without a message.
    QImageReader reader(file, "jpeg");
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return;
    }
    Image1->setPixmap(
        QPixmap::fromImage(picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Set only once a picture is displayed, so every early return leaves it empty.
    loadedFile_ = file;
}
