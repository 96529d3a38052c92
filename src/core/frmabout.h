#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Product name, program version and the configuration database's version.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* Label3;
    QLabel* lblAppName;
    QLabel* Label2;
    QLabel* lblAppVersion;
    QLabel* Label1;
    QLabel* lblDbConfig;
    QPushButton* cmdAzione;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
};
