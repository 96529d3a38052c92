#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVariant>
#include <optional>
#include <string>

#include "core/gui.h"
#include "core/records.h"
#include "platform/lookupcombo.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"

// What a record window stores for a typed number: one "." or "," is the decimal mark under every locale.
TEST(RecordNumbers, OneRuleUnderEveryLocale) {
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"1,5", 1.5}, {"1.5", 1.5},     {" -0,25 ", -0.25}, {"+3", 3},       {"42", 42},        {",5", 0.5},
        {"7.", 7},    {"1,234", 1.234}, {"1.234,5", {}},    {"1,234.5", {}}, {"1.234.567", {}}, {"1 234", {}},
        {"1e3", {}},  {"1E+3", {}},     {"&H10", {}},       {"--1", {}},     {"1-", {}},        {".", {}},
        {"", {}},     {"   ", {}},      {"12 cm", {}},      {"+", {}},
    };
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        const ScopedLocale scoped(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " \"" + c.text + "\"");
            EXPECT_EQ(rec::isNumber(c.text), c.number.has_value());
            const QVariant stored = rec::numberOrNull(c.text);
            ASSERT_EQ(stored.isNull(), !c.number.has_value());
            if (c.number) {
                EXPECT_DOUBLE_EQ(stored.toDouble(), *c.number);
            }
        }
    }
}

TEST(RecordNumbers, WholeNumbersAndLookupIds) {
    const ScopedLocale scoped(commaLocale());
    const struct {
        QVariant given;
        QVariant whole;
        QVariant lookup;
    } cases[] = {
        {"7", 7, 7},          {" 12 ", 12, 12},    {"2,5", 2, {}},  {"3.5", 4, {}},
        {"-1", -1, {}},       {"1.234,5", {}, {}}, {"abc", {}, {}}, {"", {}, {}},
        {QVariant(), {}, {}}, {9, {}, 9},          {-1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toString().toStdString());
        if (c.given.typeId() == QMetaType::QString) {
            const QVariant whole = rec::integerOrNull(c.given.toString());
            ASSERT_EQ(whole.isNull(), c.whole.isNull());
            if (!c.whole.isNull()) {
                EXPECT_EQ(whole.toLongLong(), c.whole.toLongLong());
            }
        }
        const QVariant lookup = rec::lookupOrNull(c.given);
        ASSERT_EQ(lookup.isNull(), c.lookup.isNull());
        if (!c.lookup.isNull()) {
            EXPECT_EQ(lookup.toLongLong(), c.lookup.toLongLong());
        }
    }
}

// A box is named as a person reads its caption and its frame: without the access-key mark and the colon
// that ends a caption, which a message puts in a sentence of its own ("Invalid value: Pressure (ODX)").
// A frame inside another one is named after both, the outer first, so that the far and the near sphere of
// one eye read apart; a frame without a title adds nothing.
TEST(RecordNumbers, ABoxIsNamedByItsCaptionAndFrameAsTheyRead) {
    const struct {
        const char* label;
        const char* frame;
        const char* outer;
        const char* name;
    } cases[] = {
        {"Pressione", "ODX", "", "Pressione (ODX)"},
        {"&Pressione:", "ODX", "", "Pressione (ODX)"},
        {"Pressione :", "", "", "Pressione"},
        {"Max::", "&Occhio sinistro:", "", "Max (Occhio sinistro)"},
        {"Tom && Jerry:", "", "", "Tom & Jerry"},
        {":", "ODX", "", "ODX"},
        {"", "", "", "txtBox"},
        {"Sfera", "ODX", "Occhiali per lontano", "Sfera (Occhiali per lontano, ODX)"},
        {"Sfera:", "", "&Occhiali per vicino:", "Sfera (Occhiali per vicino)"},
        {"", "OSX", "Occhiali per vicino", "Occhiali per vicino, OSX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget window;
        auto* outer = new QGroupBox(QString::fromUtf8(c.outer), &window);
        auto* frame = new QGroupBox(QString::fromUtf8(c.frame), outer);
        auto* box = new QLineEdit(frame);
        box->setObjectName("txtBox");
        auto* label = new QLabel(QString::fromUtf8(c.label), frame);
        label->setBuddy(box);
        EXPECT_EQ(rec::captionOf(box).toStdString(), c.name);
        // A label named after the box instead of being its buddy reads the same.
        label->setBuddy(nullptr);
        label->setObjectName("lblBox");
        EXPECT_EQ(rec::captionOf(box).toStdString(), c.name);
    }
}

namespace {

class LookupLists : public DatabaseTest {};

}  // namespace

// A stored id that the table no longer has: no row is current, the text stays, and the id is the list's
// value, so that saving the record writes it back.
TEST_F(LookupLists, AStoredIdWithoutARowIsKept) {
    const struct {
        int stored;
        const char* currentId;
        const char* text;
        const char* value;
    } cases[] = {
        {99, "", "", "99"},
        {2, "2", "Avente diritto", "2"},
        {-1, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        LookupCombo list;
        LoadLookupList(&list, 1, c.stored, true);
        EXPECT_EQ(list.currentColumnText(0), c.currentId);
        EXPECT_EQ(list.text(), c.text);
        EXPECT_EQ(list.value(), c.value);
        EXPECT_EQ(rec::lookupOrNull(list.value()).isNull(), c.stored == -1);
    }
}
