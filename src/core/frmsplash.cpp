/*
 * Shows a frameless start picture for one second and then hands over to the sign-in form. The
 * constructor creates the controls, connects them and calls load(), which fills the language list,
 * hides the lower panel, centres the window and starts the timer last. The timer and button 1 both
 * end in toSignIn(), while button 2 leaves the event loop. A language choice is applied to this
 * window and saved at once.
 */
#include "core/frmsplash.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "core/version.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/twips.h"

frmSplash::frmSplash() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(kProductTitle);
    // Design sizes are in twips. At 15 twips per pixel the window is 500 x 478 and the panel below
    // is 79 high.
    const double tw = Twips::perPixel(this);
    resize(qRound(7500 / tw), qRound(7170 / tw));

    lblVer = new QLabel(this);
    lblVer->setObjectName(QStringLiteral("lblVer"));
    lblVer->setStyleSheet(QStringLiteral("color: white; font-size: 12pt;"));

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAutoFillBackground(true);
    const int panelHeight = qRound(1185 / tw);
    Picture1->setGeometry(0, height() - panelHeight, width(), panelHeight);
    lblLanguages = new QLabel(QStringLiteral("Selezione Lingua"), Picture1);
    lblLanguages->setObjectName(QStringLiteral("lblLanguages"));
    cboLanguages = new QComboBox(Picture1);
    cboLanguages->setObjectName(QStringLiteral("cboLanguages"));
    auto* panel = new QHBoxLayout(Picture1);
    panel->addWidget(lblLanguages);
    panel->addWidget(cboLanguages, 1);
    for (int i : {1, 2}) {
        panel->addWidget(cmdAzione.add(i, new QPushButton(Picture1)));
    }
    cmdAzione[2]->setText(QStringLiteral("Esci"));
    lblVer->setGeometry(qRound(300 / tw), height() - panelHeight - qRound(600 / tw), width() / 2,
                        qRound(400 / tw));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    // Connected before load(), so an index change signalled while the list is being filled also
    // reaches languageChanged().
    connect(cboLanguages, &QComboBox::currentIndexChanged, this, guarded([this] { languageChanged(); }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int i) { action(i); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { tick(); }));

    guard::run([this] { load(); });
}

void frmSplash::load() {
    lblVer->setText(QStringLiteral("Ver. ") + kProgramVersion);
    gLanguage->LoadCombo(cboLanguages, gAppOptions->LanguageId());
    Picture1->hide();
    // The window gives up the hidden panel's height less one pixel: 478 - 79 + 1 = 400. Centring
    // comes after this, as it depends on the final size.
    resize(width(), height() - Picture1->height() + 1);
    if (const QScreen* s = screen()) {
        move(s->availableGeometry().center() - rect().center());
    }
    Timer1->start();
}

void frmSplash::languageChanged() {
    // An index of -1 means no selection, so there is no language to save.
    if (cboLanguages->currentIndex() < 0) {
        return;
    }
    const int id = cboLanguages->currentData().toInt();
    gLanguage->SetLabels(this, id);
    gAppOptions->setLanguageId(id);
    gAppOptions->SaveLanguageOption();
}

void frmSplash::action(int index) {
    if (index == 1) {
        toSignIn();
    } else if (index == 2) {
        QApplication::exit(0);
    }
}

void frmSplash::tick() {
    // A QTimer repeats until stopped; another tick would open the sign-in again.
    Timer1->stop();
    toSignIn();
}

void frmSplash::toSignIn() {
    // Also needed here, since a button may lead on before the timer has fired.
    Timer1->stop();
    // No member is touched after this, so the window may be gone by the time the login is shown.
    FormRegistry::unload(this);
    if (QWidget* login = FormRegistry::byName(QStringLiteral("frmLogin"))) {
        login->show();
    }
}

void frmSplash::paintEvent(QPaintEvent*) {
    // The start picture: the product's name on a deep blue field with an eye-chart motif.
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(12, 40, 92));
    g.setColorAt(1, QColor(30, 110, 170));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    QFont title(QStringLiteral("Liberation Sans"));
    title.setPixelSize(height() / 6);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, height() / 6, width(), height() / 4), Qt::AlignCenter, kProductTitle);
    QFont rows(QStringLiteral("Liberation Sans"));
    // All sizes follow the height. At 400 the first row has 28 pixels at y 167, the second 21 at
    // 201 and the third 15 at 228, each three quarters of the one above, rounded down.
    int size = height() / 14;
    int y = height() / 2 - height() / 12;
    for (const char* row : {"E", "F P", "T O Z"}) {
        rows.setPixelSize(size);
        p.setFont(rows);
        p.setPen(QColor(255, 255, 255, 150));
        p.drawText(QRect(0, y, width(), size + 4), Qt::AlignCenter, QString::fromLatin1(row));
        y += size + 6;
        size = size * 3 / 4;
    }
}
