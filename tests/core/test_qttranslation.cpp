#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "core/labels.h"
#include "platform/msgbox.h"
#include "support/databasefixture.h"

namespace {

// The texts of the buttons of the next standard box the program shows; the box is answered with No.
QStringList buttonsOfAYesNoBox() {
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        for (QAbstractButton* b : box->buttons()) {
            texts << b->text().remove(QLatin1Char('&'));
        }
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MsgBox(QStringLiteral("?"), vbmsg::vbYesNo), vbmsg::vbNo);
    texts.sort();
    return texts;
}

class QtTranslation : public DatabaseTest {
protected:
    void TearDown() override {
        SetLanguageCode(1);
        DatabaseTest::TearDown();
    }
};

}  // namespace

TEST_F(QtTranslation, StandardButtonsSpeakTheProgramsLanguage) {
    // The real message box, not a recording one.
    std::unique_ptr<MsgBoxService> previous = setMsgBoxService(nullptr);
    SetLanguageCode(1);
    EXPECT_EQ(buttonsOfAYesNoBox(), (QStringList{"No", "Sì"}));
    SetLanguageCode(2);
    EXPECT_EQ(buttonsOfAYesNoBox(), (QStringList{"No", "Yes"}));
    SetLanguageCode(1);
    EXPECT_EQ(buttonsOfAYesNoBox(), (QStringList{"No", "Sì"}));
    setMsgBoxService(std::move(previous));
}
