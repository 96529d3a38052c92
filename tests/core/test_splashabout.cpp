#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <memory>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/frmabout.h"
#include "core/frmsplash.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/formregistry.h"
#include "support/databasefixture.h"
#include "support/tempprogramfolder.h"

namespace {

// The options loaded from the sample settings, as the start procedure leaves them.
class SplashAndAbout : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        useSettings(TempProgramFolder::testData("options/sample.ini"));
        gLanguage = std::make_unique<CLanguage>();
    }
    void TearDown() override {
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gLanguage.reset();
        gAppOptions.reset();
        DatabaseTest::TearDown();
    }

    void useSettings(const QByteArray& ini) {
        folder.writeFile("veltrix.ini", ini);
        gAppOptions = std::make_unique<CAppOptions>(folder.path(), "veltrix");
        gAppOptions->LoadOptions();
    }
    // The LANG_ID line of the settings file as it stands.
    QString languageLine() const {
        for (const QString& line : QString::fromLatin1(folder.readFile("veltrix.ini")).split(u'\n')) {
            if (line.startsWith("LANG_ID")) {
                return line.trimmed();
            }
        }
        return {};
    }

    TempProgramFolder folder;
};

}  // namespace

// Filling the language list selects the saved language, and that selection saves it again: an id that is
// not in the language table becomes the first language's.
TEST_F(SplashAndAbout, TheSplashWritesTheSavedLanguageBack) {
    const struct {
        const char* stored;
        const char* written;
        int id;
        const char* shown;
    } cases[] = {
        {"LANG_ID=77", "LANG_ID=1", 1, "Italiano"},
        {"LANG_ID=02", "LANG_ID=2", 2, "English"},
    };
    for (const auto& c : cases) {
        QByteArray ini = TempProgramFolder::testData("options/sample.ini");
        useSettings(ini.replace("LANG_ID=1", c.stored));
        frmSplash splash;
        EXPECT_EQ(splash.findChild<QComboBox*>("cboLanguages")->currentText(), c.shown) << c.stored;
        EXPECT_EQ(languageLine(), c.written) << c.stored;
        EXPECT_EQ(gAppOptions->LanguageId(), c.id) << c.stored;
    }
}

// A choice in the language list is saved and becomes the language of every window captioned after it;
// the splash itself was captioned in the language current before.
TEST_F(SplashAndAbout, ChoosingALanguageOnTheSplashMakesItCurrent) {
    frmSplash splash;
    auto* languages = splash.findChild<QComboBox*>("cboLanguages");
    const struct {
        int index;
        const char* written;
        const char* code;
        const char* caption;
    } choices[] = {
        {1, "LANG_ID=2", "EN", "Selezione Lingua"},
        {0, "LANG_ID=1", "IT", "Language selection"},
    };
    for (const auto& c : choices) {
        languages->setCurrentIndex(c.index);
        EXPECT_EQ(languageLine(), c.written);
        EXPECT_EQ(gAppOptions->LanguageId(), c.index + 1);
        EXPECT_EQ(gLangCode, c.code);
        EXPECT_EQ(splash.findChild<QLabel*>("lblLanguages")->text(), c.caption) << c.code;
    }
}

// Name and version of the program, its own two label captions, and the dbver of the last row of
// tblDbInfo; the title and "DB Config Version" are the same in every language.
TEST_F(SplashAndAbout, TheAboutWindow) {
    configSql("INSERT INTO tblDbInfo (dbver) VALUES ('3.1.0'), ('3.2.0')");
    for (const char* code : {"IT", "EN"}) {
        gLangCode = code;
        frmAbout about;
        EXPECT_EQ(about.windowTitle(), "Info");
        EXPECT_EQ(about.Label3->text(), GetLabel(68)) << code;
        EXPECT_EQ(about.Label2->text(), GetLabel(69)) << code;
        EXPECT_FALSE(GetLabel(68).isEmpty());
        EXPECT_FALSE(GetLabel(69).isEmpty());
        EXPECT_EQ(about.lblAppName->text(), "Veltrix");
        EXPECT_EQ(about.lblAppVersion->text(), "2.0.2");
        EXPECT_EQ(about.Label1->text(), "DB Config Version");
        EXPECT_EQ(about.lblDbConfig->text(), "3.2.0");
    }
}
