/*
 * Gives a test a program folder on disk that disappears with the object. Names are resolved
 * against the temporary directory, so files written, read back or copied in all go through file().
 * A folder that cannot be made, a failed write and a missing fixture throw, while readFile answers
 * a file it cannot open with empty bytes.
 */
#include "support/tempprogramfolder.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

TempProgramFolder::TempProgramFolder() {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
}

QString TempProgramFolder::file(const QString& name) const {
    return QDir(dir_.path()).filePath(name);
}

void TempProgramFolder::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + name.toStdString());
    }
}

QByteArray TempProgramFolder::readFile(const QString& name) const {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray TempProgramFolder::testData(const QString& relativePath) {
    QFile f(QDir(QStringLiteral(VELTRIX_TEST_DATA_DIR)).filePath(relativePath));
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("missing test data " + relativePath.toStdString());
    }
    return f.readAll();
}

void TempProgramFolder::copyBuiltFonts() const {
    const QDir built(QStringLiteral(VELTRIX_PROGRAM_DIR "/fonts"));
    QDir(dir_.path()).mkpath(QStringLiteral("fonts"));
    for (const QString& name : built.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        // QFile::copy does not overwrite, so a font already in the folder stays as it is.
        QFile::copy(built.filePath(name), file(QStringLiteral("fonts/") + name));
    }
}
