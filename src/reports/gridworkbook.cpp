#include "reports/gridworkbook.h"

#include <xlsxwriter.h>

#include <QAbstractItemModel>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QVariant>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "platform/vberror.h"

namespace {

// "Path/File access error".
constexpr int kPathFileAccessError = 75;

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void fail(const QString& file, const QString& reason) {
    throw VbError(kPathFileAccessError, QStringLiteral("Cannot write %1: %2").arg(file, reason));
}

void check(lxw_error error, const QString& file) {
    if (error != LXW_NO_ERROR) {
        fail(file, QString::fromUtf8(lxw_strerror(error)));
    }
}

// The workbook while it is written; closed (and freed) once, whatever happens.
class Workbook {
public:
    explicit Workbook(const QString& file) {
        lxw_workbook_options options{};
        // Rows go to the file as they are written instead of piling up in memory.
        options.constant_memory = LXW_TRUE;
        workbook_ = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (!workbook_) {
            fail(file, QStringLiteral("the workbook cannot be made"));
        }
    }
    ~Workbook() {
        if (workbook_) {
            workbook_close(workbook_);
        }
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return workbook_; }
    lxw_error close() {
        lxw_workbook* closing = workbook_;
        workbook_ = nullptr;
        return workbook_close(closing);
    }

private:
    lxw_workbook* workbook_ = nullptr;
};

}  // namespace

void GridWorkbook::save(QAbstractItemModel& model, const std::vector<Cell>& columns, const QString& file) {
    while (model.canFetchMore(QModelIndex())) {
        model.fetchMore(QModelIndex());
    }
    const QFileInfo target(file);
    QTemporaryFile partial(
        QDir(target.absolutePath())
            .filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".XXXXXX")));
    if (!partial.open()) {
        fail(file, partial.errorString());
    }
    partial.close();
    const QString partialName = partial.fileName();
    {
        Workbook workbook(partialName);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
        lxw_format* dateFormat = workbook_add_format(workbook.get());
        if (!sheet || !dateFormat) {
            fail(file, QStringLiteral("the worksheet cannot be made"));
        }
        format_set_num_format(dateFormat, "dd/mm/yyyy");
        const int columnCount = int(columns.size());
        for (int c = 0; c < columnCount; ++c) {
            const QByteArray caption = model.headerData(c, Qt::Horizontal).toString().toUtf8();
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), caption.constData(), nullptr), file);
        }
        const int rowCount = model.rowCount();
        for (int r = 0; r < rowCount; ++r) {
            const lxw_row_t row = lxw_row_t(r + 1);
            for (int c = 0; c < columnCount; ++c) {
                const QVariant value = model.data(model.index(r, c));
                if (value.isNull()) {
                    continue;
                }
                const lxw_col_t col = lxw_col_t(c);
                const Cell kind = columns[size_t(c)];
                if (kind == Cell::Number && isNumber(value)) {
                    check(worksheet_write_number(sheet, row, col, value.toDouble(), nullptr), file);
                    continue;
                }
                const QString text = value.toString();
                if (kind == Cell::Date) {
                    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
                    if (date.isValid() && date.year() >= 1900) {
                        lxw_datetime when{date.year(), date.month(), date.day(), 0, 0, 0};
                        check(worksheet_write_datetime(sheet, row, col, &when, dateFormat), file);
                        continue;
                    }
                }
                if (!text.isEmpty()) {
                    const QByteArray utf8 = text.toUtf8();
                    check(worksheet_write_string(sheet, row, col, utf8.constData(), nullptr), file);
                }
            }
        }
        check(workbook.close(), file);
    }
    // The temporary file is the owner's alone; the export is an ordinary file others may open too.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(QFile::encodeName(partialName).constData(), 0666 & ~mask) != 0) {
        fail(file, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (std::rename(QFile::encodeName(partialName).constData(), QFile::encodeName(file).constData()) != 0) {
        fail(file, QString::fromLocal8Bit(std::strerror(errno)));
    }
}
