#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away program folder for one test; the settings file is "veltrix.ini" in it.
class TempProgramFolder {
public:
    TempProgramFolder();

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const;
    QString iniPath() const { return file(QStringLiteral("veltrix.ini")); }

    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
    // Copies the built optotype fonts into the folder's fonts/.
    void copyBuiltFonts() const;
    // A fixture file under tests/data.
    static QByteArray testData(const QString& relativePath);

private:
    QTemporaryDir dir_;
};
