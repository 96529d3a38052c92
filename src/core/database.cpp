#include "core/database.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/generale.h"
#include "core/labels.h"
#include "core/userlabels.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"

namespace db {

namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr int32_t kLabelFileDamaged = 2350;
constexpr int32_t kLabelDiskFull = 2351;
constexpr int32_t kLabelFileInUse = 2352;

sqlite3* handleOf(const QSqlDriver* driver) {
    const QVariant v = driver ? driver->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(v.constData());
}

sqlite3* handleOf(const QSqlDatabase& connection) {
    return handleOf(connection.driver());
}

// A label read apart from the program's connections, for a thread that may not use them.
QString labelReadApart(int32_t labelId) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{1,8}$"));
    if (!code.match(gLangCode).hasMatch() || gDbCfgFile.isEmpty()) {
        return {};
    }
    QString text;
    try {
        readApart(
            gDbCfgFile,
            QStringLiteral("SELECT label_%1 FROM tblLabels WHERE label_id = %2").arg(gLangCode).arg(labelId),
            [&text](const QVariantList& row) { text = row.value(0).toString(); });
    } catch (const VbError&) {
        return {};
    }
    return text;
}

// The label in the user's language; empty when it cannot be read (the configuration file may be the one
// that fails), so the caller falls back to the engine's words alone.
QString failureLabel(int32_t labelId) {
    thread_local bool reading = false;
    if (reading) {
        return {};
    }
    reading = true;
    const auto done = qScopeGuard([] { reading = false; });
    if (const QCoreApplication* program = QCoreApplication::instance();
        !program || QThread::currentThread() != program->thread()) {
        return labelReadApart(labelId);
    }
    if (!gConnCfg.isOpen()) {
        return {};
    }
    try {
        return GetLabel(labelId);
    } catch (const VbError&) {
        return {};
    }
}

QString fileOf(sqlite3* handle, const char* schema) {
    const char* name = handle ? sqlite3_db_filename(handle, schema) : nullptr;
    return name && *name ? QDir::toNativeSeparators(QFile::decodeName(name)) : QString();
}

// The file a write goes to: the connection's own, or the first attached one it may write when its own is
// read only (the configuration file, whose scratch database takes the writes).
QString writtenFileOf(sqlite3* handle) {
    if (!handle || sqlite3_db_readonly(handle, "main") != 1) {
        return fileOf(handle, "main");
    }
    for (int i = 2; const char* schema = sqlite3_db_name(handle, i); ++i) {
        if (sqlite3_db_readonly(handle, schema) == 0 && !fileOf(handle, schema).isEmpty()) {
            return fileOf(handle, schema);
        }
    }
    return fileOf(handle, "main");
}

// The files an error of the engine is about: the connection's own and the one its writes go to.
struct FilesOfAnError {
    QString main;
    QString written;
};

FilesOfAnError filesOf(sqlite3* handle) {
    return {fileOf(handle, "main"), writtenFileOf(handle)};
}

// What the user is told of an error of the engine on a file: when the file is damaged, full or held by
// another writer, what happened to which file in the user's language, then the engine's words. Never the
// statement, which tells the user nothing. An empty text when the error is of another kind.
QString fileFailure(const QSqlError& error, const FilesOfAnError& files) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    QString text;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        text = failureLabel(kLabelFileDamaged);
        text = text.isEmpty() ? text : text.arg(files.main, checkCommand(files.main));
    } else if (code == SQLITE_FULL || code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        text = failureLabel(code == SQLITE_FULL ? kLabelDiskFull : kLabelFileInUse);
        text = text.isEmpty() ? text : text.arg(files.written);
    } else {
        return {};
    }
    const QString words = error.databaseText().trimmed();
    return text.isEmpty() ? words : text + QStringLiteral("\n\n") + words;
}

QString failureText(const QSqlError& error, const FilesOfAnError& files) {
    const QString told = fileFailure(error, files);
    if (!told.isEmpty()) {
        return told;
    }
    const QString message = error.text().trimmed();
    return message.isEmpty() ? QStringLiteral("Database error") : message;
}

// The engine's error as the program's, with what the engine said on its own.
class EngineError : public VbError {
public:
    EngineError(const QString& message, const QSqlError& error, FilesOfAnError files = {})
        : VbError(kDatabaseError, message),
          code_(error.nativeErrorCode().toInt() & 0xff),
          engineText_(error.databaseText().trimmed()),
          error_(error),
          files_(std::move(files)) {}

    // Whether the engine refused the file itself: damaged, not a database, or not to be opened, read or
    // written.
    bool refusesTheFile() const {
        for (const int code :
             {SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_CANTOPEN, SQLITE_READONLY, SQLITE_PERM, SQLITE_IOERR}) {
            if (code_ == code) {
                return true;
            }
        }
        return false;
    }
    const QString& engineText() const { return engineText_.isEmpty() ? description() : engineText_; }
    // The text for the user as the labels read now.
    QString describedNow() const { return failureText(error_, files_); }

private:
    int code_;
    QString engineText_;
    QSqlError error_;
    FilesOfAnError files_;
};

[[noreturn]] void fail(const QSqlError& error, sqlite3* handle) {
    const FilesOfAnError files = filesOf(handle);
    throw EngineError(failureText(error, files), error, files);
}

QString fromSqlite(sqlite3_value* v) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return bytes ? QString::fromUtf8(bytes, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

// Most names are plain ASCII. For such a text the functions below take a short way that gives exactly
// what the general Unicode way gives (for ASCII, upper case and case folding only touch A-Z and a-z), as
// the patient search runs them on every row at every keystroke.
bool isAscii(const unsigned char* s, int n) {
    for (int i = 0; i < n; ++i) {
        if (s[i] & 0x80) {
            return false;
        }
    }
    return true;
}

void upperFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char* bytes = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    if (bytes && isAscii(bytes, n)) {
        thread_local std::string upper;
        upper.assign(reinterpret_cast<const char*>(bytes), size_t(n));
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') {
                c = char(c - 'a' + 'A');
            }
        }
        sqlite3_result_text(ctx, upper.data(), n, SQLITE_TRANSIENT);
        return;
    }
    resultText(ctx, fromSqlite(argv[0]).toUpper());
}

void appendUtf8(std::string& key, char32_t c) {
    if (c < 0x80) {
        key.push_back(char(c));
    } else if (c < 0x800) {
        key.push_back(char(0xC0 | (c >> 6)));
        key.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        key.push_back(char(0xE0 | (c >> 12)));
        key.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        key.push_back(char(0x80 | (c & 0x3F)));
    } else {
        key.push_back(char(0xF0 | (c >> 18)));
        key.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        key.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        key.push_back(char(0x80 | (c & 0x3F)));
    }
}

// A text's order key from its UTF-8 form, each character case-folded on its own (as QString folds text);
// invalid UTF-8 is left to QString's decoding.
void appendOrderKey(std::string& key, const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            key.push_back(char(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b));
            ++i;
            continue;
        }
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        char32_t c = length == 4 ? b & 0x07 : length == 3 ? b & 0x0F : b & 0x1F;
        bool valid = length > 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (s[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        valid = valid &&
                c >= (length == 2   ? 0x80u
                      : length == 3 ? 0x800u
                                    : 0x10000u) &&
                c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (!valid) {
            key += QString::fromUtf8(reinterpret_cast<const char*>(s + i), qsizetype(n - i))
                       .toCaseFolded()
                       .toStdString();
            return;
        }
        appendUtf8(key, QChar::toCaseFolded(c));
        i += length;
    }
}

// The same key from the UTF-16 form, without making the UTF-8 first; false, with nothing appended, for a
// text with a lone surrogate, which only its UTF-8 form tells how to fold.
bool appendOrderKey(std::string& key, const char16_t* s, size_t n) {
    const size_t start = key.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            key.push_back(char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 == n || !QChar::isLowSurrogate(s[i + 1])) {
                key.resize(start);
                return false;
            }
            c = QChar::surrogateToUcs4(char16_t(c), s[++i]);
        }
        appendUtf8(key, QChar::toCaseFolded(c));
    }
    return true;
}

