/*
 * Lets the user ask for a newer program version and follows the update's progress in a dialog. The
 * window holds only the display: check() hands the settings and the network manager to a
 * CSoftwareUpdate object, whose signals come back to processStatus(), busy(), progress() and
 * stopped(). A failure returns the window to its opening state, while a started installer sets
 * ending_ and calls a replaceable function that ends the program.
 */
#include "core/frmswupdate.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProgressBar>

#include "core/cappoptions.h"
#include "core/csoftwareupdate.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"

namespace {

std::function<void()> defaultEnd() {
    return [] { QCoreApplication::exit(0); };
}

// One holder for the whole program, filled with the default on first use, so a call finds
// something to run even if nothing was set.
std::function<void()>& endProgram() {
    static std::function<void()> end = defaultEnd();
    return end;
}

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

std::function<void()> frmSwUpdate::setEndProgram(std::function<void()> end) {
    auto previous = std::move(endProgram());
    // An empty function is swapped for the default, because calling an empty std::function would
    // throw.
    endProgram() = end ? std::move(end) : defaultEnd();
    return previous;
}

frmSwUpdate::frmSwUpdate(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSwUpdate"));
    setWindowTitle(QStringLiteral("Aggiornamento Software"));
    closeButtonOnly(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Label1 = namedLabel(this, "Label1", QStringLiteral("Premi Verifica per aggiornare il software"));
    Label2 = namedLabel(this, "Label2", QStringLiteral("Stato"));
    lblStatus = namedLabel(this, "lblStatus");
    lblStatus->setMinimumWidth(320);
    prgDownload = new QProgressBar(this);
    prgDownload->setObjectName(QStringLiteral("prgDownload"));
    prgDownload->hide();
    cmdAzione.add(0, new QPushButton(QStringLiteral("Verifica"), this));
    cmdAzione.add(1, new QPushButton(QStringLiteral("Annulla"), this));
    Inet1 = new QNetworkAccessManager(this);
    Inet1->setObjectName(QStringLiteral("Inet1"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(lblStatus, 1, 1);
    grid->addWidget(prgDownload, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cmdAzione[0]);
    buttons->addWidget(cmdAzione[1]);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int i) { action(i); }));
    guard::run([this] { load(); });
}

frmSwUpdate::~frmSwUpdate() {
    // Before the transfer control goes, so that a running request ends without reaching this window.
    delete update_;
}

void frmSwUpdate::load() {
    update_ = new CSoftwareUpdate(this);
    connect(update_, &CSoftwareUpdate::ProcessStatus, this,
            guarded([this](int32_t status) { processStatus(status); }));
    connect(update_, &CSoftwareUpdate::BusyChanged, this, guarded([this](bool on) { busy(on); }));
    connect(update_, &CSoftwareUpdate::DownloadProgress, this,
            guarded([this](qint64 received, qint64 total) { progress(received, total); }));
    connect(update_, &CSoftwareUpdate::Stopped, this,
            guarded([this](const QString& failure) { stopped(failure); }));
    setWindowTitle(GetLabel(92));
    Label1->setText(GetLabel(90));
    Label2->setText(GetLabel(89));
    cmdAzione[0]->setText(GetLabel(91));
    cmdAzione[1]->setText(GetLabel(46));
}

void frmSwUpdate::action(int index) {
    if (index == 0) {
        check();
    } else {
        FormRegistry::unload(this);
    }
}

// The settings are read again at each press, so a change in the options counts without reopening
// the window.
void frmSwUpdate::check() {
    unsetCursor();
    update_->setURL(gAppOptions->SwUpdateUrl().trimmed());
    update_->setCode(gAppOptions->SwUpdateCode().trimmed());
    update_->setPublicKeySetting(gAppOptions->SwUpdatePublicKey());
    update_->setObjInet(Inet1);
    try {
        update_->getUpgradeInfo();
    } catch (const VbError& e) {
        stopped(e.description());
    }
}

void frmSwUpdate::stopped(const QString& failure) {
    // Once the installer has started, a late report must neither clear the status nor open a
    // message box while the program is ending.
    if (ending_) {
        return;
    }
    // Reset before the message, so the window behind it already shows its opening state. An empty
    // failure resets without a message.
    lblStatus->clear();
    prgDownload->hide();
    prgDownload->reset();
    if (!failure.isEmpty()) {
        MsgBox(failure, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    }
}

void frmSwUpdate::busy(bool on) {
    if (on) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
    // Only the check button is blocked, which prevents a second request during the first; the
    // cancel button stays usable.
    cmdAzione[0]->setEnabled(!on);
}

void frmSwUpdate::progress(qint64 received, qint64 total) {
    if (total > 0) {
        // Thousandths instead of bytes, since the bar takes int and a large size in bytes may not
        // fit: 1,500,000 of 6,000,000 gives 250.
        prgDownload->setRange(0, 1000);
        prgDownload->setValue(static_cast<int>(received * 1000 / total));
    } else {
        // The total is not known; a range of 0 to 0 makes Qt show a busy bar without a percentage.
        prgDownload->setRange(0, 0);
    }
}

void frmSwUpdate::processStatus(int32_t status) {
    // Indexed by status, so status 3 shows label 85. Status 6 has no text and only closes the
    // window.
    static const int labels[] = {84, 87, 83, 85, 88, 86};
    if (status >= 0 && status <= 5) {
        lblStatus->setText(GetLabel(labels[status]));
    }
    if (status == 3) {
        // Starts as a busy bar until the first progress report with a known total sets a real
        // range.
        prgDownload->setRange(0, 0);
        prgDownload->show();
    } else if (status == 5) {
        // Set before the call, so that a stop reported while the program ends is already ignored.
        ending_ = true;
        endProgram()();
    } else if (status == 6) {
        FormRegistry::unload(this);
    }
}
