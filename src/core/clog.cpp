/*
 * Keeps encoded lines in memory between OpenLog and CloseLog, with folder_ doubling as the open
 * flag: while it is null, WriteText throws error 52 and CloseLog returns quietly.
 */
#include "core/clog.h"

#include "core/labels.h"
#include "platform/cp1252.h"
#include "platform/folderhandle.h"
#include "platform/vberror.h"

namespace {
constexpr int kNotInCodePage = 1333;
}

CLog::CLog() = default;
CLog::~CLog() = default;

void CLog::OpenLog() {
    folder_ = std::make_unique<FolderHandle>(LogPath());
    lines_.clear();
}

void CLog::WriteText(const QString& text) {
    if (!folder_) {
        throw VbError(52, QStringLiteral("Bad file name or number"));
    }
    const auto bytes = Cp1252::encode(text);
    if (!bytes) {
        throw VbError(VbError::InvalidProcedureCall, GetLabel(kNotInCodePage));
    }
    lines_ += *bytes + "\r\n";
}

void CLog::CloseLog() {
    if (!folder_) {
        return;
    }
    // Both members are moved out before writing, so the log counts as closed even if replaceFile
    // throws.
    const std::unique_ptr<FolderHandle> folder = std::move(folder_);
    const QByteArray lines = std::move(lines_);
    lines_.clear();
    folder->replaceFile(FileName(), lines);
}