// The language whose order texts follow, as an ICU locale; a change counts up the serial, so that each
// collator made for an earlier language is made again at its next use.
std::mutex textOrderLanguageMutex;
std::string textOrderLanguage = "it";
std::atomic<unsigned> textOrderSerial{0};

// The program's text order: the language's collator at secondary strength (accents beside their base
// letters and told apart only where the letters are equal, letter case aside), then, among texts it finds
// equal, their case-folded forms byte by byte, so that texts equal in this order are exactly those equal
// but for letter case. A collator serves one thread at a time: one per connection, one per thread for
// orderKey.
class TextOrder {
public:
    TextOrder() = default;
    ~TextOrder() { ucol_close(collator_); }
    TextOrder(const TextOrder&) = delete;
    TextOrder& operator=(const TextOrder&) = delete;

    int compare(const char* a, int lengthA, const char* b, int lengthB) {
        if (UCollator* c = collator()) {
            UErrorCode status = U_ZERO_ERROR;
            const UCollationResult r = ucol_strcollUTF8(c, a, lengthA, b, lengthB, &status);
            if (U_SUCCESS(status) && r != UCOL_EQUAL) {
                return r == UCOL_LESS ? -1 : 1;
            }
        }
        thread_local std::string foldedA;
        thread_local std::string foldedB;
        foldedA.clear();
        foldedB.clear();
        appendOrderKey(foldedA, reinterpret_cast<const unsigned char*>(a), size_t(lengthA));
        appendOrderKey(foldedB, reinterpret_cast<const unsigned char*>(b), size_t(lengthB));
        const int r = foldedA.compare(foldedB);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }

    // The collator's sort key, its closing 0 byte kept as the mark where the case-folded form follows:
    // the keys, compared byte by byte, are in the order of compare().
    void appendKey(std::string& key, const char16_t* text, int length, const unsigned char* utf8,
                   size_t utf8Length) {
        appendSortKey(key, text, length);
        appendOrderKey(key, utf8, utf8Length);
    }

    void appendKey(std::string& key, const char16_t* text, int length) {
        const size_t start = key.size();
        if (appendPlainKey(key, text, length)) {
            return;
        }
        // Names of other letters are fewer and come again and again (first names most of all): the keys
        // made last are kept, each in a place of its own by the name, which a later name may take over.
        const std::u16string_view name(text, size_t(length));
        if (keysMade_.empty()) {
            keysMade_.resize(kKeysKept);
        }
        KeyMade& made = keysMade_[std::hash<std::u16string_view>()(name) % kKeysKept];
        if (!made.key.empty() && made.name == name) {
            key += made.key;
            return;
        }
        appendSortKey(key, text, length);
        if (!appendOrderKey(key, text, size_t(length))) {
            key.resize(start);
            const QByteArray utf8 = QString::fromUtf16(text, length).toUtf8();
            appendKey(key, text, length, reinterpret_cast<const unsigned char*>(utf8.constData()),
                      size_t(utf8.size()));
        }
        made.name.assign(name);
        made.key.assign(key, start);
    }

private:
    // Most names are of ASCII letters, digits, blanks and apostrophes alone, each of which the collator
    // weighs on its own with no accent weight: their sort key is each one's letter weights, then what follows
    // them in the key of as many a's. Both are taken from the collator when it is made (a character whose
    // weights change beside another of its own is left to the collator), so such a name's key, its
    // lower-case form after the sort key, is put together without it; false for a text of other characters.
    bool appendPlainKey(std::string& key, const char16_t* text, int length) {
        if (!collator() || length < 1 || length >= int(plainEnds_.size())) {
            return false;
        }
        const size_t start = key.size();
        const std::string& end = plainEnds_[size_t(length)];
        key.resize(start + 3 * size_t(length) + end.size());
        char* out = key.data() + start;
        for (int i = 0; i < length; ++i) {
            const char16_t u = text[i];
            const PlainWeights w = u < 0x80 ? plainWeights_[u] : PlainWeights{};
            if (w.size == 0) {
                key.resize(start);
                return false;
            }
            *out++ = w.bytes[0];
            if (w.size == 2) {
                *out++ = w.bytes[1];
            }
        }
        out = std::copy(end.begin(), end.end(), out);
        for (int i = 0; i < length; ++i) {
            const char16_t u = text[i];
            *out++ = char(u >= u'A' && u <= u'Z' ? u - u'A' + u'a' : u);
        }
        key.resize(size_t(out - key.data()));
        return true;
    }

    void learnPlainWeights() {
        plainWeights_.fill(PlainWeights{});
        plainEnds_.clear();
        std::u16string as;
        std::string sortKey;
        // The end of the key of "a", "aa", ...: from the separator of the accent weights on.
        plainEnds_.emplace_back();
        for (int n = 1; n <= kLongestPlainText; ++n) {
            as.push_back(u'a');
            sortKey.clear();
            appendSortKey(sortKey, as.data(), n);
            if (sortKey.size() < size_t(n) + 2 ||
                sortKey.compare(0, size_t(n), std::string(size_t(n), sortKey[0])) != 0) {
                plainEnds_.clear();
                return;
            }
            plainEnds_.push_back(sortKey.substr(size_t(n)));
        }
        for (char16_t c = u' '; c < 0x7F; ++c) {
            const char16_t twice[] = {c, c};
            sortKey.clear();
            appendSortKey(sortKey, twice, 1);
            if (sortKey.size() <= plainEnds_[1].size() ||
                sortKey.compare(sortKey.size() - plainEnds_[1].size(), std::string::npos, plainEnds_[1]) !=
                    0) {
                continue;
            }
            std::string weights = sortKey.substr(0, sortKey.size() - plainEnds_[1].size());
            sortKey.clear();
            appendSortKey(sortKey, twice, 2);
            // A weight byte is never the separator or below it.
            if (sortKey == weights + weights + plainEnds_[2] && weights.size() <= 2 &&
                std::all_of(weights.begin(), weights.end(),
                            [](char b) { return static_cast<unsigned char>(b) > 0x02; })) {
                PlainWeights& w = plainWeights_[c];
                w.size = uint8_t(weights.size());
                std::copy(weights.begin(), weights.end(), w.bytes);
            }
        }
    }

    // Written straight into the key, which has room for a name's sort key most times.
    void appendSortKey(std::string& key, const char16_t* text, int length) {
        const size_t start = key.size();
        if (UCollator* c = collator()) {
            const auto* chars = reinterpret_cast<const UChar*>(text);
            const auto room = int32_t(4 * length + 16);
            key.resize(start + size_t(room));
            auto* out = reinterpret_cast<uint8_t*>(key.data() + start);
            int32_t n = ucol_getSortKey(c, chars, length, out, room);
            if (n > room) {
                key.resize(start + size_t(n));
                out = reinterpret_cast<uint8_t*>(key.data() + start);
                n = ucol_getSortKey(c, chars, length, out, n);
            }
            key.resize(start + size_t(std::max(n, 0)));
        }
        if (key.size() == start || key.back() != '\0') {
            key.push_back('\0');
        }
    }

    UCollator* collator() {
        const unsigned serial = textOrderSerial.load(std::memory_order_acquire);
        if (made_ && serial == serial_) {
            return collator_;
        }
        ucol_close(collator_);
        collator_ = nullptr;
        keysMade_.clear();
        std::string language;
        {
            const std::lock_guard<std::mutex> lock(textOrderLanguageMutex);
            language = textOrderLanguage;
        }
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open(language.c_str(), &status);
        if (U_SUCCESS(status)) {
            ucol_setAttribute(c, UCOL_STRENGTH, UCOL_SECONDARY, &status);
            // Letters typed with a separate accent mark order as the same letters written precomposed.
            ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        }
        if (U_FAILURE(status)) {
            ucol_close(c);
            c = nullptr;
        }
        collator_ = c;
        serial_ = serial;
        made_ = true;
        if (collator_) {
            learnPlainWeights();
        }
        return collator_;
    }

