#include <gtest/gtest.h>

#include <memory>

#include "chart/cletter.h"
#include "chart/cscrollitem.h"
#include "chart/ctestscaleitem.h"

TEST(ChartRows, NewObjectsHoldNothing) {
    const CTestScaleItem row;
    EXPECT_EQ(row.Letters()->count(), 0);
    for (double v : {row.LeftScaleValue(), row.RightScaleValue(), row.Visus(), row.CharSizeMm(),
                     row.LetterSizeHeightPixel(), row.LetterSizeWidthPixel(), row.BoxSizeWidthTwips(),
                     row.BoxSizeHeightTwips()}) {
        EXPECT_EQ(v, 0);
    }
    EXPECT_TRUE(row.LeftScaleLabelValue().isEmpty());
    EXPECT_TRUE(row.RightScaleLabelValue().isEmpty());

    // A letter whose page was not drawn yet has no cursor place.
    const CLetter letter;
    EXPECT_TRUE(letter.Letter().isEmpty());
    EXPECT_EQ(letter.CursorTop(), 0);
    EXPECT_EQ(letter.CursorLeft(), 0);
    EXPECT_EQ(letter.CursorWidth(), 0);

    const CScrollItem page;
    EXPECT_EQ(page.StartIndex(), 0);
    EXPECT_EQ(page.EndIndex(), 0);
}

// Letters taken from a row are the row's own: adding one or writing its cursor place reaches the row,
// and the taker keeps them after the row has gone.
TEST(ChartRows, LettersAreSharedWithTheRow) {
    std::shared_ptr<Collection<CLetter>> taken;
    {
        CTestScaleItem row;
        taken = row.Letters();
        auto letter = std::make_shared<CLetter>();
        letter->setLetter("K");
        taken->add(letter);
        EXPECT_EQ(row.Letters()->count(), 1);
        row.Letters()->item(1)->setCursorWidth(120);
        EXPECT_EQ(letter->CursorWidth(), 120);
    }
    ASSERT_EQ(taken->count(), 1);
    EXPECT_EQ(taken->item(1)->Letter(), "K");
}
