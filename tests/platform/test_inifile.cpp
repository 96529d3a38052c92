/*
 * Pins down how settings are read from and written to INI files, byte by byte. Read cases run
 * against one fixture; write cases work on a copy in a temporary folder and compare the whole file
 * with a golden one. Further tests cover rejected text, saves that fail, mixed line ends and
 * byte-order marks. The last test compares the two ways of writing: IniFile, whose writes reach
 * the disk one by one, and IniDocument, which gathers writes in memory until it is saved.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "platform/cp1252.h"
#include "platform/inidocument.h"
#include "support/filemodes.h"

using namespace Qt::StringLiterals;

namespace {

QString dataPath(const QString& name) {
    return QStringLiteral(VELTRIX_TEST_DATA_DIR "/ini/") + name;
}

// Opened without text mode, so line ends are compared as they stand on disk. A file that can't be
// opened records a failure and gives no bytes.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A writable copy of a fixture, so the tests never change the fixtures themselves.
QString copyOf(const QTemporaryDir& dir, const QString& fixture) {
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    EXPECT_TRUE(QFile::copy(dataPath(fixture), path));
    // QFile::copy carries the permissions over, so the copy of a read-only fixture could not be
    // written without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// 200 characters, well above the 126 at which the read cases expect a string to be cut.
const QString kDigits = QStringLiteral("0123456789").repeated(20);

// The names are plain literals that the test decodes as UTF-8, whatever encoding the INI file
// itself has.
struct ReadCase {
    const char* section;
    const char* key;
    QString defaultValue;
    QString expected;
};

// GoogleTest finds this overload by the argument's type and uses it in failure messages. The
// default is shortened so that the 200-digit one does not flood them.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << '[' << c.section << "] " << c.key << " or \"" << c.defaultValue.left(10).toStdString() << '"';
}

class IniFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniFileRead, ReadsFixture) {
    const ReadCase& c = GetParam();
    const IniFile ini(dataPath(QStringLiteral("read.ini")));
    EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), c.defaultValue),
              c.expected);
}

// The expected values spell out the reading rules. Section and key ignore case, and the first of
// two equal keys wins. One matching pair of quotes is removed, while a mismatched or lone quote
// stays. An empty value gives way to the default, even when it was quoted. The limit of 126
// characters holds for stored values and for defaults alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileRead,
    ::testing::Values(
        ReadCase{"General", "Name", "-", "Veltrix"}, ReadCase{"gEnErAl", "NAME", "-", "Veltrix"},
        ReadCase{"General", "Spaced", "-", "some value"}, ReadCase{"General", "Tabbed", "-", "v"},
        ReadCase{"General", "Double", "-", "  inner  "}, ReadCase{"General", "Single", "-", "x"},
        ReadCase{"General", "Mismatch", "-", "\"x'"}, ReadCase{"General", "Lone", "-", "\""},
        ReadCase{"General", "EmptyQuoted", "-1", "-1"}, ReadCase{"General", "Empty", "-1", "-1"},
        ReadCase{"General", "Empty", "", ""}, ReadCase{"General", "Blank", "-1", "-1"},
        ReadCase{"General", "Equation", "-", "a=b"}, ReadCase{"General", "dup", "-", "first"},
        ReadCase{"General", ";Commented", "-", "-"}, ReadCase{"General", "; Indented", "-", "-"},
        ReadCase{"General", "NoEquals", "-", "-"}, ReadCase{"General", "Accent", "-", u"è€"_s},
        ReadCase{"General", "Long", "-", kDigits.left(126)},
        ReadCase{"General", "QuotedLong", "-", kDigits.left(126)}, ReadCase{"General", "Missing", "-", "-"},
        ReadCase{"General", "Missing", kDigits, kDigits.left(126)}, ReadCase{"General", "Orphan", "-", "-"},
        ReadCase{"General", "OnlyHere", "-", "-"}, ReadCase{"General", "Later", "-", "-"},
        ReadCase{"spaced section", "key", "-", "found"}, ReadCase{"Other", "OnlyHere", "-", "other"},
        ReadCase{"Other", "Name", "-", "-"}, ReadCase{"Missing", "Name", "-", "-"}));

// Constructing an IniFile on a path with no file is not an error; reading then behaves as if the
// key were missing, and the cut still applies.
TEST(IniFileReadMissing, MissingFileGivesDefaultCut) {
    const QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("absent.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("General"), QStringLiteral("Name"), QStringLiteral("-1")),
              QStringLiteral("-1"));
    EXPECT_EQ(ini.readString(QStringLiteral("General"), QStringLiteral("Name"), kDigits), kDigits.left(126));
}

// One write and the golden file that has to result. The name becomes part of the test's name.
struct WriteCase {
    const char* name;
    const char* input;  // nullptr: no file before the write
    const char* section;
    const char* key;
    const char* value;
    const char* expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class IniFileWrite : public ::testing::TestWithParam<WriteCase> {};

// The entire file is compared, so any change to neighbouring lines, blank lines or comments fails
// too.
TEST_P(IniFileWrite, MatchesGolden) {
    const WriteCase& c = GetParam();
    const QTemporaryDir dir;
    const QString path =
        c.input ? copyOf(dir, QString::fromUtf8(c.input)) : dir.filePath(QStringLiteral("settings.ini"));
    const IniFile ini(path);
    const QString section = QString::fromUtf8(c.section);
    const QString key = QString::fromUtf8(c.key);
    const QString value = QString::fromUtf8(c.value);
    ASSERT_TRUE(ini.writeString(section, key, value));
    EXPECT_EQ(bytesOf(path), bytesOf(dataPath(QString::fromUtf8(c.expected))));
    // The same file, written again with the same value, must not change.
    ASSERT_TRUE(ini.writeString(section, key, value));
    EXPECT_EQ(bytesOf(path), bytesOf(dataPath(QString::fromUtf8(c.expected))));
}

// Most cases differ in where the new line lands: in place of the old one, at the end of its
// section ahead of trailing blank lines, or in a new section at the end of the file. The closing
// lambda turns each name into a test suffix, so names have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileWrite,
    ::testing::Values(
        WriteCase{"ReplaceInPlace", "replace.in.ini", "paths", "Database", "new.db", "replace.out.ini"},
        WriteCase{"AppendBeforeBlankLines", "append.in.ini", "PATHS", "Backup", "D:\\Backup",
                  "append.out.ini"},
        WriteCase{"AppendToLastSection", "append_last.in.ini", "Printing", "Printer", "Office",
                  "append_last.out.ini"},
        WriteCase{"AppendToEmptySection", "append_empty_section.in.ini", "Paths", "Data", "C:\\Data",
                  "append_empty_section.out.ini"},
        WriteCase{"FirstSectionWins", "first_section.in.ini", "Paths", "Backup", "new",
                  "first_section.out.ini"},
        WriteCase{"NewSectionAfterUnterminatedLine", "new_section.in.ini", "Printing", "Copies", "2",
                  "new_section.out.ini"},
        WriteCase{"NewSectionAfterBlankLine", "new_section_after_blank.in.ini", "Printing", "Copies", "2",
                  "new_section_after_blank.out.ini"},
        WriteCase{"LfOnlyRewrittenWithCrLf", "lf_only.in.ini", "Patient", "Last", "2", "lf_only.out.ini"},
        WriteCase{"CreatesMissingFile", nullptr, "Paths", "Data", "C:\\Data", "created.out.ini"},
        WriteCase{"ValueWrittenAsIs", "as_is.in.ini", "Printing", "Header", "  \"quoted\"  ",
                  "as_is.out.ini"},
        WriteCase{"Cp1252SingleBytes", nullptr, "Prices", "Lentille", "12 € – crème", "cp1252.out.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFileWriteCp1252, ReadsBackWhatItWrote) {
    const QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    ASSERT_TRUE(ini.writeString(u"Prix"_s, u"Clé"_s, u"è€"_s));
    // Reads with other letter case than it wrote, so case must also be ignored for é, which lies
    // outside ASCII. The empty default can't be mistaken for a found value.
    EXPECT_EQ(ini.readString(u"prix"_s, u"clé"_s, QString()), u"è€"_s);
}

// Text that writeString has to refuse. Each case spoils one of the three arguments and leaves the
// other two valid.
struct RejectCase {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
};

void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

class IniFileReject : public ::testing::TestWithParam<RejectCase> {};

TEST_P(IniFileReject, LeavesFileUnchanged) {
    const RejectCase& c = GetParam();
    const QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("replace.in.ini"));
    const IniFile ini(path);
    EXPECT_FALSE(
        ini.writeString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value)));
    // A false result is not enough: the file must also be untouched, so a refusal may not come
    // after a partial write.
    EXPECT_EQ(bytesOf(path), bytesOf(dataPath(QStringLiteral("replace.in.ini"))));
}

// The first three hold characters that code page 1252 has no byte for. The last three hold a line
// end, which would split the entry and let the rest be read as a line of its own.
INSTANTIATE_TEST_SUITE_P(Cases, IniFileReject,
                         ::testing::Values(RejectCase{"ValueOutside1252", "Paths", "Data", "Ağrı"},
                                           RejectCase{"KeyEmoji", "Paths", "😀", "x"},
                                           RejectCase{"SectionOutside1252", "Yeşil", "Data", "x"},
                                           RejectCase{"ValueCrLf", "Paths", "Data", "a\r\nb"},
                                           RejectCase{"KeyLf", "Paths", "Da\nta", "x"},
                                           RejectCase{"SectionCr", "Pa\rths", "Data", "x"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniFileWriteFailure, MissingFolderGivesFalse) {
    const QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("absent"));
    const IniFile ini(folder + QStringLiteral("/settings.ini"));
    EXPECT_FALSE(ini.writeString(QStringLiteral("Paths"), QStringLiteral("Data"), QStringLiteral("x")));
    // A failed write must not create the folder on the way either.
    EXPECT_FALSE(QDir(folder).exists());
}

// A disk that fills during the save: the file keeps its old content, never a cut one.
TEST(IniFileWriteFailure, DiskFullKeepsThePreviousFile) {
    const QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("read.ini"));
    const QByteArray before = bytesOf(path);
    IniDocument doc = IniDocument::load(path);
    // This changes the document in memory and succeeds; 20000 characters are far above the limit
    // of 4096 bytes set below, so the save is what fails.
    ASSERT_TRUE(doc.writeString(QStringLiteral("Paths"), QStringLiteral("Data"), QString(20000, u'x')));
    // Starts as true so that the check below can't pass unless save() really returned false.
    bool saved = true;
    {
        // The inner block ends the limit's life right after the save, before the file is read back
        // and results are reported.
        const ScopedFileSizeLimit limit(4096);
        saved = doc.save();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(bytesOf(path), before);
}

// The same settings with every kind of line end, with and without a UTF-8 byte-order mark.
const QByteArray kMark = QByteArrayLiteral("\xEF\xBB\xBF");
// Kept in code page 1252, where \xE8 is è. Both sections have a Name, so a reader that misses a
// section header returns the wrong one.
const QList<QByteArray> kLines = {"; settings", "[General]", "Name=Veltrix", "Accent=\xE8",
                                  "",           "[Other]",   "Name=other"};

QByteArray joined(QList<QByteArray> lines, const QList<QByteArray>& ends, bool finalEnd = true) {
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (finalEnd || i + 1 < lines.size()) {
            out += ends[i % ends.size()];
        }
    }
    return out;
}

// Gives the content that belongs behind a UTF-8 mark: the single byte E8 becomes the pair C3 A8.
QByteArray asUtf8(const QByteArray& cp1252) {
    return Cp1252::decode(cp1252).toUtf8();
}

QList<QByteArray> renamed() {
    QList<QByteArray> lines = kLines;
    // Index 2 is the Name line of General, so it has to follow any reordering of kLines.
    lines[2] = "Name=New";
    return lines;
}

struct LineEndCase {
    const char* name;
    QByteArray input;
    QByteArray saved;  // after Name=New in General
};

void PrintTo(const LineEndCase& c, std::ostream* os) {
    *os << c.name;
}

class IniFileLineEnds : public ::testing::TestWithParam<LineEndCase> {};

// Reads first and writes afterwards, because the write turns the line ends to CRLF and would hide
// how the original ones were understood.
TEST_P(IniFileLineEnds, ReadAlikeAndSaveWithCrLf) {
    const LineEndCase& c = GetParam();
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(path);
        // Opened without text mode, so the chosen line ends reach the disk unchanged.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.input);
    }
    const IniFile ini(path);
    EXPECT_EQ(ini.readString(u"General"_s, u"Name"_s, u"-"_s), u"Veltrix"_s);
    EXPECT_EQ(ini.readString(u"general"_s, u"accent"_s, u"-"_s), u"è"_s);
    EXPECT_EQ(ini.readString(u"Other"_s, u"Name"_s, u"-"_s), u"other"_s);
    // Other exists as a section but not as a key, so the default must come back.
    EXPECT_EQ(ini.readString(u"General"_s, u"Other"_s, u"-"_s), u"-"_s);
    ASSERT_TRUE(ini.writeString(u"General"_s, u"Name"_s, u"New"_s));
    EXPECT_EQ(bytesOf(path), c.saved);
}

// Whatever ends go in, the saved file has CRLF throughout, and a missing final line end is added.
// A mark at the start is kept, and with it the encoding: the accent stays UTF-8 where the input
// was UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileLineEnds,
    ::testing::Values(
        LineEndCase{"CrLf", joined(kLines, {"\r\n"}), joined(renamed(), {"\r\n"})},
        LineEndCase{"Lf", joined(kLines, {"\n"}), joined(renamed(), {"\r\n"})},
        LineEndCase{"Cr", joined(kLines, {"\r"}), joined(renamed(), {"\r\n"})},
        LineEndCase{"StrayCr", joined(kLines, {"\r\n", "\r\n", "\r"}), joined(renamed(), {"\r\n"})},
        LineEndCase{"Mixed", joined(kLines, {"\r\n", "\n", "\r"}), joined(renamed(), {"\r\n"})},
        LineEndCase{"NoFinalLineEnd", joined(kLines, {"\n"}, false), joined(renamed(), {"\r\n"})},
        LineEndCase{"MarkCrLf", kMark + asUtf8(joined(kLines, {"\r\n"})),
                    kMark + asUtf8(joined(renamed(), {"\r\n"}))},
        LineEndCase{"MarkLf", kMark + asUtf8(joined(kLines, {"\n"})),
                    kMark + asUtf8(joined(renamed(), {"\r\n"}))},
        LineEndCase{"MarkCr", kMark + asUtf8(joined(kLines, {"\r"})),
                    kMark + asUtf8(joined(renamed(), {"\r\n"}))},
        LineEndCase{"MarkMixed", kMark + asUtf8(joined(kLines, {"\r", "\r\n", "\n"})),
                    kMark + asUtf8(joined(renamed(), {"\r\n"}))},
        // Not UTF-8 after all: its bytes are code page 1252 and stay so.
        LineEndCase{"MarkBefore1252", kMark + joined(kLines, {"\n"}), kMark + joined(renamed(), {"\r\n"})}),
    [](const auto& info) { return std::string(info.param.name); });

// One document given many writes and saved once gives the file that the same writes made one by one,
// each reading the file afresh, give; and it reads what that file reads.
TEST(IniDocument, ManyWritesSavedOnceMatchWritesOneByOne) {
    // The order counts, since later writes meet the results of earlier ones: Brand New is created,
    // extended under another case and then has its k changed. Keys such as "a=b" and ";c" are
    // awkward on purpose. A line "a=b=c" splits at its first equals sign and reads as key a, which
    // the write to A can then meet, and a line that starts with a semicolon reads as a comment.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } writes[] = {
        {"General", "Name", "n1"},   {"general", "New", "appended"},   {"Brand New", "k", "v"},
        {"BRAND NEW", "k2", "v2"},   {"General", "a=b", "c"},          {"General", "A", "d"},
        {"General", " ;c", "x"},     {"General", ";c", "y"},           {"Other", "OnlyHere", "z"},
        {"General", "dup", "again"}, {" spaced section ", "KEY", "k"}, {"General", "Later", "w"},
        {"General", "Accent", "ì"},  {"Brand New", "k", "v3"},
    };
    const QTemporaryDir dir;
    const QString oneByOne = dir.filePath(QStringLiteral("one.ini"));
    const QString together = dir.filePath(QStringLiteral("together.ini"));
    ASSERT_TRUE(QFile::copy(dataPath(QStringLiteral("read.ini")), oneByOne));
    ASSERT_TRUE(QFile::copy(dataPath(QStringLiteral("read.ini")), together));
    QFile::setPermissions(oneByOne, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(together, QFile::ReadOwner | QFile::WriteOwner);

    IniDocument doc = IniDocument::load(together);
    for (const auto& w : writes) {
        const QString section = QString::fromUtf8(w.section);
        const QString key = QString::fromUtf8(w.key);
        const QString value = QString::fromUtf8(w.value);
        // A new IniFile for each write, while doc goes on with what it holds in memory.
        ASSERT_TRUE(IniFile(oneByOne).writeString(section, key, value)) << w.key;
        ASSERT_TRUE(doc.writeString(section, key, value)) << w.key;
    }
    // The writes to doc have not reached the disk yet, so the file still equals the fixture.
    EXPECT_EQ(bytesOf(together), bytesOf(dataPath(QStringLiteral("read.ini"))));
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(bytesOf(together), bytesOf(oneByOne));

    const IniFile fresh(oneByOne);
    for (const auto& w : writes) {
        // Besides the key just written, this looks up keys that the awkward writes could have
        // created or disturbed, and one the fixture has without an equals sign. The document in
        // memory has to agree with the saved file on each, found or not.
        for (const char* key : {w.key, "a", "Name", "Equation", "NoEquals"}) {
            const QString section = QString::fromUtf8(w.section);
            EXPECT_EQ(doc.readString(section, QString::fromUtf8(key), u"-"_s),
                      fresh.readString(section, QString::fromUtf8(key), u"-"_s))
                << w.section << " " << key;
        }
    }
}

}  // namespace