    static constexpr int kLongestPlainText = 64;
    static constexpr size_t kKeysKept = 4096;

    UCollator* collator_ = nullptr;
    unsigned serial_ = 0;
    bool made_ = false;
    // A character's letter weights, one or two bytes; none for a character left to the collator.
    struct PlainWeights {
        uint8_t size = 0;
        char bytes[2] = {};
    };
    std::array<PlainWeights, 0x80> plainWeights_;
    std::vector<std::string> plainEnds_;
    struct KeyMade {
        std::u16string name;
        std::string key;
    };
    std::vector<KeyMade> keysMade_;
};

void orderKeyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char* bytes = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    thread_local QString text;
    text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), bytes ? n : 0);
    thread_local std::string key;
    key.clear();
    static_cast<TextOrder*>(sqlite3_user_data(ctx))
        ->appendKey(key, reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()), bytes,
                    bytes ? size_t(n) : 0);
    sqlite3_result_blob(ctx, key.data(), int(key.size()), SQLITE_TRANSIENT);
}

// One element of a LIKE pattern: a character (already folded), '_' or '%'.
struct PatternItem {
    enum Kind { Letter, AnyOne, AnyRun } kind;
    char32_t letter;
};

// The text's characters, case-folded, into out (whose room is reused from row to row).
void foldCharacters(sqlite3_value* v, std::vector<char32_t>& out) {
    out.clear();
    const unsigned char* bytes = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    if (bytes && isAscii(bytes, n)) {
        for (int i = 0; i < n; ++i) {
            const unsigned char c = bytes[i];
            out.push_back(c >= 'A' && c <= 'Z' ? char32_t(c - 'A' + 'a') : char32_t(c));
        }
        return;
    }
    for (char32_t c : fromSqlite(v).toUcs4()) {
        out.push_back(QChar::toCaseFolded(c));
    }
}

// The escape character (compared as written) makes the character after it a plain one; at the end of the
// pattern it is plain itself.
std::vector<PatternItem> parsePattern(const QString& pattern, std::optional<char32_t> escape) {
    const QList<uint> chars = pattern.toUcs4();
    std::vector<PatternItem> items;
    items.reserve(static_cast<size_t>(chars.size()));
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (escape && c == *escape && i + 1 < chars.size()) {
            items.push_back({PatternItem::Letter, QChar::toCaseFolded(chars[++i])});
        } else if (c == U'%') {
            items.push_back({PatternItem::AnyRun, 0});
        } else if (c == U'_') {
            items.push_back({PatternItem::AnyOne, 0});
        } else {
            items.push_back({PatternItem::Letter, QChar::toCaseFolded(c)});
        }
    }
    return items;
}

// A parsed pattern with what it was parsed from, kept by the engine beside a statement whose pattern stays
// the same from row to row.
struct CompiledPattern {
    QByteArray source;
    std::optional<char32_t> escape;
    std::vector<PatternItem> items;
};

// Iterative, so no pattern can exhaust the stack: on a mismatch the last '%' takes one more character and
// matching resumes after it. A match after an earlier '%' never needs revisiting, which keeps the work
// within text length times pattern length.
bool likeMatch(const std::vector<PatternItem>& pattern, const std::vector<char32_t>& text) {
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    size_t p = 0;
    size_t t = 0;
    size_t afterRun = kNone;
    size_t runEnd = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].kind == PatternItem::AnyRun) {
            afterRun = ++p;
            runEnd = t;
        } else if (p < pattern.size() &&
                   (pattern[p].kind == PatternItem::AnyOne || pattern[p].letter == text[t])) {
            ++p;
            ++t;
        } else if (afterRun != kNone) {
            p = afterRun;
            t = ++runEnd;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p].kind == PatternItem::AnyRun) {
        ++p;
    }
    return p == pattern.size();
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // SQLite calls like(pattern, text [, escape]).
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The engine's own limit for its LIKE, in bytes of the pattern.
    const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    if (patternBytes > limit) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    std::optional<char32_t> escape;
    if (argc == 3) {
        const unsigned char* e = sqlite3_value_text(argv[2]);
        if (e && sqlite3_value_bytes(argv[2]) == 1 && e[0] < 0x80) {
            escape = char32_t(e[0]);
        } else {
            const QList<uint> chars = fromSqlite(argv[2]).toUcs4();
            if (chars.size() != 1) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            escape = chars[0];
        }
    }
    const QByteArray source =
        QByteArray::fromRawData(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), patternBytes);
    auto* kept = static_cast<CompiledPattern*>(sqlite3_get_auxdata(ctx, 0));
    CompiledPattern* made = nullptr;
    if (!kept || kept->escape != escape || kept->source != source) {
        made = new CompiledPattern{QByteArray(source.constData(), source.size()), escape,
                                   parsePattern(QString::fromUtf8(source), escape)};
        kept = made;
    }
    thread_local std::vector<char32_t> text;
    foldCharacters(argv[1], text);
    sqlite3_result_int(ctx, likeMatch(kept->items, text) ? 1 : 0);
    if (made) {
        // The engine may discard it at once; it is not used after this.
        sqlite3_set_auxdata(ctx, 0, made, [](void* p) { delete static_cast<CompiledPattern*>(p); });
    }
}

int noCaseCollation(void* order, int lenA, const void* a, int lenB, const void* b) {
    return static_cast<TextOrder*>(order)->compare(static_cast<const char*>(a), lenA,
                                                   static_cast<const char*>(b), lenB);
}

QString uriOf(const QString& file, const char* mode) {
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=") + QLatin1String(mode);
}

// readOnly: the file is never written through this connection, while databases attached to it may be.
QSqlDatabase openFile(const QString& connectionName, const QString& file, bool readOnly) {
    if (!QFileInfo(file).isFile()) {
        throw VbError(kFileNotFound,
                      QStringLiteral("Could not find file '%1'.").arg(QDir::toNativeSeparators(file)));
    }
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase old = QSqlDatabase::database(connectionName, false);
        release(old);
    }
    QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    connection.setDatabaseName(readOnly ? uriOf(file, "ro") : file);
    connection.setConnectOptions(
        QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(kBusyTimeoutMs));
    if (!connection.open()) {
        const QSqlError error = connection.lastError();
        throw EngineError(
            failureText(error, {}) + QStringLiteral(" (") + QDir::toNativeSeparators(file) + QLatin1Char(')'),
            error);
    }
    // The engine opens a clinic file it may not write for reading only, and every start writes it. Refused
    // before the first read, which would leave a log and its index beside it with the file's mode.
    if (sqlite3* h = handleOf(connection); !readOnly && h && sqlite3_db_readonly(h, "main") == 1) {
        release(connection);
        throw VbError(kUnrecognizedFormat, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)));
    }
    registerTextFunctions(connection);
    // An unreadable or foreign file opens lazily; reading the schema shows the engine's complaint now.
    exec(connection, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return connection;
}

// Files with patients' data are the owner's alone. The mode is set again after creating, as the umask may
// have taken bits the owner needs; the engine gives a database's -wal, -shm and -journal files the mode of
// the database file.
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFile::ExeOwner;
constexpr QFile::Permissions kGroupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// A new, empty file that only its owner may read and write; false with the reason when it cannot be made
// (one that exists already is never opened).
bool createPrivateFile(const QString& file, QString& reason) {
    QFile create(file);
    if (!create.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile) ||
        !create.setPermissions(kOwnerOnlyFile)) {
        reason = create.errorString();
        return false;
    }
    return true;
}

