/*
 * Shows the product name, the program version and the configuration database's version in a small
 * dialog with one Ok button. The constructor creates the named controls, lays them out and then
 * calls load(), which fills in the texts; showEvent() places the window over its opener. load()
 * queries gConnCfg, so the dialog has to be made before that connection is released.
 */
#include "core/frmabout.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/version.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"

namespace {
// T needs a constructor taking text and parent, as QLabel and QPushButton have.
template <typename T>
T* named(QWidget* parent, const char* name, const QString& text = {}) {
    auto* w = new T(text, parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
}  // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    closeButtonOnly(this);
    setWindowTitle(QStringLiteral("Info"));
    // Closed by its frame it is gone too, so the next opening reads the version afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    Label3 = named<QLabel>(this, "Label3", QStringLiteral("App Name"));
    lblAppName = named<QLabel>(this, "lblAppName");
    Label2 = named<QLabel>(this, "Label2", QStringLiteral("App Version"));
    lblAppVersion = named<QLabel>(this, "lblAppVersion");
    Label1 = named<QLabel>(this, "Label1", QStringLiteral("DB Config Version"));
    lblDbConfig = named<QLabel>(this, "lblDbConfig");
    cmdAzione = named<QPushButton>(this, "cmdAzione", QStringLiteral("Ok"));
    cmdAzione->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(lblAppName, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(lblAppVersion, 1, 1);
    grid->addWidget(Label1, 2, 0);
    grid->addWidget(lblDbConfig, 2, 1);
    grid->addWidget(cmdAzione, 3, 1, Qt::AlignRight);

    connect(cmdAzione, &QPushButton::clicked, this, guarded([this] { FormRegistry::unload(this); }));
    guard::run([this] { load(); });
}

void frmAbout::load() {
    // gLanguage must exist by now; without gAppOptions the language id passed is 0. The values
    // follow SetLabels, so the translation cannot replace them.
    gLanguage->SetLabels(this, gAppOptions ? gAppOptions->LanguageId() : 0);
    lblAppName->setText(kProductTitle);
    lblAppVersion->setText(kProgramVersion);
    QSqlQuery q = db::select(gConnCfg, QStringLiteral("SELECT * FROM tblDbInfo"));
    // With several rows the last one's version stays; with no row the label remains empty.
    while (q.next()) {
        lblDbConfig->setText(db::text(q.value(QStringLiteral("dbver"))));
    }
}

void frmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the window that opened it.
    QWidget* opener = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    if (opener && opener != this) {
        // An opener centred at (499, 399) and a 300 x 200 dialog, whose rect() centre is (149,
        // 99), give the position (350, 300).
        move(opener->frameGeometry().center() - rect().center());
    }
}
