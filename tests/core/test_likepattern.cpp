#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <utility>

#include "core/database.h"
#include "platform/vberror.h"

namespace {

// The program's LIKE as every statement reaches it: through a connection with the text rules.
class LikePattern : public ::testing::Test {
protected:
    void SetUp() override {
        conn = QSqlDatabase::addDatabase("QSQLITE", "like");
        conn.setDatabaseName(":memory:");
        ASSERT_TRUE(conn.open());
        db::registerTextFunctions(conn);
    }
    void TearDown() override { db::release(conn); }

    QVariant like(const QString& text, const QString& pattern) {
        QSqlQuery q = db::select(conn, "SELECT ? LIKE ?", {text, pattern});
        return q.next() ? q.value(0) : QVariant();
    }
    QVariant like(const QString& text, const QString& pattern, const QString& escape) {
        QSqlQuery q = db::select(conn, "SELECT ? LIKE ? ESCAPE ?", {text, pattern, escape});
        return q.next() ? q.value(0) : QVariant();
    }
    // The engine's text of the error the statement raises; empty when it raises none.
    QString errorOf(const QString& text, const QString& pattern) {
        try {
            like(text, pattern);
        } catch (const VbError& e) {
            return e.description();
        }
        return {};
    }

    QSqlDatabase conn;
};

QString times(const QString& s, int n) {
    return s.repeated(n);
}

}  // namespace

TEST_F(LikePattern, Semantics) {
    const struct {
        const char* text;
        const char* pattern;
        int expected;
    } cases[] = {
        {"abc", "abc", 1},  // the pattern is the whole text
        {"abc", "ab", 0},
        {"ab", "abc", 0},
        {"abc", "abc%", 1},  // a trailing run may be empty
        {"abc", "%abc", 1},
        {"abc", "%", 1},
        {"", "%", 1},
        {"", "%%", 1},
        {"", "", 1},
        {"", "_", 0},
        {"a", "", 0},
        {"abc", "a_c", 1},
        {"ac", "a_c", 0},
        {"abc", "___", 1},
        {"abc", "____", 0},
        {"abc", "__", 0},
        {"abc", "a%", 1},
        {"abc", "%c", 1},
        {"abc", "%b", 0},
        {"abc", "a%%c", 1},
        {"ROSSI", "%ss_", 1},
        {"Rossi", "Ros", 0},
        {"rossi", "R%I", 1},
        {"aXbXbc", "%X_c", 1},
        {"aXbXc", "%X_c", 0},
        {"abab", "%ab", 1},
        {"aab", "%ab", 1},
        {"ababc", "%abc", 1},
        {"mississippi", "%iss%ipp%", 1},
        {"mississippi", "m%ss%ss%pi", 1},
        {"mississippi", "m%ss%ss%ss%", 0},
        {"a\nb", "a%b", 1},
        {"a\nb", "a_b", 1},
        // Each case of a plain letter, up to both ends of the alphabet; the characters just past them are
        // not letters and have no other case.
        {"ZANETTI", "zan%", 1},
        {"zanetti", "ZAN%", 1},
        {"Z", "z", 1},
        {"z", "Z", 1},
        {"A", "a", 1},
        {"a", "A", 1},
        {"M", "m", 1},
        {"[", "{", 0},
        {"{", "[", 0},
        {"@", "`", 0},
        {"`", "@", 0},
        {"[@", "[@", 1},
        {"{`", "{`", 1},
        // Every letter, not only the unaccented ones.
        {"Élodie", "élo%", 1},
        {"ÀRIA", "ària", 1},
        {"ΣΟΦΙΑ", "σοφια", 1},
        {"Иван", "иВАН", 1},
        {"ẞ", "ß", 1},
        {"straße", "STRASSE", 0},
        {"è", "e", 0},
        // A character beyond the first plane is one character and has its case.
        {"\U00010400", "\U00010428", 1},
        {"\U00010400", "_", 1},
        {"x\U00010400y", "x_y", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(like(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), QVariant(c.expected))
            << c.text << " LIKE " << c.pattern;
    }
}

TEST_F(LikePattern, Escape) {
    const struct {
        const char* text;
        const char* pattern;
        const char* escape;
        int expected;
    } cases[] = {
        {"10%", "10!%", "!", 1}, {"100", "10!%", "!", 0}, {"a_b", "a!_b", "!", 1},
        {"axb", "a!_b", "!", 0}, {"a!", "a!!", "!", 1},   {"50%", "%!%", "!", 1},
        {"50", "%!%", "!", 0},   {"aXb", "aXb", "x", 1},  // the escape compares as written
        {"ab", "aXb", "x", 0},   {"ab", "aXb", "X", 1},   {"A%", "a!%", "!", 1},
        {"%%", "!%!%", "!", 1},  {"x%", "_!%", "!", 1},   {"é%", "É\\%", "\\", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(like(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), QString::fromUtf8(c.escape)),
                  QVariant(c.expected))
            << c.text << " LIKE " << c.pattern << " ESCAPE " << c.escape;
    }
    EXPECT_THROW(like("a", "a", "!!"), VbError);
}

// One statement whose pattern, escape or text changes from row to row: each row is matched with its own.
TEST_F(LikePattern, EachRowOfAStatementUsesItsOwnPattern) {
    QSqlQuery q = db::select(conn,
                             "WITH v(t, p, e) AS (VALUES ('abc', 'a%', '!'), ('abc', 'b%', '!'), "
                             "('a%c', 'a!%c', '!'), ('a%c', 'a!%c', '#'), ('Élan', 'éL%', '!'), "
                             "('ELAN', 'él%', '!'), ('x', 'X', '!')) SELECT t LIKE p ESCAPE e FROM v");
    QList<int> results;
    while (q.next()) {
        results << q.value(0).toInt();
    }
    EXPECT_EQ(results, QList<int>({1, 0, 1, 0, 1, 0, 1}));

    // One prepared statement run again with another pattern bound.
    QSqlQuery again(conn);
    ASSERT_TRUE(again.prepare("SELECT 'Rossi' LIKE ? ESCAPE '!'"));
    for (const auto& [pattern, expected] :
         {std::pair{"%OSS%", 1}, std::pair{"%ZZ%", 0}, std::pair{"r%", 1}}) {
        again.addBindValue(QString::fromLatin1(pattern));
        ASSERT_TRUE(again.exec());
        ASSERT_TRUE(again.next());
        EXPECT_EQ(again.value(0).toInt(), expected) << pattern;
    }
}

TEST_F(LikePattern, NullGivesNull) {
    QSqlQuery q = db::select(conn, "SELECT NULL LIKE 'a', 'a' LIKE NULL");
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).isNull());
    EXPECT_TRUE(q.value(1).isNull());
}