// Turning a rollback-journal file to WAL needs the file to itself. While another start upgrades it, the
// engine answers "busy" at once instead of calling the busy handler (waiting there could deadlock), so
// the switch is tried again until the busy time-out.
void switchToWal(const QSqlDatabase& connection) {
    const QString sql = QStringLiteral("PRAGMA journal_mode=WAL");
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery query(connection);
        if (query.exec(sql)) {
            return;
        }
        const int code = query.lastError().nativeErrorCode().toInt();
        if ((code & 0xff) != SQLITE_BUSY && (code & 0xff) != SQLITE_LOCKED) {
            fail(query.lastError(), handleOf(connection));
        }
        if (waited.elapsed() >= kBusyTimeoutMs) {
            fail(query.lastError(), handleOf(connection));
        }
        query.finish();
        QThread::msleep(20);
    }
}

constexpr char kNotedFiles[] = "veltrix.walFiles";

// The write-ahead log and the shared memory the connection opened, each as device and inode.
QVariantList walFileIds(sqlite3* handle) {
    const char* main = sqlite3_db_filename(handle, "main");
    if (!main || !*main) {
        return {};
    }
    QVariantList ids;
    for (const QByteArray& name : {QByteArray(sqlite3_filename_wal(main)), QByteArray(main) + "-shm"}) {
        struct stat file {};
        if (::stat(name.constData(), &file) != 0) {
            return {};
        }
        ids << qulonglong(file.st_dev) << qulonglong(file.st_ino);
    }
    return ids;
}

void noteWalFiles(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    QSqlQuery mode = exec(connection, QStringLiteral("PRAGMA journal_mode"));
    if (!h || !mode.next() ||
        mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        return;
    }
    mode.finish();
    // A read opens both files.
    exec(connection, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const QVariantList ids = walFileIds(h);
    if (!ids.isEmpty()) {
        connection.driver()->setProperty(kNotedFiles, ids);
    }
}

constexpr char kFileId[] = "veltrix.fileId";
constexpr char kWritesStopped[] = "veltrix.writesStopped";

// A file as device and inode; invalid when it cannot be read.
QVariant fileIdOf(const char* file) {
    struct stat info {};
    if (!file || !*file || ::stat(file, &info) != 0) {
        return {};
    }
    return QVariantList{qulonglong(info.st_dev), qulonglong(info.st_ino)};
}

// The clinic file the connection opened.
void noteFileId(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    const QVariant id = fileIdOf(h ? sqlite3_db_filename(h, "main") : nullptr);
    if (id.isValid()) {
        connection.driver()->setProperty(kFileId, id);
    }
}

// Whether the names of the files still lead to those the connection opened: the file itself and, once
// noted, its write-ahead log and shared memory.
bool filesStillOpened(sqlite3* handle, const QSqlDriver* driver) {
    int moved = 0;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) {
        moved = 0;
    }
    const QVariant noted = driver->property(kNotedFiles);
    return !moved && (!noted.isValid() || walFileIds(handle) == noted.toList());
}

