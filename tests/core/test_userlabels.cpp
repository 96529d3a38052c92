/*
 * Reads labels through labelForSettings, which takes the language from a veltrix.ini and the text
 * from the configuration database. The fixture writes a new settings file for each call and loads
 * it afresh, so a result depends on those settings and on the database as the test left it. Tests
 * run with the configuration connection open and after its release, when the database file has to
 * be opened separately. Where no text can be had, the caller's English text must come back.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

#include "core/database.h"
#include "core/generale.h"
#include "core/userlabels.h"
#include "support/databasefixture.h"
#include "support/tempprogramfolder.h"

namespace {

constexpr int32_t kLabel = 2372;
constexpr char kEnglish[] = "(the English text)";

class UserLabels : public DatabaseTest {
protected:
    QString label(const char* column, int32_t id = kLabel) {
        // A column name cannot be a bound value in SQL, so it is put into the text; the id is
        // bound.
        QSqlQuery q =
            configSql(QStringLiteral("SELECT %1 FROM tblLabels WHERE label_id = ?").arg(column), {id});
        return q.next() ? q.value(0).toString() : QString();
    }
    QString labelWith(const QByteArray& settings, int32_t id = kLabel) {
        folder.writeFile("veltrix.ini", settings);
        return labelForSettings(id, kEnglish, IniDocument::load(folder.iniPath()), gDbCfgFile);
    }

    TempProgramFolder folder;
};

}  // namespace

// The language the settings choose, whether the program has its configuration connection open or the
// labels are read from the file alone; the configuration database's default language for a LANG_ID that
// names none.
TEST_F(UserLabels, SpeakTheLanguageOfTheSettings) {
    const QString italian = label("label_IT");
    const QString english = label("label_EN");
    ASSERT_FALSE(italian.isEmpty());
    ASSERT_NE(italian, english);
    // Key and section names are read in any letter case and quotes are dropped. An empty,
    // non-numeric, unknown or overflowing id (99999999999 exceeds 32 bits), or one in another
    // section, falls back to the default language.
    const struct {
        const char* settings;
        const QString& says;
    } cases[] = {
        {"[GENERAL]\r\nLANG_ID=1\r\n", italian},
        {"[GENERAL]\r\nLANG_ID=2\r\n", english},
        {"[general]\r\nlang_id = \"2\"\r\n", english},
        {"[GENERAL]\r\nLANG_ID=\r\n", italian},
        {"[GENERAL]\r\nLANG_ID=inglese\r\n", italian},
        {"[GENERAL]\r\nLANG_ID=9\r\n", italian},
        {"[GENERAL]\r\nLANG_ID=99999999999\r\n", italian},
        {"[OTHER]\r\nLANG_ID=2\r\n", italian},
        {"", italian},
    };
    // Open first: the connection is released for the second round and the cases then run on the
    // file alone.
    for (const bool open : {true, false}) {
        if (!open) {
            db::release(gConnCfg);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.settings) + (open ? ", connection open" : ", file alone"));
            EXPECT_EQ(labelWith(c.settings).toStdString(), c.says.toStdString());
        }
    }
    // The default language is the database's, not the first one.
    configSql("UPDATE tblLanguage SET lngdef = (language_id = 2)");
    EXPECT_EQ(labelWith("[GENERAL]\r\nLANG_ID=9\r\n").toStdString(), english.toStdString());
    EXPECT_EQ(QSqlDatabase::connectionNames().contains("user-labels"), false) << "the connection stays open";
}

// Where the labels cannot be read, or hold no text, the English text stands.
TEST_F(UserLabels, FallBackToTheEnglishText) {
    EXPECT_EQ(labelWith("[GENERAL]\r\nLANG_ID=2\r\n", 2389), kEnglish) << "no such label";
    configSql("UPDATE tblLabels SET label_EN = NULL WHERE label_id = ?", {kLabel});
    EXPECT_EQ(labelWith("[GENERAL]\r\nLANG_ID=2\r\n"), kEnglish) << "a label without text";
    EXPECT_EQ(labelWith("[GENERAL]\r\nLANG_ID=1\r\n"), label("label_IT"));

    // The connection has to be closed before the file is renamed; Windows refuses to rename an
    // open database.
    db::release(gConnCfg);
    const QString config = gDbCfgFile;
    const auto bytes = [&] {
        QFile f(config);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_TRUE(QFile::rename(config, config + ".away"));
    EXPECT_EQ(labelWith("[GENERAL]\r\nLANG_ID=1\r\n"), kEnglish) << "no configuration database";
    // SQLite creates a missing file when it opens one for writing, so reading a label must not do
    // that.
    EXPECT_FALSE(QFile::exists(config)) << "made one";
    ASSERT_TRUE(QFile::rename(config + ".away", config));
    EXPECT_TRUE(bytes() == before);
    // The language table gone: no language to read the label in.
    {
        // The handle lives in its own block, because Qt wants it gone before removeDatabase is
        // called.
        QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", "drop-languages");
        writer.setDatabaseName(config);
        ASSERT_TRUE(writer.open());
        QSqlQuery(writer).exec("DELETE FROM tblLanguage");
        writer.close();
    }
    QSqlDatabase::removeDatabase("drop-languages");
    EXPECT_EQ(labelWith("[GENERAL]\r\nLANG_ID=1\r\n"), kEnglish);
}
