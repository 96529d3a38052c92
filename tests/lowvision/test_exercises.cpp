/*
 * Pins down the exercise list with its records, and the choice of word list files by language
 * code. A record leaves add() with its defaults set and stays shared between the list and the
 * caller, so a write through one is seen through the other. The last test works on the globals
 * gLangCode and WordListFiles, and its cases build on one another, so their order is part of the
 * test.
 */
#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "core/generale.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cesercizi.h"
#include "lowvision/cesercizio.h"
#include "platform/vberror.h"
#include "support/vberrorof.h"

TEST(Exercises, NewRecordHoldsTheDefaults) {
    CEsercizi list;
    const std::shared_ptr<CEsercizio> e = list.add();
    EXPECT_TRUE(e->FileName().isEmpty());
    EXPECT_TRUE(e->Description().isEmpty());
    EXPECT_EQ(e->BackColor(), 0);
    EXPECT_EQ(e->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(e->FontSize(), 3);
    EXPECT_EQ(e->FontColor(), 16777215);
    EXPECT_EQ(e->Rip(), 30);
    EXPECT_EQ(e->NumDays(), 5);
    EXPECT_EQ(e->Acc(), 50);
    EXPECT_EQ(e->Spegn(), 50);
    EXPECT_EQ(e->Durata(), 30);
}

TEST(Exercises, PositionsCountFromOneInTheOrderAdded) {
    CEsercizi list;
    EXPECT_EQ(list.count(), 0);
    for (int32_t i = 1; i <= 3; ++i) {
        list.add()->setRip(i);
    }
    EXPECT_EQ(list.count(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(list.item(i)->Rip(), i);
    }
    // The list's own record, not a copy.
    list.item(2)->setDescription(QStringLiteral("seconda"));
    EXPECT_EQ(list.item(2)->Description(), QStringLiteral("seconda"));
    // The position before the first, the one after the last, and a negative one; with three
    // records only 1 to 3 are valid.
    for (int32_t outside : {0, 4, -1}) {
        EXPECT_EQ(vbErrorOf([&] { list.item(outside); }), VbError::SubscriptOutOfRange) << outside;
    }
}

TEST(Exercises, ClearEmptiesTheListAndRecordsHeldLiveOn) {
    CEsercizi list;
    list.Clear();
    EXPECT_EQ(list.count(), 0);
    list.add();
    // Shared ownership is what keeps this second record readable after Clear() has dropped the
    // list's own reference.
    const std::shared_ptr<CEsercizio> held = list.add();
    held->setRip(7);
    list.Clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(vbErrorOf([&] { list.item(1); }), VbError::SubscriptOutOfRange);
    EXPECT_EQ(held->Rip(), 7);
    list.add()->setRip(9);
    EXPECT_EQ(list.count(), 1);
    // Numbering starts again at 1 after a Clear(), although two records were added before it.
    EXPECT_EQ(list.item(1)->Rip(), 9);
}

// The six names of the code matched exactly; any other code, lower case included, changes no slot.
TEST(Exercises, WordListFilesByLanguageCode) {
    // Holds only while nothing run earlier in the same process has left a list in this global.
    EXPECT_EQ(WizardEsercizi, nullptr);
    const QString previous = gLangCode;
    // The names expected for an unknown code are those left by the last known one. "de" comes
    // first and finds empty slots, "tr" after "IT" still shows the Italian files, and "DE" after
    // "TR" the Turkish ones.
    const struct {
        const char* code;
        bool known;
        const char* names[6];
    } cases[] = {
        {"de", false, {"", "", "", "", "", ""}},
        {"IT",
         true,
         {"IT_parole4l.txt", "IT_parole4ln2.txt", "IT_parole4ln3.txt", "IT_parole6l.txt", "IT_parole6ln2.txt",
          "IT_parole6ln3.txt"}},
        {"tr",
         false,
         {"IT_parole4l.txt", "IT_parole4ln2.txt", "IT_parole4ln3.txt", "IT_parole6l.txt", "IT_parole6ln2.txt",
          "IT_parole6ln3.txt"}},
        {"EN",
         true,
         {"EN_4_letters1.txt", "EN_4_letters2.txt", "EN_4_letters3.txt", "EN_6_letters1.txt",
          "EN_6_letters2.txt", "EN_6_letters3.txt"}},
        {"TR",
         true,
         {"TR_3_letters.txt", "TR_4_letters.txt", "TR_5_letters.txt", "TR_6_letters1.txt",
          "TR_6_letters2.txt", "TR_6_letters3.txt"}},
        {"DE",
         false,
         {"TR_3_letters.txt", "TR_4_letters.txt", "TR_5_letters.txt", "TR_6_letters1.txt",
          "TR_6_letters2.txt", "TR_6_letters3.txt"}},
        {"en",
         false,
         {"TR_3_letters.txt", "TR_4_letters.txt", "TR_5_letters.txt", "TR_6_letters1.txt",
          "TR_6_letters2.txt", "TR_6_letters3.txt"}},
        {"",
         false,
         {"TR_3_letters.txt", "TR_4_letters.txt", "TR_5_letters.txt", "TR_6_letters1.txt",
          "TR_6_letters2.txt", "TR_6_letters3.txt"}},
    };
    // A marker in slot 0: the names go into slots 1 to 6, and this one has to come through each
    // case unchanged.
    WordListFiles[0] = QStringLiteral("zero");
    for (const auto& k : cases) {
        gLangCode = QString::fromLatin1(k.code);
        EXPECT_EQ(SetWordListFiles(), k.known) << k.code;
        for (size_t i = 1; i <= 6; ++i) {
            EXPECT_EQ(WordListFiles[i], QString::fromLatin1(k.names[i - 1])) << k.code << " slot " << i;
        }
        EXPECT_EQ(WordListFiles[0], QStringLiteral("zero"));
        for (size_t i = 7; i <= 12; ++i) {
            EXPECT_TRUE(WordListFiles[i].isEmpty()) << k.code << " slot " << i;
        }
    }
    gLangCode = previous;
}