// Patterns that made the old matcher take seconds or run out of stack; they finish at once now.
TEST_F(LikePattern, HardPatternsFinish) {
    const QString longA = times("a", 100000);
    const struct {
        QString text;
        QString pattern;
        int expected;
    } cases[] = {
        {times("a", 1000) + "b", times("%a", 10), 0},
        {longA + "b", times("%a", 10), 0},
        {longA, times("%a", 10) + "%b", 0},
        {longA, times("%a", 10), 1},
        {times("a", 10000), "%" + times("a", 100) + "b", 0},
        {times("a", 24999), times("%a", 25000), 0},
        {times("a", 25000), times("%a", 25000), 1},
        {times("ab", 30000), times("%a%b", 12500), 1},
        {times("x", 50000), times("_", 50000), 1},
        {times("x", 50000), times("_", 49999), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(like(c.text, c.pattern), QVariant(c.expected))
            << c.pattern.left(40).toStdString() << "… (" << c.pattern.size() << ") against " << c.text.size()
            << " characters";
    }
}

TEST_F(LikePattern, PatternLengthHasTheEnginesLimit) {
    const QString text = times("a", 60000);
    // 50,000 bytes is the longest pattern the engine's own LIKE takes.
    EXPECT_EQ(errorOf(text, times("a", 49999) + "%"), "");
    EXPECT_EQ(like(text, times("a", 49999) + "%"), QVariant(1));
    EXPECT_EQ(like(times("a", 50000), times("a", 50000)), QVariant(1));
    for (const QString& tooLong :
         {times("a", 50001), times("%a", 100000), times("_", 200000), times("é", 25001) /* 50,002 bytes */}) {
        EXPECT_TRUE(errorOf(text, tooLong).contains("LIKE or GLOB pattern too complex"))
            << tooLong.size() << " characters: " << errorOf(text, tooLong).toStdString();
    }
}
