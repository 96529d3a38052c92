/*
 * Checks the scrambling of text by a fixed shift of its code-page bytes, both ways. Crypt and
 * Decrypt report a failure by showing a message and returning an empty text, while canCrypt
 * answers without showing one. Each test therefore installs a recording message box, which
 * collects what would have been shown.
 */
#include <gtest/gtest.h>

#include "core/ccrypt.h"
#include "support/recordingmsgbox.h"

TEST(CCrypt, RoundTripsEveryShiftableCharacter) {
    ScopedRecordingMsgBox box;
    CCrypt crypt;
    const QString texts[] = {"", "Leggere ad alta voce", QString::fromUtf8("perché è così € 100"),
                             "riga 1\r\nriga 2\t;=[]"};
    for (const QString& t : texts) {
        const QString scrambled = crypt.Crypt(t);
        EXPECT_EQ(scrambled.size(), t.size());
        // The empty text is its own scrambled form, so only the others must differ.
        if (!t.isEmpty()) {
            EXPECT_NE(scrambled, t);
        }
        EXPECT_EQ(crypt.Decrypt(scrambled), t);
    }
    EXPECT_TRUE(box->shown().empty());
}

// Each character becomes the character of its code-page 1252 byte plus 7, the shift that the readers of
// the exercise files undo; above 0x7F the bytes are the code page's, not Unicode's.
TEST(CCrypt, ShiftsTheCodePageByte) {
    ScopedRecordingMsgBox box;
    const CCrypt crypt;
    EXPECT_EQ(crypt.CryptingLevel(), 7);
    // Worked through: y is byte 0x79, and 7 more gives 0x80, the euro sign in code page 1252. The
    // euro sign goes on to 0x87, the double dagger, although its Unicode number is 0x20AC.
    const struct {
        const char* plain;
        const char* scrambled;
    } cases[] = {
        {"A", "H"}, {"09", "7@"}, {"\t", "\x10"}, {"y", "€"}, {"€", "‡"}, {"Ÿ", "¦"}, {"é", "ð"}, {"ø", "ÿ"},
    };
    for (const auto& c : cases) {
        const QString plain = QString::fromUtf8(c.plain);
        const QString scrambled = QString::fromUtf8(c.scrambled);
        EXPECT_EQ(crypt.Crypt(plain), scrambled) << c.plain;
        EXPECT_EQ(crypt.Decrypt(scrambled), plain) << c.plain;
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST(CCrypt, FailuresShowTheErrorAndGiveAnEmptyText) {
    CCrypt crypt;
    // With a shift of 7 this is 248: 248 becomes 255, while 249 would need 256 and fails. In the
    // other direction byte 6 would fall to -1.
    const int top = 255 - CCrypt::kCryptingLevel;  // the last byte that still shifts up
    const struct {
        const char* what;
        bool crypt;
        QString text;
        bool fails;
    } cases[] = {
        {"top byte shifts to 255", true, QString(QChar(top)), false},
        {"byte past the top", true, QString("ok") + QChar(top + 1), true},
        {"byte below the shift", false, QString("ok") + QChar(CCrypt::kCryptingLevel - 1), true},
        {"character outside the code page", true, QString::fromUtf8("ğ"), true},
        {"32,766 characters", true, QString(CCrypt::kMaxLength, 'a'), false},
        {"32,767 characters", true, QString(CCrypt::kMaxLength + 1, 'a'), true},
    };
    for (const auto& c : cases) {
        // A new box for each case, so the count of messages starts at zero.
        ScopedRecordingMsgBox box;
        const QString out = c.crypt ? crypt.Crypt(c.text) : crypt.Decrypt(c.text);
        if (c.fails) {
            EXPECT_TRUE(out.isEmpty()) << c.what;
            // Stops the test here when no message was recorded, because the next lines read the
            // first entry.
            ASSERT_EQ(box->shown().size(), 1u) << c.what;
            EXPECT_FALSE(box->shown()[0].prompt.isEmpty());
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly);
            EXPECT_TRUE(box->shown()[0].title.isEmpty());
        } else {
            EXPECT_EQ(out.size(), c.text.size()) << c.what;
            EXPECT_TRUE(box->shown().empty()) << c.what;
        }
    }
}

// The question asked beforehand answers as Crypt would fail, and shows nothing.
TEST(CCrypt, CanCryptTellsBeforehandWithoutAMessage) {
    // Nothing should be shown, but the recorder is installed so that an unexpected message is
    // caught and counted.
    ScopedRecordingMsgBox box;
    const CCrypt crypt;
    const int top = 255 - CCrypt::kCryptingLevel;
    const struct {
        QString text;
        bool scramblable;
    } cases[] = {
        {QString(), true},
        {QString::fromUtf8("perché € 100"), true},
        {QString(QChar(top)), true},
        {QString("ok") + QChar(top + 1), false},
        {QString::fromUtf8("ğ"), false},
        {QString(CCrypt::kMaxLength, 'a'), true},
        {QString(CCrypt::kMaxLength + 1, 'a'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypt.canCrypt(c.text), c.scramblable) << c.text.left(20).toStdString();
    }
    EXPECT_TRUE(box->shown().empty());
}
