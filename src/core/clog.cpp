#include "core/clog.h"

#include <QDir>

#include "core/labels.h"
#include "platform/cp1252.h"
#include "platform/vberror.h"

namespace {
constexpr int kNotInCodePage = 1333;
}

void CLog::OpenLog() {
    file_ = std::make_unique<QSaveFile>(QDir(LogPath()).filePath(FileName()));
    if (!file_->open(QIODevice::WriteOnly)) {
        throw VbError(VbError::PathNotFound, file_->errorString());
    }
}

void CLog::WriteText(const QString& text) {
    if (!file_) {
        throw VbError(52, QStringLiteral("Bad file name or number"));
    }
    const auto bytes = Cp1252::encode(text);
    if (!bytes) {
        throw VbError(VbError::InvalidProcedureCall, GetLabel(kNotInCodePage));
    }
    if (file_->write(*bytes + "\r\n") != bytes->size() + 2) {
        throw VbError(VbError::PathNotFound, file_->errorString());
    }
}

void CLog::CloseLog() {
    if (!file_) {
        return;
    }
    const std::unique_ptr<QSaveFile> file = std::move(file_);
    if (!file->commit()) {
        throw VbError(VbError::PathNotFound, file->errorString());
    }
}
