#include "core/textorder.h"

#include <unicode/ucol.h>

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database.h"

namespace db {

namespace {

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

}  // namespace

void registerTextFunctions(sqlite3* h) {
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

}  // namespace db