// Whether the clinic file's name leads to another file than the one the connection opened, or to none.
bool fileMoved(sqlite3* handle) {
    int moved = 0;
    return sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

// Whether the names of the log and its index still lead to the ones the connection opened.
bool walFilesStillOpened(sqlite3* handle, const QSqlDriver* driver) {
    const QVariant noted = driver->property(kNotedFiles);
    return noted.isValid() && walFileIds(handle) == noted.toList();
}

// Whether a process other than this one holds a lock on the index: another program has it open, for the
// file that is now at the name. Read from the system's table of locks, as opening the index here and
// closing it again would drop this process's own locks on it. Unknown counts as held.
bool anotherProgramHoldsTheIndex(sqlite3* handle) {
    const char* main = sqlite3_db_filename(handle, "main");
    struct stat index {};
    if (!main || ::stat((QByteArray(main) + "-shm").constData(), &index) != 0) {
        return false;
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return true;
    }
    const QByteArray id = QByteArray::number(major(index.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(index.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(qulonglong(index.st_ino));
    const QByteArray self = QByteArray::number(qlonglong(::getpid()));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 4711 08:01:123456 128 128"; waiters carry "->" and hold nothing.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] != "->" && fields[5] == id && fields[4] != self) {
            return true;
        }
    }
    return false;
}

// Removes the log and the index by their names, each only while the name still leads to the one the
// connection opened.
void removeOwnWalFiles(sqlite3* handle, const QSqlDriver* driver) {
    const char* main = sqlite3_db_filename(handle, "main");
    const QVariantList noted = driver->property(kNotedFiles).toList();
    if (!main || noted.size() != 4) {
        return;
    }
    const QByteArray names[] = {QByteArray(sqlite3_filename_wal(main)), QByteArray(main) + "-shm"};
    for (int i = 0; i < 2; ++i) {
        struct stat file {};
        if (::stat(names[i].constData(), &file) == 0 &&
            qulonglong(file.st_dev) == noted[2 * i].toULongLong() &&
            qulonglong(file.st_ino) == noted[2 * i + 1].toULongLong()) {
            ::unlink(names[i].constData());
        }
    }
}

// Folds the log into the file and cuts it to nothing, without waiting: a reader that still needs the log
// (another workstation's, or a list of this program still reading) holds it up until the next commit or
// close. Never from a log whose files are not the connection's any more.
bool foldAndCut(sqlite3* handle, const QSqlDriver* owner) {
    if (owner->property(kWritesStopped).toBool() || !filesStillOpened(handle, owner)) {
        return false;
    }
    // A log that holds nothing is left as it is: cutting it would still start it anew, which every other
    // connection would take for another program's commit.
    int frames = -1;
    if (sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, nullptr) != SQLITE_OK ||
        frames <= 0) {
        return frames == 0;
    }
    sqlite3_busy_timeout(handle, 0);
    const int rc = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    return rc == SQLITE_OK;
}

constexpr char kFoldPending[] = "veltrix.foldPending";
constexpr char kFoldRetrying[] = "veltrix.foldRetrying";
constexpr int kFoldRetryMs = 100;

// Notes whether the last fold was done. One that a reader held up (another workstation's, a report's, the
// names read for the search) is tried again shortly, on the connection's own thread, until it is done or a
// later commit has done it, so that the log holds nothing soon after the reader ends rather than only at
// the next save.
void noteFold(QSqlDriver* owner, bool folded) {
    owner->setProperty(kFoldPending, !folded);
    if (folded || owner->property(kFoldRetrying).toBool()) {
        return;
    }
    owner->setProperty(kFoldRetrying, true);
    // The driver is the timer's context: a connection closed meanwhile takes its retry with it.
    QTimer::singleShot(kFoldRetryMs, owner, [owner] {
        owner->setProperty(kFoldRetrying, false);
        if (!owner->isOpen() || !owner->property(kFoldPending).toBool()) {
            return;
        }
        const QVariant handle = owner->handle();
        auto* h = qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3* const*>(handle.constData())
                      : nullptr;
        // Inside a transaction of its own the connection cannot fold: the next try, or the commit, will.
        noteFold(owner, h && sqlite3_txn_state(h, nullptr) == SQLITE_TXN_NONE && foldAndCut(h, owner));
    });
}

// Called as the connection closes, however it is closed. While the names lead to the files it opened, what
// the log holds is folded into the file and the log cut, so that the engine's own closing (when this is the
// file's last user) finds it empty and removes it with its index. Once the clinic file's name leads
// elsewhere (a backup restored over it, the file removed), a log and index that are still the ones it
// opened belong to the file it has open and to no other: they are folded into that file and removed (the
// engine does neither for a file that has moved), so that the file now at the name, and whoever opens it
// next, never meet them. Any other log and index (removed meanwhile,
// made anew by another program, or in use by another program for the file now there) are left alone:
// folding them in would write old pages over what another program committed since, then delete that
// program's log by its name.
int foldOnlyAnOpenedLog(unsigned event, void* driver, void* handle, void*) {
    const auto* owner = static_cast<const QSqlDriver*>(driver);
    auto* h = static_cast<sqlite3*>(handle);
    if (event != SQLITE_TRACE_CLOSE) {
        return 0;
    }
    if (!owner->property(kWritesStopped).toBool() && filesStillOpened(h, owner)) {
        // Only a fold of its own commits that a reader held up: folding another program's log would start
        // the log anew, which every other connection takes for a commit.
        if (owner->property(kFoldPending).toBool()) {
            foldAndCut(h, owner);
        }
        return 0;
    }
    if (fileMoved(h) && walFilesStillOpened(h, owner) && !anotherProgramHoldsTheIndex(h)) {
        // The engine neither folds nor removes the log of a file that has moved: done here.
        sqlite3_busy_timeout(h, 0);
        sqlite3_wal_checkpoint_v2(h, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        removeOwnWalFiles(h, owner);
    }
    sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return 0;
}

// Pages the log holds before a commit folds it into the file while folds are put off to the end of a run
// of commits, as in the engine's own automatic checkpoint.
constexpr int kCheckpointPages = 1000;
constexpr char kFoldLater[] = "veltrix.foldLater";

// After each commit what the log holds is folded into the file and the log cut, so that a file put in the
// clinic file's place between two saves meets no log of the old one. Never from a log whose files were
// replaced during the commit that filled it: that log holds a save the user is about to be told was not
// saved, and pages older than what another program may have written to the file since.
int checkpointAnOpenedLog(void* driver, sqlite3* handle, const char* schema, int pages) {
    const auto* owner = static_cast<const QSqlDriver*>(driver);
    if (!owner->property(kFoldLater).toBool()) {
        noteFold(const_cast<QSqlDriver*>(owner), foldAndCut(handle, owner));
    } else if (pages >= kCheckpointPages && !owner->property(kWritesStopped).toBool() &&
               filesStillOpened(handle, owner)) {
        sqlite3_wal_checkpoint_v2(handle, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

bool writesStopped(const QSqlDatabase& connection) {
    return connection.isOpen() && connection.driver()->property(kWritesStopped).toBool();
}

// Reads only: every statement that would write, checkpoint or change the journal is refused when prepared.
int readsOnly(void*, int action, const char* name, const char* value, const char*, const char*) {
    if (action == SQLITE_ATTACH) {
        return SQLITE_DENY;
    }
    if (action == SQLITE_PRAGMA) {
        if (value) {
            return SQLITE_DENY;
        }
        for (const char* writing : {"wal_checkpoint", "journal_mode", "optimize", "incremental_vacuum"}) {
            if (qstricmp(name, writing) == 0) {
                return SQLITE_DENY;
            }
        }
    }
    return SQLITE_OK;
}

// The write-ahead log the connection holds is nobody's any more: folding it into the file at close would
// bring back what the user was told was not saved, over pages another program may have written since.
// query_only stops what was prepared before; the authorizer what the engine would not count as a write.
void stopWrites(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    if (!h || writesStopped(connection)) {
        return;
    }
    sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(h, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(h, readsOnly, nullptr);
    connection.driver()->setProperty(kWritesStopped, true);
}

// Every connection of the program to the same file shares the log and its index that were replaced, so
// none of them may write or checkpoint either.
void stopWritesToTheFileOf(const QSqlDatabase& connection) {
    stopWrites(connection);
    const QVariant id = connection.driver()->property(kFileId);
    if (!id.isValid()) {
        return;
    }
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase other = QSqlDatabase::database(name, false);
        if (other.isOpen() && other.driver()->property(kFileId) == id) {
            stopWrites(other);
        }
    }
}

constexpr char kToldReplaced[] = "veltrix.toldReplaced";
constexpr int kLabelFileReplaced = 2340;

// True once for the file the connection opened: then every connection of the program to it takes note that
// the user was told it was replaced.
bool firstToTellOf(const QSqlDatabase& connection) {
    if (!connection.isOpen() || connection.driver()->property(kToldReplaced).toBool()) {
        return false;
    }
    const QVariant id = connection.driver()->property(kFileId);
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase other = QSqlDatabase::database(name, false);
        if (other.isOpen() && id.isValid() && other.driver()->property(kFileId) == id) {
            other.driver()->setProperty(kToldReplaced, true);
        }
    }
    connection.driver()->setProperty(kToldReplaced, true);
    return true;
}

// That the clinic file was replaced or removed under the program, in the user's language.
QString replacedText(sqlite3* handle) {
    const QString file = QDir::toNativeSeparators(QString::fromUtf8(sqlite3_db_filename(handle, "main")));
    QString text;
    try {
        text = GetLabel(kLabelFileReplaced);
    } catch (const VbError&) {
        // The English text below, when the labels cannot be read.
    }
    if (text.isEmpty()) {
        text = QStringLiteral(
            "The archive file %1 was replaced or removed by another program while this one had it open. The "
            "program writes nothing more to it: restart the program to work on the file now there.");
    }
    return text.arg(file);
}

// A clinic connection of the program whose file is no longer at its name, or none: the clinic file was
// replaced by another (a backup restored over it) or removed while the program had it open.
QSqlDatabase replacedUnderTheProgram(const QString& file) {
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase other = QSqlDatabase::database(name, false);
        sqlite3* h = other.isOpen() ? handleOf(other) : nullptr;
        if (h && other.driver()->property(kFileId).isValid() &&
            QDir::cleanPath(QString::fromUtf8(sqlite3_db_filename(h, "main"))) == path && fileMoved(h)) {
            return other;
        }
    }
    return {};
}

// A new connection to a file that the program has open joins the log index of the program's other
// connections, whatever the names lead to now: once their log and index were removed or replaced, that
// index tells of frames its own log does not hold, and it could neither read nor write soundly (nor fold
// that log into the file at its close).
bool writesStoppedToTheFile(const QString& file) {
    const QVariant id = fileIdOf(QFile::encodeName(file).constData());
    if (!id.isValid()) {
        return false;
    }
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase other = QSqlDatabase::database(name, false);
        if (other.isOpen() && other.driver()->property(kFileId) == id && !writesReachTheFile(other)) {
            return true;
        }
    }
    return false;
}

// Whether the file is a clinic database: the engine reads it (openFile has asked), it is not empty (the
// engine would take it for a new database and write one into it), and it has the examinations table that
// the upgrade's first step needs, refused with the upgrade's own words.
void checkClinicFile(const QSqlDatabase& connection, const QString& file) {
    QSqlQuery pages = exec(connection, QStringLiteral("PRAGMA page_count"));
    if (pages.next() && pages.value(0).toLongLong() == 0) {
        throw VbError(
            kUnrecognizedFormat,
            labelForUser(2375, QStringLiteral("The file '%1' is empty: it is not a clinic database. "
                                              "The program veltrix-setup completes it with the "
                                              "tables and the administrator."))
                .arg(QDir::toNativeSeparators(file)));
    }
    pages.finish();
    QSqlQuery table =
        select(connection, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                          "name = 'tblExaminations' COLLATE NOCASE"));
    if (!table.next()) {
        throw VbError(kDatabaseError, QStringLiteral("The clinic database has no table tblExaminations."));
    }
}

// Whether every page of the file's tables and indexes is sound, before anything is written to it: a damaged
// page met later would fail a save or a list, after the start had written into the file. A refused file is
// closed without folding into it a log that holds pages, so that it stays byte for byte as it was.
void checkStructure(const QSqlDatabase& connection, const QString& file) {
    constexpr qint64 kLogHeaderBytes = 32;
    const auto keepTheFile = [&] {
        if (sqlite3* h = handleOf(connection);
            h && QFileInfo(file + QStringLiteral("-wal")).size() > kLogHeaderBytes) {
            sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
    };
    try {
        QSqlQuery check = select(connection, QStringLiteral("PRAGMA quick_check"));
        if (check.next() && check.value(0).toString() == QLatin1String("ok")) {
            return;
        }
    } catch (const VbError&) {
        keepTheFile();
        throw;
    }
    keepTheFile();
    throw VbError(kUnrecognizedFormat, QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)));
}

