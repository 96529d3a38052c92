/*
 * Checks how a CApp builds the path of its settings file and reads and writes keys in it. The path
 * tests only compare strings, while the others give CApp a temporary folder with a real
 * veltrix.ini. The section is set on the object first, and the key calls that follow work in that
 * section.
 */
#include <gtest/gtest.h>

#include "core/capp.h"
#include "support/tempprogramfolder.h"

TEST(CApp, SettingsFileIsProgramFolderNameAndIni) {
    CApp app(QStringLiteral("/opt/veltrix"), QStringLiteral("veltrix"));
    EXPECT_EQ(app.Path(), "/opt/veltrix/");
    EXPECT_EQ(app.NomeExe(), "veltrix");
    EXPECT_EQ(app.FileIni(), "/opt/veltrix/veltrix.ini");
    EXPECT_TRUE(app.Sezione().isEmpty());
}

TEST(CApp, MettiSlashAddsOneSeparator) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"", "/"}, {"/", "/"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CApp::MettiSlash(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(CApp, ReadsWithDefaultRules) {
    TempProgramFolder folder;
    folder.writeFile("veltrix.ini",
                     "[APP]\r\nEMPTY=\r\nNAME=Clinic\r\nLONG=" + QByteArray(200, 'x') + "\r\n");
    CApp app(folder.path(), "veltrix");
    app.setSezione("APP");
    const struct {
        const char* key;
        const char* def;
        QString expected;
    } cases[] = {
        {"NAME", "", "Clinic"}, {"NAME", "-1", "Clinic"}, {"EMPTY", "-1", "-1"},           {"EMPTY", "", ""},
        {"MISSING", "7", "7"},  {"MISSING", "", ""},      {"LONG", "", QString(126, 'x')},
    };
    // An empty value counts as missing, so EMPTY with default -1 gives -1. A value is cut to 126
    // characters: the 200 written for LONG come back as 126.
    for (const auto& c : cases) {
        EXPECT_EQ(app.CaricaStringaIni(c.key, c.def), c.expected) << c.key << " default " << c.def;
    }
}

TEST(CApp, EachInstanceKeepsItsSection) {
    TempProgramFolder folder;
    CApp global(folder.path(), "veltrix");
    CApp store(folder.path(), "veltrix");
    global.setSezione("APP");
    store.setSezione("GENERAL");
    // The first write creates the missing file.
    EXPECT_TRUE(global.ScriviStringaIni("DB_NAME", "VELTRIX.db"));
    // The same key under another section must not touch the first. A new section goes at the end
    // of the file after one blank line, as the bytes compared below show.
    EXPECT_TRUE(store.ScriviStringaIni("DB_NAME", "other"));
    EXPECT_EQ(global.CaricaStringaIni("DB_NAME", ""), "VELTRIX.db");
    EXPECT_EQ(store.CaricaStringaIni("DB_NAME", ""), "other");
    EXPECT_EQ(folder.readFile("veltrix.ini"),
              "[APP]\r\nDB_NAME=VELTRIX.db\r\n\r\n[GENERAL]\r\nDB_NAME=other\r\n");
}
