#include "reports/gridworkbook.h"

#include <xlsxwriter.h>

#include <QAbstractItemModel>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QVariant>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/documentfile.h"
#include "platform/protectedfiles.h"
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

// The library prints its numbers (cells, page margins) with the C library's printf, which follows the
// locale the program takes from the user's: "0,58" is no number to a reader of the file. While it
// lives, this thread prints numbers in the C form; the thread's own locale comes back afterwards,
// whatever happened meanwhile.
class CNumbers {
public:
    explicit CNumbers(const QString& file) {
        if (const locale_t base = duplocale(uselocale(locale_t(nullptr)))) {
            numeric_ = newlocale(LC_NUMERIC_MASK, "C", base);
            if (!numeric_) {
                freelocale(base);
            }
        }
        if (!numeric_) {
            fail(file, QString::fromLocal8Bit(std::strerror(errno)));
        }
        previous_ = uselocale(numeric_);
    }
    ~CNumbers() {
        uselocale(previous_);
        freelocale(numeric_);
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t numeric_ = locale_t(nullptr);
    locale_t previous_ = locale_t(nullptr);
};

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

// A workbook being written is a hidden file beside its target: "." + the target's name + "." + six
// letters and digits. Its writer holds a lock on it until the file has taken the target's place.
constexpr char kPartialMark[] = ".XXXXXX";

QString partialTemplate(const QString& fileName) {
    // The whole name within the file-name limit: a long target name gives up characters before its
    // extension, so the name still shows what it is a part of.
    const qsizetype room = NAME_MAX - 1 - qsizetype(std::strlen(kPartialMark));
    QString name = fileName;
    if (QFile::encodeName(name).size() > room) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 && name.size() - dot <= 8 ? name.mid(dot) : QString();
        QString stem = name.left(name.size() - extension.size());
        while (!stem.isEmpty() && QFile::encodeName(stem + extension).size() > room) {
            stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
        }
        name = stem + extension;
    }
    return QStringLiteral(".") + name + QLatin1String(kPartialMark);
}

// Removes the workbooks that earlier saves into the folder left half-written when their program was
// killed: the hidden files of that name, for a workbook target, that are the user's own, empty or begun as
// a workbook, and whose writer's lock is gone. A save still running keeps its lock and its file.
void removeStalePartials(const QString& folder) {
    static const QRegularExpression partial(QStringLiteral("^\\..+\\.xlsx\\.[A-Za-z0-9]{6}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!partial.match(name).hasMatch()) {
            continue;
        }
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        char start[4] = {};
        bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid();
        stale = stale && (opened.st_size == 0 || (::read(fd, start, sizeof start) == sizeof start &&
                                                  std::memcmp(start, "PK\3\4", 4) == 0));
        stale = stale && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        struct stat named {};
        // Still the file that was judged, not one put in its place meanwhile.
        if (stale && ::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            ::unlink(path.constData());
        }
        ::close(fd);
    }
}

}  // namespace

void GridWorkbook::save(QAbstractItemModel& model, const std::vector<Cell>& columns, const QString& file) {
    while (model.canFetchMore(QModelIndex())) {
        model.fetchMore(QModelIndex());
    }
    // Before anything is made in the target's folder, which may be the program's.
    refuseProgramFile(file);
    const QFileInfo target(file);
    removeStalePartials(target.absolutePath());
    QTemporaryFile partial(QDir(target.absolutePath()).filePath(partialTemplate(target.fileName())));
    if (!partial.open()) {
        fail(file, partial.errorString());
    }
    const QString partialName = partial.fileName();
    // Held until the file has taken the target's place (or is removed), so that another save into the
    // folder knows this one is still being written.
    if (::flock(partial.handle(), LOCK_EX | LOCK_NB) != 0) {
        fail(file, QString::fromLocal8Bit(std::strerror(errno)));
    }
    {
        // Outlives the workbook, whose closing on a failure writes too.
        const CNumbers numbers(file);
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
    // Synced before it takes the target's place; the owner's alone, as it holds patients' data.
    if (const std::optional<QString> failure = documentfile::finish(partial.handle(), partialName, file)) {
        fail(file, *failure);
    }
}