QSqlDatabase openClinicConnection(const QString& connectionName, const QString& file, bool isNew,
                                  ClinicCheck check) {
    QSqlDatabase connection = openFile(connectionName, file, false);
    try {
        // Until the switch to the write-ahead log the connection has only read, so a file that is no
        // clinic database is left exactly as it was, in its own journal mode with nothing beside it.
        if (!isNew) {
            checkClinicFile(connection, file);
            if (check == ClinicCheck::EveryPage) {
                checkStructure(connection, file);
            }
        }
        switchToWal(connection);
        exec(connection, QStringLiteral("PRAGMA synchronous=FULL"));
        noteWalFiles(connection);
        noteFileId(connection);
        if (sqlite3* h = handleOf(connection)) {
            sqlite3_wal_hook(h, checkpointAnOpenedLog, connection.driver());
            sqlite3_trace_v2(h, SQLITE_TRACE_CLOSE, foldOnlyAnOpenedLog, connection.driver());
        }
    } catch (...) {
        release(connection);
        throw;
    }
    return connection;
}

// A file the engine refuses is told by its own number, with the engine's words.
QSqlDatabase openClinicFile(const QString& connectionName, const QString& file, bool isNew,
                            ClinicCheck check = ClinicCheck::Schema) {
    if (writesStoppedToTheFile(file)) {
        refuseLostWrites();
    }
    // The file now at the name would share the log index of the program's connections to the one it
    // replaced: the program must start again to work on it.
    if (const QSqlDatabase replaced = replacedUnderTheProgram(file); replaced.isValid()) {
        stopWritesToTheFileOf(replaced);
        refuseLostWrites(replaced);
    }
    try {
        return openClinicConnection(connectionName, file, isNew, check);
    } catch (const EngineError& e) {
        if (!e.refusesTheFile()) {
            throw;
        }
        throw VbError(kUnrecognizedFormat, e.engineText());
    }
}

// The columns of a table as name and declared type, in order.
QStringList columnsOf(const QSqlDatabase& connection, const QString& schema, const QString& table) {
    QSqlQuery query(connection);
    QStringList columns;
    if (query.exec(QStringLiteral("PRAGMA %1.table_info(\"%2\")").arg(schema, table))) {
        while (query.next()) {
            columns << query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString().toUpper();
        }
    }
    return columns;
}

// A scratch table that an earlier version made with other columns holds nothing worth keeping: it is
// dropped, so that the definitions make it again. The definitions are first made in memory to compare.
void dropStaleScratchTables(const QSqlDatabase& connection, const QString& definitions) {
    exec(connection, QStringLiteral("ATTACH DATABASE ':memory:' AS scratchdef"));
    QString inMemory = definitions;
    inMemory.replace(QRegularExpression(QStringLiteral("\\bscratch\\.")), QStringLiteral("scratchdef."));
    try {
        execScript(connection, inMemory);
        QStringList tables;
        QSqlQuery names = select(
            connection, QStringLiteral("SELECT name FROM scratchdef.sqlite_master WHERE type = 'table'"));
        while (names.next()) {
            tables << names.value(0).toString();
        }
        names.finish();
        for (const QString& table : tables) {
            const QStringList existing = columnsOf(connection, QStringLiteral("scratch"), table);
            if (!existing.isEmpty() &&
                existing != columnsOf(connection, QStringLiteral("scratchdef"), table)) {
                exec(connection, QStringLiteral("DROP TABLE scratch.\"%1\"").arg(table));
            }
        }
    } catch (...) {
        QSqlQuery(connection).exec(QStringLiteral("DETACH DATABASE scratchdef"));
        throw;
    }
    exec(connection, QStringLiteral("DETACH DATABASE scratchdef"));
}

}  // namespace

void ensurePrivateFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        return;
    }
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (QDir().mkdir(folder, kOwnerOnlyFolder)) {
        QFile::setPermissions(folder, kOwnerOnlyFolder);
    }
}

QString checkCommand(const QString& file) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:@%=,-]+$"));
    QString word = file;
    if (!plain.match(file).hasMatch()) {
        word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        word = QLatin1Char('\'') + word + QLatin1Char('\'');
    }
    return QStringLiteral("sqlite3 %1 'PRAGMA integrity_check'").arg(word);
}

QString describeFailure(const QSqlDriver* driver, const QSqlError& error) {
    return failureText(error, filesOf(handleOf(driver)));
}

QString describeAgain(const VbError& error) {
    const auto* engine = dynamic_cast<const EngineError*>(&error);
    return engine ? engine->describedNow() : error.description();
}

QString clinicConnectionString(const QString& file) {
    return QStringLiteral("Driver=QSQLITE;Data Source=") + file +
           QStringLiteral(";Persist Security Info=False");
}

QString configConnectionString(const QString& file, const QString& password, const QString& scratchFile) {
    return QStringLiteral("Driver=QSQLITE;Data Source=") + file + QStringLiteral(";Database Password=") +
           password + QStringLiteral(";Scratch=") + scratchFile;
}

QString connectionStringValue(const QString& connectionString, const QString& key) {
    for (const QString& part : connectionString.split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            return part.mid(eq + 1);
        }
    }
    return {};
}

QSqlDatabase openClinic(const QString& connectionName, const QString& file, ClinicCheck check) {
    return openClinicFile(connectionName, file, false, check);
}

QSqlDatabase createClinic(const QString& connectionName, const QString& file) {
    if (QFileInfo::exists(file)) {
        throw VbError(kDatabaseError, QStringLiteral("The file %1 exists already.").arg(file));
    }
    QString reason;
    if (!createPrivateFile(file, reason)) {
        throw VbError(kDatabaseError, QStringLiteral("Cannot create %1: %2").arg(file, reason));
    }
    try {
        return openClinicFile(connectionName, file, true);
    } catch (...) {
        QFile::remove(file);
        throw;
    }
}

QSqlDatabase openForReading(const QString& connectionName, const QString& file) {
    return openFile(connectionName, file, true);
}

QSqlDatabase openConfig(const QString& connectionName, const QString& file, const QString& scratchFile) {
    QSqlDatabase connection = openFile(connectionName, file, true);
    // The scratch tables hold patients' data for reports: the file is the user's alone, even one left
    // readable by an earlier run.
    const QString scratch = QFileInfo(scratchFile).absoluteFilePath();
    ensurePrivateFolder(QFileInfo(scratch).absolutePath());
    QString reason;
    if (!QFileInfo::exists(scratch) && !createPrivateFile(scratch, reason) && !QFileInfo::exists(scratch)) {
        throw VbError(kDatabaseError, QStringLiteral("Cannot create %1: %2").arg(scratch, reason));
    }
    if (QFile::permissions(scratch) & kGroupOrOthers) {
        QFile::setPermissions(scratch, kOwnerOnlyFile);
    }
    exec(connection, QStringLiteral("ATTACH DATABASE ? AS scratch"), {uriOf(scratch, "rw")});
    QFile ddl(QStringLiteral(":/config/scratch.sql"));
    if (!ddl.open(QIODevice::ReadOnly)) {
        throw VbError(kDatabaseError, QStringLiteral("The scratch table definitions are missing."));
    }
    const QString definitions = QString::fromUtf8(ddl.readAll());
    dropStaleScratchTables(connection, definitions);
    execScript(connection, definitions);
    return connection;
}

