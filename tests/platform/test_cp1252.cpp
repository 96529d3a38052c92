/*
 * Checks two single-byte code pages, Cp1252 and Cp1254, with the same tests. Both sit in one table
 * of callables, so a test loops over the table and names the code page in its trace. Whole texts
 * go through decode and encode, single characters through byteOf and charOf, and the tests require
 * the two routes to agree. A character without a byte gives -1 from byteOf and an empty optional
 * from encode.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Codec {
    const char* name;
    std::function<QString(const QByteArray&)> decode;
    std::function<std::optional<QByteArray>(const QString&)> encode;
    std::function<int(QChar)> byteOf;
    std::function<QChar(unsigned char)> charOf;
};

// The order matters: tests that pair expectations by index take entry 0 as 1252 and entry 1 as
// 1254.
const Codec kCodecs[] = {
    {"1252", Cp1252::decode, Cp1252::encode, Cp1252::byteOf, Cp1252::charOf},
    {"1254", Cp1254::decode, Cp1254::encode, Cp1254::byteOf, Cp1254::charOf},
};

TEST(Cp1252Test, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        all.append(char(b));
    }
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        const QString text = codec.decode(all);
        // Stops the test on a wrong length, since the loop below indexes text up to 255.
        ASSERT_EQ(text.size(), 256);
        EXPECT_EQ(codec.encode(text), all);
        for (int b = 0; b < 256; ++b) {
            EXPECT_EQ(text[b], codec.charOf(static_cast<unsigned char>(b))) << b;
            EXPECT_EQ(codec.byteOf(text[b]), b) << b;
        }
    }
}

TEST(Cp1252Test, CharactersAndTheirBytes) {
    // -1: the code page has no byte for the character.
    struct Case {
        char16_t character;
        int in1252;
        int in1254;
    };
    // The pages differ in few places: byte 0x8E is U+017D in 1252 but U+008E in 1254, so each
    // character has a byte in one page and -1 in the other.
    const Case cases[] = {
        {u'A', 0x41, 0x41},      {u'\0', 0x00, 0x00},     {u'\u20AC', 0x80, 0x80}, {u'\u201A', 0x82, 0x82},
        {u'\u0192', 0x83, 0x83}, {u'\u2026', 0x85, 0x85}, {u'\u02C6', 0x88, 0x88}, {u'\u0160', 0x8A, 0x8A},
        {u'\u0152', 0x8C, 0x8C}, {u'\u017D', 0x8E, -1},   {u'\u2018', 0x91, 0x91}, {u'\u201D', 0x94, 0x94},
        {u'\u2014', 0x97, 0x97}, {u'\u2122', 0x99, 0x99}, {u'\u0161', 0x9A, 0x9A}, {u'\u017E', 0x9E, -1},
        {u'\u0178', 0x9F, 0x9F}, {u'\u0081', 0x81, 0x81}, {u'\u008D', 0x8D, 0x8D}, {u'\u008E', -1, 0x8E},
        {u'\u009E', -1, 0x9E},   {u'\u00A0', 0xA0, 0xA0}, {u'\u00E8', 0xE8, 0xE8}, {u'\u00FF', 0xFF, 0xFF},
        {u'\u011E', -1, 0xD0},   {u'\u0130', -1, 0xDD},   {u'\u015E', -1, 0xDE},   {u'\u011F', -1, 0xF0},
        {u'\u0131', -1, 0xFD},   {u'\u015F', -1, 0xFE},   {u'\u00D0', 0xD0, -1},   {u'\u00DD', 0xDD, -1},
        {u'\u00DE', 0xDE, -1},   {u'\u00F0', 0xF0, -1},   {u'\u00FD', 0xFD, -1},   {u'\u00FE', 0xFE, -1},
        {u'\u0100', -1, -1},     {u'\u4E2D', -1, -1},
    };
    for (const Case& c : cases) {
        const QChar ch(c.character);
        const int expected[] = {c.in1252, c.in1254};
        for (int i = 0; i < 2; ++i) {
            const Codec& codec = kCodecs[i];
            SCOPED_TRACE(std::string(codec.name) + " U+" + QString::number(c.character, 16).toStdString());
            EXPECT_EQ(codec.byteOf(ch), expected[i]);
            const std::optional<QByteArray> encoded = codec.encode(QString(ch));
            if (expected[i] < 0) {
                EXPECT_EQ(encoded, std::nullopt);
            } else {
                EXPECT_EQ(encoded, QByteArray(1, char(expected[i])));
                EXPECT_EQ(codec.charOf(static_cast<unsigned char>(expected[i])), ch);
            }
        }
    }
}

TEST(Cp1252Test, TextThatCannotBeEncoded) {
    // The last text mixes U+011F, found only in 1254, with U+00F0, found only in 1252, so each
    // page fails on a different character.
    const QString texts[] = {
        QStringLiteral("caff\u00E8 \U0001F600"),
        QString(QChar(0xD83D)),
        QStringLiteral("\u011F") + QStringLiteral("\u00F0"),
    };
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        for (const QString& text : texts) {
            EXPECT_EQ(codec.encode(text), std::nullopt);
        }
    }
}

TEST(Cp1252Test, TextsRoundTrip) {
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
    };
    // A hex escape takes every hex digit after it, so each one here is followed by a space, a
    // non-hex letter or the end of the literal.
    const Case cases[] = {
        {"1252", QStringLiteral("Caff\u00E8 \u20AC 5 \u2013 \u00F0"),
         QByteArray("Caff\xE8 \x80 5 \x96 \xF0")},
        {"1254", QStringLiteral("G\u00F6z \u011Fl\u0131 \u20AC \u015F"),
         QByteArray("G\xF6z \xF0l\xFD \x80 \xFE")},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(kCodecs[i].encode(cases[i].text), cases[i].bytes);
        EXPECT_EQ(kCodecs[i].decode(cases[i].bytes), cases[i].text);
    }
    EXPECT_TRUE(Cp1252::decode(QByteArray()).isEmpty());
    // Empty text must succeed with no bytes; an empty optional would compare unequal.
    EXPECT_EQ(Cp1252::encode(QString()), QByteArray());
}

}  // namespace
