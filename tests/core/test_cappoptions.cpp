/*
 * Checks that CAppOptions loads veltrix.ini into its option groups and saves them back without
 * disturbing the rest of the file. The fixture lays a sample file in a temporary folder, and each
 * test edits that text, loads it, and looks at the values, the error or the bytes left on disk.
 * Faults in strict keys surface as a VbError whose text comes from the label table of the
 * configuration database, so the database fixture is needed as well. Further tests count how often
 * the file is opened and replaced, and check that grouped saves are all or nothing.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <functional>
#include <utility>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/vberror.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/fileevents.h"
#include "support/tempprogramfolder.h"

namespace {

// The base SetUp runs first, since the tests query and change language tables through configSql.
// The sample is written anew for each test, so edits made by one never reach the next.
class Options : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        folder.writeFile("veltrix.ini", TempProgramFolder::testData("options/sample.ini"));
    }

    void writeIni(const QByteArray& text) { folder.writeFile("veltrix.ini", text); }
    QByteArray ini() const { return folder.readFile("veltrix.ini"); }
    // The saved file must equal the golden one byte for byte.
    void expectGolden(const char* name) const {
        const QByteArray expected = TempProgramFolder::testData(QString("options/") + name);
        EXPECT_EQ(ini().toStdString(), expected.toStdString()) << name;
    }
    // Loads with a new CAppOptions each time, so nothing stays from an earlier call. The result is
    // the error number, a space and the description, such as "13 ..." for a type mismatch, or an
    // empty string when the load succeeds.
    QString loadError() {
        CAppOptions options(folder.path(), "veltrix");
        try {
            options.LoadOptions();
        } catch (const VbError& e) {
            return QString::number(e.number()) + " " + e.description();
        }
        return {};
    }

    TempProgramFolder folder;
};

}  // namespace

TEST_F(Options, LoadsEverySectionWithItsFallbacks) {
    CAppOptions o(folder.path(), "veltrix");
    o.LoadOptions();
    EXPECT_EQ(o.TestMode(), 1);
    EXPECT_DOUBLE_EQ(o.TestDistanceMeter(), 2.5);
    EXPECT_EQ(o.TextColor(), 255);
    EXPECT_EQ(o.PosterColor(), 16777215);
    EXPECT_EQ(o.TestDataPath(), "/TestData/");
    EXPECT_EQ(o.LanguageId(), 1);
    EXPECT_EQ(gLangCode, "IT");
    EXPECT_EQ(o.SwUpdateCode(), "VELTRIX");
    EXPECT_EQ(o.SwUpdateUrl(), "https://updates.invalid/");
    EXPECT_EQ(o.SwUpdatePublicKey(), "");
    EXPECT_EQ(o.TolvanFullExePath(), "/opt/tolvan/tolvan");

    const CCalibrationOptions& c = o.Calibration();
    EXPECT_EQ(c.ResWidth(), 1920);
    EXPECT_EQ(c.ResHeight(), 1080);
    EXPECT_EQ(c.LetterWidthPixelHorrizontal(), 264);
    EXPECT_EQ(c.BoxHeightMmVertical(), 99.5);
    EXPECT_EQ(c.BoxWidthMmVertical(), 149.5);  // written with "," elsewhere: still read
    EXPECT_EQ(c.current(), CalibrationSet{});  // the set in use waits for SwapOptions

    EXPECT_EQ(o.LogMar().ExludeLetterListGeneric(), "A;B");
    EXPECT_EQ(o.LogMar().ExludeLetterListNumber(), "0");
    EXPECT_EQ(o.Etdrs().ResolutionMode(), 1);
    // Flag section without scales, letters or orientation.
    EXPECT_EQ(o.Flag().RightScale(), 2);
    EXPECT_EQ(o.Flag().LeftScale(), 3);
    EXPECT_EQ(o.Flag().MaxLettersForRow(), 40);
    EXPECT_EQ(o.Flag().ResolutionMode(), -1);
    EXPECT_EQ(o.Flag().ExludeLetterListSloan(), "C;D");
    EXPECT_EQ(o.DualColor().LeftSidePosterColor(), 65280);
    EXPECT_EQ(o.DualColor().RightSidePosterColor(), 255);
    EXPECT_EQ(o.PelliRobson().MaxLettersForRow(), 6);
    EXPECT_EQ(o.PelliRobson().ResolutionMode(), -1);  // present but empty
    EXPECT_EQ(o.Mars().MaxLettersForRow(), 8);
    EXPECT_EQ(o.Binocular().TopSidePosterColor(), 16711680);
    EXPECT_EQ(o.Binocular().BottomSidePosterColor(), 65280);
    EXPECT_EQ(o.Binocular().NumRows(), 0);
    EXPECT_EQ(o.BlindSpot().ResolutionMode(), 1);
    EXPECT_EQ(o.Astigmatic().ResolutionMode(), -1);
}

// What is wrong first, in the language of the settings (the default one while the file has no LANG_ID),
// naming the file, section, key and value, then the platform's words.
TEST_F(Options, StrictKeysNameTheirSectionAndKey) {
    // Each case swaps one piece of the sample for another. The label follows the fault: 2372 for a
    // missing key, 2370 for text where a whole number is wanted, 2371 for text in the viewing
    // distance and 2373 for a number too large. Renaming [GENERAL] loses the whole section, and
    // the error then names TEST_MODE.
    const struct {
        QByteArray from;
        QByteArray to;
        int number;
        int label;
        const char* section;
        const char* key;
        const char* value;
        const char* words;
    } cases[] = {
        {"[GENERAL]", "[OTHER]", 13, 2372, "GENERAL", "TEST_MODE", "", "Type mismatch"},
        {"TEST_MODE=1", "TEST_MODE=uno", 13, 2370, "GENERAL", "TEST_MODE", "uno", "Type mismatch"},
        {"TEST_VIEWING_DISTANCE=2.5", "TEST_VIEWING_DISTANCE=far", 13, 2371, "GENERAL",
         "TEST_VIEWING_DISTANCE", "far", "Type mismatch"},
        {"RES_WIDTH=1920", "RES_WIDTH=99999999999", 6, 2373, "CALIBRATION", "RES_WIDTH", "99999999999",
         "Overflow"},
        {"BOX_WIDTH_TW_V=8504", "", 13, 2372, "CALIBRATION", "BOX_WIDTH_TW_V", "", "Type mismatch"},
        {"RIGHT_SCALE=2\r\nLEFT_SCALE=3", "LEFT_SCALE=3", 13, 2372, "TEST_LOGMAR", "RIGHT_SCALE", "",
         "Type mismatch"},
        {"TOP_SIDE_POSTER_COLOR=16711680\r\nRESOLUTIONMODE=0",
         "TOP_SIDE_POSTER_COLOR=16711680\r\nRESOLUTIONMODE=x", 13, 2370, "TEST_BINOCULAR", "RESOLUTIONMODE",
         "x", "Type mismatch"},
    };
    // The language becomes part of a column name, which SQL cannot bind as a parameter, so it is
    // put into the statement text; only the id is bound. An id without a row gives an empty
    // string, which the assertion in the loop catches.
    const auto label = [](const char* language, int id) {
        QSqlQuery q = configSql(
            QStringLiteral("SELECT label_%1 FROM tblLabels WHERE label_id = ?").arg(language), {id});
        return q.next() ? q.value(0).toString() : QString();
    };
    const QByteArray sample = TempProgramFolder::testData("options/sample.ini");
    // QByteArray::replace leaves the text as it is when nothing matches. Without this check a
    // changed sample would let every pass run in the same language unnoticed.
    ASSERT_TRUE(sample.contains("LANG_ID=1\r\n"));
    for (const auto& [id, language] : {std::pair{"1", "IT"}, std::pair{"2", "EN"}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.key) + " " + c.value + ", language " + language);
            QByteArray text = sample;
            text.replace("LANG_ID=1\r\n", QByteArray("LANG_ID=") + id + "\r\n");
            // Guards the case's own replacement in the same way: a fragment no longer in the
            // sample would leave a valid file and a misleading failure.
            ASSERT_TRUE(text.contains(c.from)) << c.from.constData();
            writeIni(text.replace(c.from, c.to));
            // Without its section the file names no language: the default one, Italian.
            const QString said = label(c.from == "[GENERAL]" ? "IT" : language, c.label);
            ASSERT_FALSE(said.isEmpty());
            // A missing key has no value to show, so its label takes only file, section and key.
            // The others also take the value, for example 99999999999 for RES_WIDTH with error 6.
            // The platform's words follow after an empty line.
            EXPECT_EQ(loadError().toStdString(),
                      (QString::number(c.number) + " " +
                       (*c.value ? said.arg(folder.iniPath(), c.section, c.key, c.value)
                                 : said.arg(folder.iniPath(), c.section, c.key)) +
                       "\n\n" + c.words)
                          .toStdString());
        }
    }
    // A file with an unrelated section only is reported like one whose [GENERAL] is missing: by
    // its first strict key, TEST_MODE, and in Italian because no LANG_ID is there to read.
    writeIni("[APP]\r\nDB_NAME=VELTRIX.db\r\n");
    EXPECT_EQ(loadError().toStdString(),
              ("13 " + label("IT", 2372).arg(folder.iniPath(), "GENERAL", "TEST_MODE") + "\n\nType mismatch")
                  .toStdString());
}

TEST_F(Options, NumberKeysThatAreNotNumbersFallBack) {
    QByteArray text = TempProgramFolder::testData("options/sample.ini");
    // These keys are lenient, unlike the strict ones above. The word red as text colour gives 0, a
    // removed poster colour gives 16777215, an empty LANG_ID gives the default language, and a
    // path of 200 characters is cut to 126.
    writeIni(text.replace("TEXT_COLOR=255", "TEXT_COLOR=red")
                 .replace("POSTER_COLOR=16777215\r\n", "")
                 .replace("LANG_ID=1", "LANG_ID=")
                 .replace("TOLVAN_FULL_EXE_PATH=/opt/tolvan/tolvan",
                          "TOLVAN_FULL_EXE_PATH=" + QByteArray(200, 'p')));
    // The comparison yields 1 for language 2 and 0 for the other rows, so exactly that one is the
    // default. Getting 2 and EN below shows that the fallback comes from this table and is not a
    // fixed language.
    configSql("UPDATE tblLanguage SET lngdef = (language_id = 2)");
    CAppOptions o(folder.path(), "veltrix");
    o.LoadOptions();
    EXPECT_EQ(o.TextColor(), 0);
    EXPECT_EQ(o.PosterColor(), 16777215);
    EXPECT_EQ(o.LanguageId(), 2);
    EXPECT_EQ(gLangCode, "EN");
    EXPECT_EQ(o.TolvanFullExePath(), QString(126, 'p'));
}

// The saves build on one another: every golden file also holds what the earlier saves wrote.
// Moving, adding or dropping a step therefore changes all the golden files after it.
TEST_F(Options, EachSaveWritesExactlyItsKeys) {
    // Decimals are saved while the locale uses a comma, so 1.5 and 148.25 would show any
    // dependence on the locale in the golden files and in the read-back at the end.
    ScopedLocale comma(commaLocale());
    CAppOptions o(folder.path(), "veltrix");
    o.LoadOptions();

    o.setLanguageId(2);
    o.SaveLanguageOption();
    EXPECT_EQ(gLangCode, "EN");
    expectGolden("save_language.ini");

    o.setTestDistanceMeter(1.5);
    o.setTextColor(128);
    o.setPosterColor(0);
    o.LogMar().setExludeLetterListSloan("C;D");
    o.LogMar().setNumRows(7);
    o.Etdrs().setRightScale(2);
    o.Flag().setMaxLettersForRow(30);
    o.DualColor().setRightSidePosterColor(16711680);
    o.PelliRobson().setExludeLetterListKids("");
    o.Mars().setNumRows(4);
    o.Binocular().setBottomSidePosterColor(65535);
    o.Astigmatic().setResolutionMode(1);  // not part of this save
    o.SaveTestOptions();
    expectGolden("save_test_options.ini");

    // A resolution mode is written by the dual monitor save, so this change is made only after the
    // test options have been compared.
    o.LogMar().setResolutionMode(1);
    o.SaveDualMonitorOptions();
    expectGolden("save_dual_monitor.ini");

    CCalibrationOptions& c = o.Calibration();
    // The mode is chosen and swapped in before the edits, because the setters without a direction
    // in their name work on the set in use. Mode 1 selects the vertical set: the read-back finds
    // 148.25 as the vertical box width, while the horizontal letter height is 265 and not the 300
    // set here.
    c.setSelectedTestResolutionMode(1);
    c.SwapOptions();
    c.setBoxWidthMm(148.25);
    c.setLetterHeightPixel(300);
    o.SaveCalibrationOptions();
    expectGolden("save_calibration.ini");

    // Width and height have a save of their own. They are changed after the calibration save, so
    // the last golden file shows what this save adds.
    c.setResWidth(1080);
    c.setResHeight(1920);
    o.SaveCalibrationResolution();
    expectGolden("save_resolution.ini");

    // What was written reads back the same under the same locale, and under the other one.
    for (const QLocale& l : {commaLocale(), dotLocale()}) {
        // Takes the place of the comma locale for one pass. The file is loaded by a new object, so
        // the values must come from disk and not from the object that saved them.
        ScopedLocale locale(l);
        CAppOptions back(folder.path(), "veltrix");
        back.LoadOptions();
        EXPECT_DOUBLE_EQ(back.TestDistanceMeter(), 1.5);
        EXPECT_DOUBLE_EQ(back.Calibration().BoxWidthMmVertical(), 148.25);
        EXPECT_EQ(back.Calibration().LetterHeightPixelHorrizontal(), 265);
    }
}

TEST_F(Options, TheShippedSettingsFileLoads) {
    // If the shipped file cannot be opened, an empty one is written instead. Loading that fails on
    // the first strict key, so the test fails and does not pass by accident.
    folder.writeFile("veltrix.ini", [] {
        QFile f(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    EXPECT_EQ(loadError(), "");
    CAppOptions o(folder.path(), "veltrix");
    o.LoadOptions();
    // Ties the test to the key in data/veltrix.ini; changing one means changing the other.
    EXPECT_EQ(o.SwUpdatePublicKey(), "Z7SZBEj2lIqLWlQkWiO5ldU1GMqAK51sOhIguShq98w=");
}

TEST_F(Options, ALoadOpensTheFileOnce) {
    // Many sections of keys the store does not know: each read scanning the file afresh would show.
    QByteArray text = TempProgramFolder::testData("options/sample.ini");
    for (int i = 0; i < 2000; ++i) {
        text += "[LOCAL_" + QByteArray::number(i) + "]\r\nNOTE=" + QByteArray::number(i) + "\r\n";
    }
    writeIni(text);
    // Watching starts after the file has been written, so the test's own write is not counted and
    // the one opening left is the load's.
    FileEvents events(folder.iniPath());
    CAppOptions o(folder.path(), "veltrix");
    o.LoadOptions();
    EXPECT_EQ(events.opens(), 1);
    EXPECT_EQ(events.replacements(), 0);
    EXPECT_EQ(o.Calibration().LetterWidthPixelHorrizontal(), 264);
    EXPECT_EQ(o.BlindSpot().ResolutionMode(), 1);
}

TEST_F(Options, EachSaveReadsTheFileOnceAndReplacesItOnce) {
    CAppOptions o(folder.path(), "veltrix");
    o.LoadOptions();
    // The last entry wraps three saves in saveTogether and must meet the same counts as a single
    // one: one opening and one replacement for the whole group, not three.
    const struct {
        const char* name;
        std::function<void()> save;
    } saves[] = {
        {"language", [&] { o.SaveLanguageOption(); }},
        {"test options", [&] { o.SaveTestOptions(); }},
        {"orientations", [&] { o.SaveDualMonitorOptions(); }},
        {"calibration", [&] { o.SaveCalibrationOptions(); }},
        {"resolution", [&] { o.SaveCalibrationResolution(); }},
        {"together",
         [&] {
             o.saveTogether([&](IniDocument&) {
                 o.SaveCalibrationOptions();
                 o.SaveDualMonitorOptions();
                 o.SaveCalibrationResolution();
             });
         }},
    };
    for (const auto& s : saves) {
        // A new watcher for each save starts its counts at zero. No writes in place and one
        // replacement mean that the old file stays whole until the new one takes its place.
        FileEvents events(folder.iniPath());
        s.save();
        EXPECT_EQ(events.opens(), 1) << s.name;
        EXPECT_EQ(events.writesInPlace(), 0) << s.name;
        EXPECT_EQ(events.replacements(), 1) << s.name;
    }
}

TEST_F(Options, SavesMadeTogetherLandTogetherOrNotAtAll) {
    CAppOptions o(folder.path(), "veltrix");
    o.LoadOptions();
    const QByteArray before = ini();
    o.Calibration().setResWidth(800);
    o.Etdrs().setResolutionMode(0);
    // Both saves have already run when the exception leaves the function, so the unchanged bytes
    // below show that nothing reaches the disk before the whole group has succeeded. The exception
    // itself is passed on to the caller.
    EXPECT_THROW(o.saveTogether([&](IniDocument&) {
        o.SaveCalibrationResolution();
        o.SaveDualMonitorOptions();
        throw VbError(VbError::TypeMismatch, "stopped");
    }),
                 VbError);
    EXPECT_EQ(ini(), before);

    // The failed attempt did not reset the options: width 800 and mode 0 are still in the object,
    // and the same saves now write them without being set again.
    o.saveTogether([&](IniDocument&) {
        o.SaveCalibrationResolution();
        o.SaveDualMonitorOptions();
    });
    CAppOptions back(folder.path(), "veltrix");
    back.LoadOptions();
    EXPECT_EQ(back.Calibration().ResWidth(), 800);
    EXPECT_EQ(back.Etdrs().ResolutionMode(), 0);
}

namespace {

// The sample's lines with other line ends and, for some, a UTF-8 byte-order mark before them.
QByteArray withLineEnds(QByteArray crLf, const char* lineEnd, bool byteOrderMark) {
    // Expects text with CR LF line ends and replaces each pair as a unit, so the number of lines
    // stays the same. The array is taken by value, which leaves the caller's text untouched.
    crLf.replace("\r\n", lineEnd);
    return byteOrderMark ? "\xEF\xBB\xBF" + crLf : crLf;
}

}  // namespace

TEST_F(Options, AValueThatCannotBeUsedNamesItsKeySectionAndFile) {
    // Strict keys reject more than plain words: a unit after the number (2.5 m), exponents far out
    // of range (1e12, 1e20) and an empty value. The blind spot case carries its section header
    // because RESOLUTIONMODE occurs in several sections and replace changes every match.
    const struct {
        QByteArray from;
        QByteArray to;
        const char* named;
    } cases[] = {
        {"TEST_MODE=1", "TEST_MODE=one", "[GENERAL] TEST_MODE"},
        {"TEST_VIEWING_DISTANCE=2.5", "TEST_VIEWING_DISTANCE=2.5 m", "[GENERAL] TEST_VIEWING_DISTANCE"},
        {"RES_HEIGHT=1080", "RES_HEIGHT=1e12", "[CALIBRATION] RES_HEIGHT"},
        {"BOX_WIDTH_MM_H=150", "BOX_WIDTH_MM_H=", "[CALIBRATION] BOX_WIDTH_MM_H"},
        {"MAX_LETTERS_FOR_ROW=8", "MAX_LETTERS_FOR_ROW=1e20", "[TEST_MARS] MAX_LETTERS_FOR_ROW"},
        {"[TEST_BLIND_SPOT]\r\nRESOLUTIONMODE=1", "[TEST_BLIND_SPOT]\r\nRESOLUTIONMODE=left",
         "[TEST_BLIND_SPOT] RESOLUTIONMODE"},
    };
    const QByteArray sample = TempProgramFolder::testData("options/sample.ini");
    for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
        for (const bool mark : {false, true}) {
            writeIni(withLineEnds(sample, lineEnd, mark));
            // The untouched sample must load under all six mixes of line end and mark; otherwise
            // the errors checked below could come from the line ends and not from the changed
            // value.
            EXPECT_EQ(loadError(), "") << QByteArray(lineEnd).toHex().constData() << " " << mark;
            for (const auto& c : cases) {
                QByteArray text = sample;
                ASSERT_TRUE(text.contains(c.from)) << c.from.constData();
                // The replacement comes before the change of line ends, since a fragment that
                // spans two lines contains CR LF and would no longer match afterwards.
                writeIni(withLineEnds(text.replace(c.from, c.to), lineEnd, mark));
                // What is wrong, then the platform's words.
                const QStringList parts = loadError().split("\n\n");
                ASSERT_EQ(parts.size(), 2) << parts.join("|").toStdString();
                EXPECT_TRUE(parts[0].contains(c.named)) << parts[0].toStdString();
                EXPECT_TRUE(parts[0].contains(folder.iniPath())) << parts[0].toStdString();
                EXPECT_TRUE(parts[1] == "Type mismatch" || parts[1] == "Overflow") << parts[1].toStdString();
            }
        }
    }
}