QSqlDatabase openFromConnectionString(const QString& connectionString, const QString& connectionName) {
    const QString name =
        connectionName.isEmpty() ? QStringLiteral("bound:") + connectionString : connectionName;
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase existing = QSqlDatabase::database(name, false);
        if (existing.isOpen()) {
            return existing;
        }
    }
    const QString file = connectionStringValue(connectionString, QStringLiteral("Data Source"));
    const QString scratch = connectionStringValue(connectionString, QStringLiteral("Scratch"));
    return scratch.isEmpty() ? openClinic(name, file) : openConfig(name, file, scratch);
}

bool writesReachTheFile(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    if (!h) {
        return true;
    }
    if (writesStopped(connection)) {
        return false;
    }
    if (filesStillOpened(h, connection.driver())) {
        return true;
    }
    stopWritesToTheFileOf(connection);
    return false;
}

void refuseLostWrites(const QSqlDatabase& connection) {
    if (sqlite3* h = handleOf(connection); h && fileMoved(h) && firstToTellOf(connection)) {
        throw VbError(kDatabaseError, replacedText(h));
    }
    refuseLostWrites();
}

void tellIfReplaced(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    if (h && connection.driver()->property(kFileId).isValid() && fileMoved(h) && firstToTellOf(connection)) {
        QString title;
        try {
            title = GetLabel(12);
        } catch (const VbError&) {
            // Untitled, when the labels cannot be read.
        }
        MsgBox(replacedText(h), vbmsg::vbOKOnly | vbmsg::vbExclamation, title);
    }
}

LogFoldedAtTheEnd::LogFoldedAtTheEnd(const QSqlDatabase& connection) : connection_(connection) {
    if (connection_.isOpen()) {
        connection_.driver()->setProperty(kFoldLater, true);
    }
}

LogFoldedAtTheEnd::~LogFoldedAtTheEnd() {
    if (connection_.isOpen()) {
        connection_.driver()->setProperty(kFoldLater, false);
        noteFold(connection_.driver(), foldLog(connection_));
    }
}

bool foldLog(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    return h && connection.driver()->property(kNotedFiles).isValid() && foldAndCut(h, connection.driver());
}

void refuseLostWrites() {
    QString text;
    try {
        text = GetLabel(1971);
    } catch (const VbError&) {
        // The English text below, when the labels cannot be read.
    }
    if (text.isEmpty()) {
        text = QStringLiteral(
            "The save did not reach the archive file: another program removed or replaced its files while "
            "they were open. Restart the program.");
    }
    throw VbError(kDatabaseError, text);
}

namespace {

// More rows than one save or delete writes; a reader that falls this far behind reads the table again.
constexpr size_t kKeptRowWrites = 4096;
constexpr char kRowWriteLog[] = "veltrix.rowWrites";

// The keys written through one opening of a connection, per noted table; owned by the connection's driver.
class RowWriteLog : public QObject {
public:
    explicit RowWriteLog(QObject* driver) : QObject(driver) { setObjectName(QLatin1String(kRowWriteLog)); }

    struct Table {
        QByteArray name;
        // Keys before keys.front() that are no longer kept.
        quint64 dropped = 0;
        std::vector<qint64> keys;
        quint64 count() const { return dropped + keys.size(); }
    };
    quint64 serial = 0;
    std::vector<Table> tables;

    Table* table(const QString& name) {
        for (Table& t : tables) {
            if (QString::fromUtf8(t.name).compare(name, Qt::CaseInsensitive) == 0) {
                return &t;
            }
        }
        return nullptr;
    }

    static void written(void* self, int, const char* schema, const char* table, sqlite3_int64 rowid) {
        if (qstrcmp(schema, "main") != 0) {
            return;
        }
        for (Table& t : static_cast<RowWriteLog*>(self)->tables) {
            if (qstricmp(t.name.constData(), table) == 0) {
                t.keys.push_back(rowid);
                if (t.keys.size() > 2 * kKeptRowWrites) {
                    const size_t gone = t.keys.size() - kKeptRowWrites;
                    t.keys.erase(t.keys.begin(), t.keys.begin() + qsizetype(gone));
                    t.dropped += gone;
                }
            }
        }
    }
};

// The connection's log, made and hooked to the engine when missing. A log whose hook the engine no longer
// calls (the connection was closed and opened again) starts over under a new serial.
RowWriteLog* rowWriteLog(const QSqlDatabase& connection, bool make) {
    sqlite3* h = handleOf(connection);
    if (!h) {
        return nullptr;
    }
    RowWriteLog* log = nullptr;
    for (QObject* child : connection.driver()->children()) {
        if (child->objectName() == QLatin1String(kRowWriteLog)) {
            log = dynamic_cast<RowWriteLog*>(child);
        }
    }
    if (!log && !make) {
        return nullptr;
    }
    if (!log) {
        log = new RowWriteLog(connection.driver());
    }
    // Setting the hook again gives back the one set before: ours only if it has noted every write since.
    if (sqlite3_update_hook(h, &RowWriteLog::written, log) != log) {
        static quint64 serials = 0;
        log->serial = ++serials;
        log->tables.clear();
    }
    return log;
}

// Whether the key column is the table's row id, which the engine names for each written row.
bool keyIsRowId(const QSqlDatabase& connection, const QString& table, const QString& key) {
    QSqlQuery list(connection);
    if (!list.prepare(QStringLiteral("SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ? "
                                     "COLLATE NOCASE"))) {
        return false;
    }
    list.addBindValue(table);
    if (!list.exec() || !list.next() || list.value(0).toInt() != 0) {
        return false;
    }
    list.finish();
    QSqlQuery columns =
        select(connection, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), {table});
    int keys = 0;
    bool integerKey = false;
    while (columns.next()) {
        if (columns.value(2).toInt() > 0) {
            ++keys;
            integerKey =
                columns.value(0).toString().compare(key, Qt::CaseInsensitive) == 0 &&
                columns.value(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        }
    }
    return keys == 1 && integerKey;
}

}  // namespace

RowWritesMark markRowWrites(const QSqlDatabase& connection, const QString& table, const QString& key) {
    RowWriteLog* log = rowWriteLog(connection, true);
    if (!log) {
        return {};
    }
    RowWriteLog::Table* noted = log->table(table);
    if (!noted) {
        if (!keyIsRowId(connection, table, key)) {
            return {};
        }
        log->tables.push_back({table.toUtf8(), 0, {}});
        noted = &log->tables.back();
    }
    return {log->serial, noted->count()};
}

