/*
 * Shows a modal question for the working distance and the visus of a contrast test. The
 * constructor builds the controls and connections once; load() fills them from the inputs at the
 * start of each showing, so the setters must be called before the dialog is shown. Moving the bar
 * refreshes the distance label, and Ok goes through confirm(), which stores both results and
 * accepts or warns and leaves the dialog open.
 */
#include "settings/frmseltestdistancecontrast.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/dialogwindow.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "settings/distancescale.h"

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

void warn(const QString& prompt) {
    MsgBox(prompt, vbmsg::vbOKOnly | vbmsg::vbCritical, QStringLiteral("Attenzione ..."));
}

}  // namespace

frmSelTestDistanceContrast::frmSelTestDistanceContrast() {
    setObjectName(QStringLiteral("frmSelTestDistanceContrast"));
    closeButtonOnly(this);
    setWindowTitle(QStringLiteral("Selezione distanza e Visus di esecuzione test"));
    setModal(true);

    lblMsg = label(this, "lblMsg");
    lblMsg->setWordWrap(true);
    Label1 = label(this, "Label1", QStringLiteral("Imposta la distanza di lavoro:"));
    scrollDistance = new QScrollBar(Qt::Horizontal, this);
    scrollDistance->setObjectName(QStringLiteral("scrollDistance"));
    scrollDistance->setSingleStep(1);
    scrollDistance->setPageStep(1);
    Label2 = label(this, "Label2", QStringLiteral("Distanza corrente:"));
    lblDistance = label(this, "lblDistance");
    Label3 = label(this, "Label3", QStringLiteral("Visus"));
    txtTestVisus = new QLineEdit(this);
    txtTestVisus->setObjectName(QStringLiteral("txtTestVisus"));
    Label3->setBuddy(txtTestVisus);
    auto* ok = cmdAzione.add(0, new QPushButton(QStringLiteral("Ok"), this));
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));

    auto* values = new QGridLayout;
    values->addWidget(Label2, 0, 0);
    values->addWidget(lblDistance, 0, 1);
    values->addWidget(Label3, 1, 0);
    values->addWidget(txtTestVisus, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg);
    layout->addWidget(Label1);
    layout->addWidget(scrollDistance);
    layout->addLayout(values);
    layout->addLayout(buttons);

    // Connected before load() runs, so a bar that load() moves also refreshes the label.
    connect(scrollDistance, &QScrollBar::valueChanged, this, guarded([this] { showDistance(); }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this] { confirm(); }));
}

void frmSelTestDistanceContrast::load() {
    lblMsg->setText(QStringLiteral("Per eseguire il test la distanza minima di esecuzione è ") +
                    vb::CStr(minTestDistance_));
    scrollDistance->setMinimum(1);
    scrollDistance->setMaximum(distancescale::lastPosition(minTestDistance_, maxTestDistance_));
    scrollDistance->setValue(1);
    // setValue() emits valueChanged only when the position changes. A bar already at 1 stays
    // silent, and without this call the label would keep the text of an earlier range.
    showDistance();
    txtTestVisus->setText(vb::CStr(minTestVisus_));
}

void frmSelTestDistanceContrast::showDistance() {
    lblDistance->setText(vb::CStr(distancescale::distanceAt(scrollDistance->value(), minTestDistance_)));
}

void frmSelTestDistanceContrast::confirm() {
    const QString text = txtTestVisus->text();
    // An empty optional means the text is no number; it has to be tested before visus is
    // dereferenced below.
    const std::optional<double> visus = vb::parseDecimal(text);
    if (!visus) {
        warn(QStringLiteral("Visus non valido !!"));
        return;
    }
    if (*visus <= 0) {
        warn(QStringLiteral("Il Visus deve essere > 0 !!"));
        return;
    }
    // The results are written after both checks have passed, so a refused entry leaves the former
    // ones in place. The distance is worked out again from the bar's position, not read from the
    // label.
    selTestDistance_ = distancescale::distanceAt(scrollDistance->value(), minTestDistance_);
    selTestVisus_ = *visus;
    accept();
}

void frmSelTestDistanceContrast::showEvent(QShowEvent* event) {
    // The message is known only now: the window takes the height of its lines before it is centred.
    if (!event->spontaneous() && !loaded_) {
        loaded_ = true;
        guard::run([this] { load(); });
        adjustSize();
    }
    QDialog::showEvent(event);
}

// Ok, Escape and the close button all end here, so the next showing loads the inputs afresh.
void frmSelTestDistanceContrast::done(int result) {
    QDialog::done(result);
    loaded_ = false;
}
