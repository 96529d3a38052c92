/*
 * Shows a lens type's description in a scrollable text field of a modal dialog. The text is
 * fetched on the first show event, not in the constructor, so IDScheda has to be set between
 * creation and showing; a later change is not picked up by the same instance.
 */
#include "examination/frmtextpreview.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "core/gui.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"

namespace {
constexpr int kTextWidthTwips = 11535;
constexpr int kTextHeightTwips = 9255;
constexpr int kLensTypeDescription = 18;
}  // namespace

frmTextPreview::frmTextPreview() {
    setObjectName(QStringLiteral("frmTextPreview"));
    closeButtonOnly(this);
    setModal(true);
    setWindowTitle(QStringLiteral("Kormel System"));

    txtText = new QPlainTextEdit(this);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // At 96 dpi there are 15 twips to a pixel, which gives a text area of 769 by 617 pixels.
    const double perPixel = 1440.0 / logicalDpiX();
    txtText->setFixedSize(int(std::lround(kTextWidthTwips / perPixel)),
                          int(std::lround(kTextHeightTwips / perPixel)));
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
    // trigger Close.
    Command1->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtText);
    layout->addWidget(Command1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QPushButton::clicked, this, guarded([this] { accept(); }));
}

void frmTextPreview::showEvent(QShowEvent* event) {
    // The flag is set before loading, so a failed load is not repeated by the next show event.
    if (!event->spontaneous() && !loaded_) {
        loaded_ = true;
        guard::run([this] { load(); });
    }
    QDialog::showEvent(event);
}

void frmTextPreview::load() {
    txtText->setPlainText(GetLookupDescription(kLensTypeDescription, IDScheda()));
}