bool rowsWrittenSince(const QSqlDatabase& connection, const QString& table, const RowWritesMark& since,
                      std::vector<qint64>& keys, RowWritesMark& now) {
    keys.clear();
    RowWriteLog* log = since.log == 0 ? nullptr : rowWriteLog(connection, false);
    RowWriteLog::Table* noted = log && log->serial == since.log ? log->table(table) : nullptr;
    if (!noted || since.count < noted->dropped || since.count > noted->count()) {
        return false;
    }
    keys.assign(noted->keys.begin() + qsizetype(since.count - noted->dropped), noted->keys.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    now = {log->serial, noted->count()};
    return true;
}

namespace {

// A name of the program's own that a statement is built with.
QString plainName(const QString& name) {
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
    if (!plain) {
        throw VbError(kDatabaseError, QStringLiteral("Invalid name %1.").arg(name));
    }
    return name;
}

QString fileRowWrites(const QString& table) {
    return plainName(table + QStringLiteral("Written"));
}

// The first value of the statement's only row; nullopt when it cannot run (a file that keeps no log).
std::optional<QVariant> firstValue(const QSqlDatabase& connection, const QString& sql) {
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    if (!q.prepare(sql) || !q.exec() || !q.next()) {
        return std::nullopt;
    }
    return q.value(0);
}

}  // namespace

void keepRowWritesInFile(const QSqlDatabase& connection, const QString& table, const QString& key,
                         const QStringList& columns) {
    const QString log = fileRowWrites(table);
    const QString keyColumn = plainName(checkedColumn(connection, table, key));
    QStringList watched{keyColumn};
    for (const QString& column : columns) {
        watched << plainName(checkedColumn(connection, table, column));
    }
    // A row of its own per key, renumbered at each write: the log never holds more rows than keys were
    // written. No statement names a conflict rule, which a writer's own INSERT OR IGNORE would override.
    const auto note = [&](const char* row) {
        return QStringLiteral("DELETE FROM %1 WHERE %2 = %3.%2; INSERT INTO %1 (%2) VALUES (%3.%2);")
            .arg(log, keyColumn, QLatin1String(row));
    };
    exec(connection, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (written_id INTEGER PRIMARY KEY "
                                    "AUTOINCREMENT, %2 INTEGER NOT NULL UNIQUE)")
                         .arg(log, keyColumn));
    exec(connection, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_insert AFTER INSERT ON %2 BEGIN %3 END")
                         .arg(log, plainName(table), note("NEW")));
    exec(connection,
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_update AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
             .arg(log, watched.join(QStringLiteral(", ")), plainName(table), note("OLD"), note("NEW")));
    exec(connection, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_delete AFTER DELETE ON %2 BEGIN %3 END")
                         .arg(log, plainName(table), note("OLD")));
}

qint64 fileRowWritesMark(const QSqlDatabase& connection, const QString& table) {
    const std::optional<QVariant> last = firstValue(
        connection, QStringLiteral("SELECT coalesce(max(written_id), 0) FROM %1").arg(fileRowWrites(table)));
    return last ? last->toLongLong() : -1;
}

bool fileRowsWrittenSince(const QSqlDatabase& connection, const QString& table, const QString& key,
                          qint64 since, size_t most, std::vector<qint64>& keys, qint64& now) {
    keys.clear();
    if (since < 0) {
        return false;
    }
    const qint64 last = fileRowWritesMark(connection, table);
    if (last < since) {
        return false;
    }
    if (last > since) {
        QSqlQuery q(connection);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT %2 FROM %1 WHERE written_id > ? AND written_id <= ?")
                           .arg(fileRowWrites(table), plainName(key)))) {
            return false;
        }
        q.addBindValue(since);
        q.addBindValue(last);
        if (!q.exec()) {
            return false;
        }
        while (q.next()) {
            if (keys.size() >= most) {
                return false;
            }
            keys.push_back(q.value(0).toLongLong());
        }
        std::sort(keys.begin(), keys.end());
    }
    now = last;
    return true;
}

qint64 dataVersionNow(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    if (!h || sqlite3_txn_state(h, nullptr) != SQLITE_TXN_NONE) {
        return -1;
    }
    QSqlQuery version = select(connection, QStringLiteral("PRAGMA data_version"));
    return version.next() ? version.value(0).toLongLong() : -1;
}

void release(QSqlDatabase& connection) {
    tellIfReplaced(connection);
    const QString name = connection.connectionName();
    if (connection.isOpen()) {
        connection.close();
    }
    connection = QSqlDatabase();
    if (!name.isEmpty() && QSqlDatabase::contains(name)) {
        QSqlDatabase::removeDatabase(name);
    }
}

void registerTextFunctions(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    if (!h) {
        throw VbError(kDatabaseError, QStringLiteral("The database connection is not open."));
    }
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    for (const char* name : {"UCASE", "UPPER"}) {
        sqlite3_create_function_v2(h, name, 1, flags, nullptr, upperFunction, nullptr, nullptr, nullptr);
    }
    sqlite3_create_function_v2(h, "LIKE", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "LIKE", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    const auto forget = [](void* order) { delete static_cast<TextOrder*>(order); };
    sqlite3_create_collation_v2(h, "UNOCASE", SQLITE_UTF8, new TextOrder, noCaseCollation, forget);
    sqlite3_create_function_v2(h, "ORDERKEY", 1, flags, new TextOrder, orderKeyFunction, nullptr, nullptr,
                               forget);
}

void readApart(const QString& file, const QString& sql,
               const std::function<void(const QVariantList& row)>& row) {
    sqlite3* h = nullptr;
    const auto closing = qScopeGuard([&h] { sqlite3_close_v2(h); });
    const auto failure = [&h](const char* what) {
        return VbError(kDatabaseError, QString::fromUtf8(h ? sqlite3_errmsg(h) : what));
    };
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        throw failure("cannot open the database");
    }
    sqlite3_busy_timeout(h, kBusyTimeoutMs);
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        throw failure("cannot prepare the statement");
    }
    const auto finishing = qScopeGuard([statement] { sqlite3_finalize(statement); });
    const int columns = sqlite3_column_count(statement);
    QVariantList values;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        values.clear();
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL:
                    values.append(QVariant());
                    break;
                case SQLITE_INTEGER:
                    values.append(qlonglong(sqlite3_column_int64(statement, c)));
                    break;
                default: {
                    // UTF-16 from the engine, as the program's own connections read text.
                    const auto* chars = static_cast<const QChar*>(sqlite3_column_text16(statement, c));
                    values.append(QString(chars, sqlite3_column_bytes16(statement, c) / 2));
                    break;
                }
            }
        }
        row(values);
    }
    if (rc != SQLITE_DONE) {
        throw failure("cannot read the rows");
    }
}

void appendOrderKey(std::string& key, const QString& text) {
    thread_local TextOrder order;
    order.appendKey(key, reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()));
}

std::string orderKey(const QString& text) {
    std::string key;
    appendOrderKey(key, text);
    return key;
}

void setTextOrderLanguage(const QString& languageCode) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{2,3}$"));
    const std::string language =
        code.match(languageCode).hasMatch() ? languageCode.toLower().toStdString() : std::string("it");
    const std::lock_guard<std::mutex> lock(textOrderLanguageMutex);
    if (language != textOrderLanguage) {
        textOrderLanguage = language;
        textOrderSerial.fetch_add(1, std::memory_order_release);
    }
}

void execScript(const QSqlDatabase& connection, const QString& script) {
    sqlite3* h = handleOf(connection);
    if (!h) {
        throw VbError(kDatabaseError, QStringLiteral("The database connection is not open."));
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(h, script.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "script failed");
        sqlite3_free(error);
        if (((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_AUTH) && writesStopped(connection)) {
            refuseLostWrites(connection);
        }
        fail(QSqlError(QString(), message, QSqlError::StatementError, QString::number(rc)), h);
    }
}

namespace {

// A write refused because the connection stopped writing says why, not the engine's "read-only".
[[noreturn]] void failOn(const QSqlDatabase& connection, const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if ((code == SQLITE_READONLY || code == SQLITE_AUTH) && writesStopped(connection)) {
        refuseLostWrites(connection);
    }
    fail(error, handleOf(connection));
}

QSqlQuery run(const QSqlDatabase& connection, const QString& sql, const QVariantList& values,
              bool forwardOnly) {
    QSqlQuery query(connection);
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(sql)) {
        failOn(connection, query.lastError());
    }
    for (const QVariant& v : values) {
        query.addBindValue(v);
    }
    if (!query.exec()) {
        failOn(connection, query.lastError());
    }
    return query;
}

}  // namespace

QSqlQuery exec(const QSqlDatabase& connection, const QString& sql, const QVariantList& values) {
    return run(connection, sql, values, false);
}

QSqlQuery select(const QSqlDatabase& connection, const QString& sql, const QVariantList& values) {
    return run(connection, sql, values, true);
}

bool hasColumn(const QSqlDatabase& connection, const QString& table, const QString& column) {
    QSqlQuery q = select(connection, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next()) {
        if (q.value(0).toString().compare(column, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString checkedColumn(const QSqlDatabase& connection, const QString& table, const QString& column) {
    if (!hasColumn(connection, table, column)) {
        throw VbError(kDatabaseError, QStringLiteral("The table %1 has no column %2.").arg(table, column));
    }
    return column;
}

QString text(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

}  // namespace db
