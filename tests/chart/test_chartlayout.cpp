/*
 * Checks how a CPoster lays out its charts on a fake drawing surface of fixed size, so that
 * expected positions can be written as plain twip numbers. The fixture sets one common geometry; a
 * test then changes the settings it cares about, calls PrepareTest() and reads back rows, letters,
 * pages and the scroll range. Settings take effect at the next PrepareTest(), and the poster keeps
 * them between cases, so loops set again whatever an earlier case changed. Helper methods flatten
 * the results into short strings, which lets one comparison cover a whole chart.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <utility>

#include "chart/cposter.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/random.h"
#include "platform/vberror.h"
#include "support/chartcalibration.h"
#include "support/fakepostersurface.h"
#include "support/fakesources.h"
#include "support/posterpages.h"

namespace {

// A 1920 x 1080 picture of 28800 x 16200 twips on the calibrated monitor of about 54.2 twips a
// millimetre, scale columns of 1500 and margins of 600: free width 25800, free height 15000.
class ChartLayout : public ::testing::Test {
protected:
    // The order matters at the start: gAppOptions is dereferenced straight after
    // useChartCalibration(), so the options store has to exist by then.
    void SetUp() override {
        useChartCalibration();
        // This distance scales the LogMAR boxes. Row 1 is 11930 twips wide at 6 m, about 1988.3 a
        // metre, and the duochrome chart shows the same rate at its own distance, with 5965 at 3
        // m.
        gAppOptions->setTestDistanceMeter(6);
        poster.setPosterSize(surface);
        poster.setPosterLeftMargin(1500);
        poster.setPosterRightMargin(1500);
        poster.setPosterTopMargin(600);
        poster.setPosterBottomMargin(600);
        poster.setOptoType(2);
        // The ETDRS chart accepts scale type 3 but refuses 0 and 4, so its tests depend on this
        // value.
        poster.setLeftScaleType(3);
        poster.setRightScaleType(3);
        poster.setContrastTestDistance(1);
        // At 1 m this visus gives contrast boxes 1979 wide and 1940 high. Six letters with blanks
        // take 11 boxes, 21769 twips, which fits the free width of 25800.
        poster.setContrastTestVisus(0.04);
        // White paper and black letters make the expected greys easy to work out: a contrast of
        // 25.12 % gives 255 x (1 - 0.2512) = 190.9, which is bf in each channel.
        poster.setPosterBackColor(0xFFFFFF);
        poster.setLetterForeColor(0);
    }
    // The options store is global and outlives the fixture object, so it is dropped here to keep
    // one test's distance from reaching the next.
    void TearDown() override { gAppOptions.reset(); }

    // Each row as the left positions of its letters, rows separated by "|".
    QString lefts() const {
        // A row without letters adds an empty string, so 17 empty rows come out as 16 bars. A
        // chart with no rows gives an empty string.
        QStringList rows;
        for (const auto& row : poster.rows()) {
            QStringList xs;
            for (const auto& letter : *row->Letters()) {
                // Centring often yields half twips, which are rounded here: five boxes of 4749
                // centred on 14400 start at 2527.5 and are listed as 2528.
                xs << QString::number(letter->Left(), 'f', 0);
            }
            rows << xs.join(u' ');
        }
        return rows.join(u'|');
    }
    // Each page as first-last@top.
    QString pages() const { return pagesText(poster); }
    // Each letter as contrast:colour, rows separated by "|".
    QString contrasts() const {
        QStringList rows;
        for (const auto& row : poster.rows()) {
            QStringList cs;
            for (const auto& letter : *row->Letters()) {
                // The contrast prints without trailing zeros and the colour in hex without
                // padding, so full black is "100:0" and ten percent is "10:e5e5e5".
                cs << QStringLiteral("%1:%2").arg(letter->ContrastPercent()).arg(letter->ForeColor(), 0, 16);
            }
            rows << cs.join(u' ');
        }
        return rows.join(u'|');
    }

    // Row i's box, from the last preparation.
    double boxWidth(int32_t i) const { return poster.rows().item(i)->BoxSizeWidthTwips(); }
    double boxHeight(int32_t i) const { return poster.rows().item(i)->BoxSizeHeightTwips(); }
    // Page p as first-last.
    QString page(int32_t p) const {
        // The item is dereferenced unchecked, so a caller makes sure that page p exists first.
        const auto& item = *poster.pages().item(p);
        return QStringLiteral("%1-%2").arg(item.StartIndex()).arg(item.EndIndex());
    }

    // Declared before the poster that is given it in SetUp, so it is built first and destroyed
    // last.
    FakePosterSurface surface{28800, 16200};
    CPoster poster;
};

// The difficulty group of an ETDRS letter, -1 for any other glyph.
int groupOf(const QString& letter) {
    for (const auto& [group, letters] : {std::pair{0, "OV"}, std::pair{1, "NRZDC"}, std::pair{2, "HKS"}}) {
        // The length test is needed because contains() is true for an empty string and matches
        // substrings: without it "" would land in group 0 and "NR" in group 1.
        if (letter.size() == 1 && QString::fromLatin1(letters).contains(letter)) {
            return group;
        }
    }
    // A negative value pulls a row's sum down, so a foreign glyph doesn't pass as group 0.
    return -1;
}

// Letters per row and the left edge of every letter, every page with its rows and top, the scroll range,
// and on the contrast charts each letter's contrast and colour (white background, black letters).
TEST_F(ChartLayout, PreparedCharts) {
    // One table serves the chart types: 1 is LogMAR, 2 ETDRS, 3 the flag chart, 4 duochrome, 5 and
    // 6 contrast and 7 the binocular symbols. The expected numbers rest on the geometry from
    // SetUp, so a change to a margin or to the surface shifts them.
    const struct {
        int32_t testType;
        // An upper limit that big letters may not reach. LogMAR row 3 has boxes of 7527, so three
        // letters would need 5 x 7527 = 37635 twips and the row gets two. With 0 the rows stay but
        // are empty, and the pages don't change.
        int32_t maxLetters;
        // For types 1 to 6, 0 puts as many rows on a page as fit and 1 gives each row its own
        // page. For type 7 it is the number of rows of the chart itself.
        int32_t numRows;
        // Duochrome and ETDRS viewing distance.
        double distance;
        // The scroll range runs over the pages, so this equals the number of entries in the pages
        // string.
        int32_t scrollMax;
        // Rows are centred on 14400, the middle of the free width, with a blank of one box between
        // letters. LogMAR row 17 has boxes of 300, so three letters span 1500 and start at 13650.
        // The flag chart instead spreads its letters evenly from 2555 to a right edge of 26245.
        const char* lefts;
        // LogMAR and duochrome pages are built upwards from the last row, flag, ETDRS and contrast
        // pages downwards from the first. The block is centred on 8100: LogMAR rows 9 to 17 are
        // 13904 high with their gaps, so the top is 8100 - 6952 = 1148.
        const char* pages;
        // Type 5 lowers the contrast after each group of three letters, type 6 after each letter.
        // The walk carries on across rows, so the row length changes where a value stands but not
        // the sequence.
        const char* contrasts;
    } cases[] = {
        {1, 3, 0, 0, 17,
         "8435|"
         "9662|"
         "3110 18164|"
         "5432 17390|"
         "2528 12026 21524|"
         "4968 12514 20060|"
         "6908 12902 18896|"
         "8450 13210 17970|"
         "9672 13454 17236|"
         "10645 13649 16653|"
         "11418 13804 16190|"
         "12030 13926 15822|"
         "12518 14024 15530|"
         "12905 14101 15297|"
         "13212 14162 15112|"
         "13458 14212 14966|"
         "13650 14250 14850",
         "9-17@1148 9-16@1442 9-15@1812 9-14@2278 8-13@770.5 8-12@1508.5 8-11@2437.5 7-10@972 7-9@2444 "
         "6-8@980 6-7@3313 5-6@2074 5-5@5772 4-4@5169.5 3-3@4410.5 2-2@3455 1-1@2252.5",
         ""},
        {1, 3, 1, 0, 17,
         "8435|"
         "9662|"
         "3110 18164|"
         "5432 17390|"
         "2528 12026 21524|"
         "4968 12514 20060|"
         "6908 12902 18896|"
         "8450 13210 17970|"
         "9672 13454 17236|"
         "10645 13649 16653|"
         "11418 13804 16190|"
         "12030 13926 15822|"
         "12518 14024 15530|"
         "12905 14101 15297|"
         "13212 14162 15112|"
         "13458 14212 14966|"
         "13650 14250 14850",
         "17-17@7953 16-16@7915 15-15@7867 14-14@7807 13-13@7731 12-12@7635.5 11-11@7515 10-10@7364 9-9@7173 "
         "8-8@6933.5 7-7@6631 6-6@6251 5-5@5772 4-4@5169.5 3-3@4410.5 2-2@3455 1-1@2252.5",
         ""},
        {1, 0, 0, 0, 17, "||||||||||||||||",
         "9-17@1148 9-16@1442 9-15@1812 9-14@2278 8-13@770.5 8-12@1508.5 8-11@2437.5 7-10@972 7-9@2444 "
         "6-8@980 6-7@3313 5-6@2074 5-5@5772 4-4@5169.5 3-3@4410.5 2-2@3455 1-1@2252.5",
         ""},
        {4, 4, 0, 3, 17,
         "5452 17382|"
         "7293 16769|"
         "8754 16282|"
         "3935 9915 15895 21875|"
         "6088 10838 15588 20338|"
         "7799 11571 15343 19115|"
         "9157 12153 15149 18145|"
         "10235 12615 14995 17375|"
         "11092 12982 14872 16762|"
         "11772 13274 14776 16278|"
         "12314 13506 14698 15890|"
         "12741 13689 14637 15585|"
         "13084 13836 14588 15340|"
         "13354 13952 14550 15148|"
         "13570 14044 14518 14992|"
         "13738 14116 14494 14872|"
         "13875 14175 14475 14775",
         "6-17@600.5 6-16@747.5 6-15@932.5 6-14@1165.5 6-13@1458.5 6-12@1827.5 6-11@2291.5 5-10@788 5-9@1524 "
         "5-8@2451 4-7@988.5 4-6@2457.5 3-5@996 3-4@3324 2-3@2087.5 2-2@5777.5 1-1@5176",
         ""},
        {4, 1, 0, 3, 17,
         "11418|"
         "12031|"
         "12518|"
         "12905|"
         "13212|"
         "13457|"
         "13651|"
         "13805|"
         "13928|"
         "14024|"
         "14102|"
         "14163|"
         "14212|"
         "14250|"
         "14282|"
         "14306|"
         "14325",
         "6-17@600.5 6-16@747.5 6-15@932.5 6-14@1165.5 6-13@1458.5 6-12@1827.5 6-11@2291.5 5-10@788 5-9@1524 "
         "5-8@2451 4-7@988.5 4-6@2457.5 3-5@996 3-4@3324 2-3@2087.5 2-2@5777.5 1-1@5176",
         ""},
        {4, 4, 1, 3, 17,
         "5452 17382|"
         "7293 16769|"
         "8754 16282|"
         "3935 9915 15895 21875|"
         "6088 10838 15588 20338|"
         "7799 11571 15343 19115|"
         "9157 12153 15149 18145|"
         "10235 12615 14995 17375|"
         "11092 12982 14872 16762|"
         "11772 13274 14776 16278|"
         "12314 13506 14698 15890|"
         "12741 13689 14637 15585|"
         "13084 13836 14588 15340|"
         "13354 13952 14550 15148|"
         "13570 14044 14518 14992|"
         "13738 14116 14494 14872|"
         "13875 14175 14475 14775",
         "17-17@8026.5 16-16@8007.5 15-15@7983.5 14-14@7953.5 13-13@7915.5 12-12@7868 11-11@7807.5 "
         "10-10@7732 9-9@7636.5 8-8@7516.5 7-7@7365.5 6-6@7175.5 5-5@6936 4-4@6634.5 3-3@6255 2-2@5777.5 "
         "1-1@5176",
         ""},
        {3, 40, 0, 0, 17,
         "8435|"
         "2555 16769|"
         "2555 18718|"
         "2555 20266|"
         "2555 12026 21496|"
         "2555 12514 22472|"
         "2555 9453 16351 23249|"
         "2555 7882 13210 18538 23866|"
         "2555 6188 9821 13454 17087 20720 24353|"
         "2555 5328 8102 10876 13650 16424 19198 21972 24746|"
         "2555 4805 7055 9305 11555 13805 16055 18305 20555 22805 25055|"
         "2555 4622 6689 8756 10823 12890 14957 17024 19091 21158 23225 25292|"
         "2555 4466 6377 8288 10199 12110 14021 15932 17843 19754 21665 23576 25487|"
         "2555 4331 6107 7883 9659 11435 13211 14987 16763 18539 20315 22091 23867 25643|"
         "2555 4213 5871 7529 9187 10845 12503 14161 15819 17477 19135 20793 22451 24109 25767|"
         "2555 4109 5663 7217 8771 10325 11879 13433 14987 16541 18095 19649 21203 22757 24311 25865|"
         "2555 4017 5479 6941 8403 9865 11327 12789 14251 15713 17175 18637 20099 21561 23023 24485 25947",
         "1-1@2252.5 2-2@3455 3-3@4410.5 4-4@5169.5 5-6@2074 6-8@980 7-10@972 8-13@770.5 9-17@1148 "
         "10-17@2811 11-17@4132 12-17@5181.5 13-17@6015 14-17@6677 15-17@7203 16-17@7621 17-17@7953",
         ""},
        {3, 40, 1, 0, 17,
         "8435|"
         "2555 16769|"
         "2555 18718|"
         "2555 20266|"
         "2555 12026 21496|"
         "2555 12514 22472|"
         "2555 9453 16351 23249|"
         "2555 7882 13210 18538 23866|"
         "2555 6188 9821 13454 17087 20720 24353|"
         "2555 5328 8102 10876 13650 16424 19198 21972 24746|"
         "2555 4805 7055 9305 11555 13805 16055 18305 20555 22805 25055|"
         "2555 4622 6689 8756 10823 12890 14957 17024 19091 21158 23225 25292|"
         "2555 4466 6377 8288 10199 12110 14021 15932 17843 19754 21665 23576 25487|"
         "2555 4331 6107 7883 9659 11435 13211 14987 16763 18539 20315 22091 23867 25643|"
         "2555 4213 5871 7529 9187 10845 12503 14161 15819 17477 19135 20793 22451 24109 25767|"
         "2555 4109 5663 7217 8771 10325 11879 13433 14987 16541 18095 19649 21203 22757 24311 25865|"
         "2555 4017 5479 6941 8403 9865 11327 12789 14251 15713 17175 18637 20099 21561 23023 24485 25947",
         "1-1@2252.5 2-2@3455 3-3@4410.5 4-4@5169.5 5-5@5772 6-6@6251 7-7@6631 8-8@6933.5 9-9@7173 "
         "10-10@7364 11-11@7515 12-12@7635.5 13-13@7731 14-14@7807 15-15@7867 16-16@7915 17-17@7953",
         ""},
        {2, 5, 0, 2, 14,
         "5432 9418 13404 17390 21376|"
         "7276 10442 13608 16774 19940|"
         "8739 11255 13771 16287 18803|"
         "9904 11902 13900 15898 17896|"
         "10832 12418 14004 15590 17176|"
         "11565 12825 14085 15345 16605|"
         "12146 13148 14150 15152 16154|"
         "12609 13405 14201 14997 15793|"
         "12978 13610 14242 14874 15506|"
         "13270 13772 14274 14776 15278|"
         "13504 13902 14300 14698 15096|"
         "13689 14005 14321 14637 14953|"
         "13833 14085 14337 14589 14841|"
         "13950 14150 14350 14550 14750",
         "1-9@772 2-14@1708 3-14@3100.5 4-14@4206.5 5-14@5085 6-14@5783 7-14@6337.5 8-14@6778 9-14@7128 "
         "10-14@7406 11-14@7626.5 12-14@7801.5 13-14@7940.5 14-14@8051",
         ""},
        {2, 1, 0, 2, 14,
         "13404|13608|13771|13900|14004|14085|14150|14201|14242|14274|14300|14321|14337|14350",
         "1-9@772 2-14@1708 3-14@3100.5 4-14@4206.5 5-14@5085 6-14@5783 7-14@6337.5 8-14@6778 9-14@7128 "
         "10-14@7406 11-14@7626.5 12-14@7801.5 13-14@7940.5 14-14@8051",
         ""},
        {2, 5, 0, 1.5, 1,
         "7672 10662 13652 16642 19632|"
         "9058 11432 13806 16180 18554|"
         "10156 12042 13928 15814 17700|"
         "11030 12528 14026 15524 17022|"
         "11722 12912 14102 15292 16482|"
         "12272 13218 14164 15110 16056|"
         "12712 13462 14212 14962 15712|"
         "13059 13655 14251 14847 15443|"
         "13334 13808 14282 14756 15230|"
         "13554 13930 14306 14682 15058|"
         "13730 14028 14326 14624 14922|"
         "13864 14102 14340 14578 14816|"
         "13977 14165 14353 14541 14729|"
         "14062 14212 14362 14512 14662",
         "1-14@1994.5", ""},
        {5, 6, 0, 0, 8,
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306",
         "1-4@1310 2-5@1310 3-6@1310 4-7@1310 5-8@1310 6-8@3250 7-8@5190 8-8@7130",
         "100:0 100:0 100:0 70.79:4a4a4a 70.79:4a4a4a 70.79:4a4a4a|"
         "50.12:7f7f7f 50.12:7f7f7f 50.12:7f7f7f 35.48:a5a5a5 35.48:a5a5a5 35.48:a5a5a5|"
         "25.12:bfbfbf 25.12:bfbfbf 25.12:bfbfbf 17.78:d2d2d2 17.78:d2d2d2 17.78:d2d2d2|"
         "12.59:dfdfdf 12.59:dfdfdf 12.59:dfdfdf 8.91:e8e8e8 8.91:e8e8e8 8.91:e8e8e8|"
         "6.31:efefef 6.31:efefef 6.31:efefef 4.47:f4f4f4 4.47:f4f4f4 4.47:f4f4f4|"
         "3.16:f7f7f7 3.16:f7f7f7 3.16:f7f7f7 2.24:f9f9f9 2.24:f9f9f9 2.24:f9f9f9|"
         "1.58:fbfbfb 1.58:fbfbfb 1.58:fbfbfb 1.12:fcfcfc 1.12:fcfcfc 1.12:fcfcfc|"
         "0.79:fdfdfd 0.79:fdfdfd 0.79:fdfdfd 0.56:fefefe 0.56:fefefe 0.56:fefefe"},
        {5, 3, 0, 0, 15,
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368",
         "1-4@1310 2-5@1310 3-6@1310 4-7@1310 5-8@1310 6-9@1310 7-10@1310 8-11@1310 9-12@1310 10-13@1310 "
         "11-14@1310 12-15@1310 13-15@3250 14-15@5190 15-15@7130",
         "100:0 100:0 100:0|"
         "70.79:4a4a4a 70.79:4a4a4a 70.79:4a4a4a|"
         "50.12:7f7f7f 50.12:7f7f7f 50.12:7f7f7f|"
         "35.48:a5a5a5 35.48:a5a5a5 35.48:a5a5a5|"
         "25.12:bfbfbf 25.12:bfbfbf 25.12:bfbfbf|"
         "17.78:d2d2d2 17.78:d2d2d2 17.78:d2d2d2|"
         "12.59:dfdfdf 12.59:dfdfdf 12.59:dfdfdf|"
         "8.91:e8e8e8 8.91:e8e8e8 8.91:e8e8e8|"
         "6.31:efefef 6.31:efefef 6.31:efefef|"
         "4.47:f4f4f4 4.47:f4f4f4 4.47:f4f4f4|"
         "3.16:f7f7f7 3.16:f7f7f7 3.16:f7f7f7|"
         "2.24:f9f9f9 2.24:f9f9f9 2.24:f9f9f9|"
         "1.58:fbfbfb 1.58:fbfbfb 1.58:fbfbfb|"
         "1.12:fcfcfc 1.12:fcfcfc 1.12:fcfcfc|"
         "0.79:fdfdfd 0.79:fdfdfd 0.79:fdfdfd"},
        {5, 6, 1, 0, 8,
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306",
         "1-1@7130 2-2@7130 3-3@7130 4-4@7130 5-5@7130 6-6@7130 7-7@7130 8-8@7130",
         "100:0 100:0 100:0 70.79:4a4a4a 70.79:4a4a4a 70.79:4a4a4a|"
         "50.12:7f7f7f 50.12:7f7f7f 50.12:7f7f7f 35.48:a5a5a5 35.48:a5a5a5 35.48:a5a5a5|"
         "25.12:bfbfbf 25.12:bfbfbf 25.12:bfbfbf 17.78:d2d2d2 17.78:d2d2d2 17.78:d2d2d2|"
         "12.59:dfdfdf 12.59:dfdfdf 12.59:dfdfdf 8.91:e8e8e8 8.91:e8e8e8 8.91:e8e8e8|"
         "6.31:efefef 6.31:efefef 6.31:efefef 4.47:f4f4f4 4.47:f4f4f4 4.47:f4f4f4|"
         "3.16:f7f7f7 3.16:f7f7f7 3.16:f7f7f7 2.24:f9f9f9 2.24:f9f9f9 2.24:f9f9f9|"
         "1.58:fbfbfb 1.58:fbfbfb 1.58:fbfbfb 1.12:fcfcfc 1.12:fcfcfc 1.12:fcfcfc|"
         "0.79:fdfdfd 0.79:fdfdfd 0.79:fdfdfd 0.56:fefefe 0.56:fefefe 0.56:fefefe"},
        {6, 6, 0, 0, 8,
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306|"
         "3516 7474 11432 15390 19348 23306",
         "1-4@1310 2-5@1310 3-6@1310 4-7@1310 5-8@1310 6-8@3250 7-8@5190 8-8@7130",
         "91.2:161616 83.18:2b2b2b 75.86:3e3e3e 69.18:4f4f4f 63.1:5e5e5e 57.54:6c6c6c|"
         "52.48:797979 47.86:858585 43.65:909090 39.81:999999 36.31:a2a2a2 33.11:ababab|"
         "30.2:b2b2b2 27.54:b9b9b9 25.12:bfbfbf 22.91:c5c5c5 20.89:cacaca 19.05:cecece|"
         "17.38:d3d3d3 15.85:d7d7d7 14.45:dadada 13.18:dddddd 12.02:e0e0e0 10.96:e3e3e3|"
         "10:e5e5e5 9.12:e8e8e8 8.32:eaeaea 7.59:ececec 6.92:ededed 6.31:efefef|"
         "5.75:f0f0f0 5.25:f2f2f2 4.79:f3f3f3 4.37:f4f4f4 3.98:f5f5f5 3.63:f6f6f6|"
         "3.31:f7f7f7 3.02:f7f7f7 2.75:f8f8f8 2.51:f9f9f9 2.29:f9f9f9 2.09:fafafa|"
         "1.91:fafafa 1.74:fbfbfb 1.58:fbfbfb 1.45:fbfbfb 1.32:fcfcfc 1.2:fcfcfc"},
        {6, 3, 0, 0, 16,
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368|"
         "9452 13410 17368",
         "1-4@1310 2-5@1310 3-6@1310 4-7@1310 5-8@1310 6-9@1310 7-10@1310 8-11@1310 9-12@1310 10-13@1310 "
         "11-14@1310 12-15@1310 13-16@1310 14-16@3250 15-16@5190 16-16@7130",
         "91.2:161616 83.18:2b2b2b 75.86:3e3e3e|"
         "69.18:4f4f4f 63.1:5e5e5e 57.54:6c6c6c|"
         "52.48:797979 47.86:858585 43.65:909090|"
         "39.81:999999 36.31:a2a2a2 33.11:ababab|"
         "30.2:b2b2b2 27.54:b9b9b9 25.12:bfbfbf|"
         "22.91:c5c5c5 20.89:cacaca 19.05:cecece|"
         "17.38:d3d3d3 15.85:d7d7d7 14.45:dadada|"
         "13.18:dddddd 12.02:e0e0e0 10.96:e3e3e3|"
         "10:e5e5e5 9.12:e8e8e8 8.32:eaeaea|"
         "7.59:ececec 6.92:ededed 6.31:efefef|"
         "5.75:f0f0f0 5.25:f2f2f2 4.79:f3f3f3|"
         "4.37:f4f4f4 3.98:f5f5f5 3.63:f6f6f6|"
         "3.31:f7f7f7 3.02:f7f7f7 2.75:f8f8f8|"
         "2.51:f9f9f9 2.29:f9f9f9 2.09:fafafa|"
         "1.91:fafafa 1.74:fbfbfb 1.58:fbfbfb|"
         "1.45:fbfbfb 1.32:fcfcfc 1.2:fcfcfc"},
        {7, 5, 3, 0, 3, "11432 15390|11432 15390|11432 15390", "1-3@3250 2-3@5190 3-3@7130",
         "0:0 0:0|0:0 0:0|0:0 0:0"},
        {7, 5, 0, 0, 1, "", "1-0@8100", ""}};
    for (const auto& c : cases) {
        // The same poster runs through all cases, so each value that differs between them is set
        // again before the preparation.
        poster.setTestType(c.testType);
        poster.setNumMaxLettersForRow(c.maxLetters);
        poster.setNumRows(c.numRows);
        // Type 4 reads this distance and type 2 the next one; setting both saves a branch.
        poster.setDualColorTestDistance(c.distance);
        poster.setEtdrsTestDistance(c.distance);
        // The binocular chart takes its symbol from the optotype set, and set 8 supplies one; the
        // other charts here use set 2.
        poster.setOptoType(c.testType == 7 ? 8 : 2);
        poster.PrepareTest();
        const auto label = QStringLiteral("test %1, %2 letters, NumRows %3, %4 m")
                               .arg(c.testType)
                               .arg(c.maxLetters)
                               .arg(c.numRows)
                               .arg(c.distance);
        // Pages count from 1, even for the binocular chart with no rows, which still has one empty
        // page "1-0" at the centre height of 8100.
        EXPECT_EQ(poster.ScrollMin(), 1) << qPrintable(label);
        EXPECT_EQ(poster.ScrollMax(), c.scrollMax) << qPrintable(label);
        EXPECT_EQ(lefts(), c.lefts) << qPrintable(label);
        EXPECT_EQ(pages(), c.pages) << qPrintable(label);
        // Below type 5 the table's contrast string is an empty filler, so it is not compared.
        if (c.testType >= 5) {
            EXPECT_EQ(contrasts(), c.contrasts) << qPrintable(label);
        }
    }
}

// Distances tried from the options store's distance down in steps of 0.5 m; 0 means "does not fit".
TEST_F(ChartLayout, DistanceSearches) {
    // A result is the start minus a whole number of half metres, not a round value: from 4.2 m the
    // ETDRS width search passes 3.7 and 3.2 and stops at 2.7, because nine boxes at 3.2 m need
    // about 28700 twips.
    const struct {
        double start;
        int32_t maxLetters;
        // From 6 m this stays 1.5 whether five, four or one letter is asked for, so in these cases
        // the row length is not what limits it.
        double etdrsBestFit;
        // With four letters from 4.2 m the result is 3.2: seven boxes at 3.7 m take about 25809
        // twips, just over the 25800 available.
        double etdrsWidthFit;
        // The shorter row decides: five letters would need a much smaller distance, but three take
        // five boxes, about 24850 twips at 2.5 m. With four as the maximum, two letters take three
        // boxes and still fit at 4 m.
        double dualColor;
    } cases[] = {
        // The width fit of ETDRS row 1 (2n - 1 boxes of 996.5 twips a metre) comes before the height fit;
        // duochrome row 1 (1988.3 twips a metre) tries 5 and 3 letters, or 4 and 2.
        {6, 5, 1.5, 2.5, 2.5}, {4.2, 5, 1.2, 2.7, 2.2}, {2.2, 5, 1.2, 2.2, 2.2}, {6, 1, 1.5, 6, 0},
        {6, 4, 1.5, 3.5, 4},   {4.2, 4, 1.2, 3.2, 4.2}, {0, 5, 0, 0, 0},         {-1, 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The search starts from the options store, not from a poster setting, and needs no
        // PrepareTest() first.
        gAppOptions->setTestDistanceMeter(c.start);
        poster.setNumMaxLettersForRow(c.maxLetters);
        // Both are filled in by the call. They start at -1 because 0 is a real answer, so a result
        // left unwritten would show.
        double bestFit = -1;
        double widthFit = -1;
        poster.CalculateDistanceTestEtdrs(bestFit, widthFit);
        // Repeated steps of 0.5 from 4.2 need not hit the decimal value exactly, hence a
        // comparison with a small tolerance.
        EXPECT_DOUBLE_EQ(bestFit, c.etdrsBestFit) << c.start << " m, " << c.maxLetters;
        EXPECT_DOUBLE_EQ(widthFit, c.etdrsWidthFit) << c.start << " m, " << c.maxLetters;
        EXPECT_DOUBLE_EQ(poster.CalculateDistanceTestDualColor(), c.dualColor)
            << c.start << " m, " << c.maxLetters;
    }
}

// The free width made exactly as wide as n boxes of a row with the blanks between them, (2n - 1) W, or one
// twip narrower: the LogMAR and flag rules count a full row as fitting, the duochrome rule does not.
TEST_F(ChartLayout, ARowExactlyAsWideAsTheRoomLeft) {
    // LogMAR row 5 has boxes of 4749, so three letters need 5 x 4749 = 23745 twips. With exactly
    // that the row keeps three letters; with 23744 it drops to two.
    const struct {
        int32_t testType;
        int32_t maxLetters;
        int32_t row;
        int32_t fitted;
        double slack;
        // The duochrome row goes from three letters straight to one, since its count falls in
        // steps of two.
        int32_t letters;
    } cases[] = {
        {1, 3, 5, 3, 0, 3},  {1, 3, 5, 3, -1, 2},  {4, 3, 5, 3, 0, 1},
        {3, 40, 9, 5, 0, 5}, {3, 40, 9, 5, -1, 4},
    };
    for (const auto& c : cases) {
        // The previous case narrowed the chart through this margin; without the reset the next
        // measurement would start from that leftover value.
        poster.setPosterLeftMargin(1500);
        poster.setTestType(c.testType);
        poster.setNumMaxLettersForRow(c.maxLetters);
        poster.setDualColorTestDistance(3);
        // This first preparation serves to measure the box; the second one, after the margin is
        // moved, is the one under test.
        poster.PrepareTest();
        const double width = (2 * c.fitted - 1) * boxWidth(c.row) + c.slack;
        // Solves the free width for the margin: for 23745 twips it becomes 28800 - 1500 - 23745 =
        // 3555.
        poster.setPosterLeftMargin(poster.PosterWidth() - poster.PosterRightMargin() - width);
        poster.PrepareTest();
        EXPECT_EQ(poster.rows().item(c.row)->Letters()->count(), c.letters)
            << "test " << c.testType << ", row " << c.row << ", " << width << " twips";
    }
}

// The free height made exactly as high as rows first to last stacked as the drawing stacks them: the
// backward pages of LogMAR and duochrome and the single ETDRS page take the block, the forward pages of
// the flag chart cut it.
TEST_F(ChartLayout, ABlockExactlyAsHighAsTheRoomLeft) {
    // The page to look at depends on the paging direction. Rows 9 to 17 stand on page 1 when pages
    // grow upwards from the last row, but on page 9 when page p starts at row p.
    const struct {
        int32_t testType;
        int32_t maxLetters;
        double distance;
        int32_t first;
        int32_t last;
        int32_t page;
        const char* shows;
        int32_t pages;
    } cases[] = {
        {1, 3, 0, 9, 17, 1, "9-17", 17},
        {4, 4, 3, 6, 17, 1, "6-17", 17},
        {3, 40, 0, 9, 17, 9, "9-16", 17},
        {2, 5, 1.5, 1, 14, 1, "1-14", 1},
    };
    for (const auto& c : cases) {
        // Undoes the margin of the previous case, as the box heights are measured again below.
        poster.setPosterTopMargin(600);
        poster.setTestType(c.testType);
        poster.setNumMaxLettersForRow(c.maxLetters);
        poster.setDualColorTestDistance(c.distance);
        poster.setEtdrsTestDistance(c.distance);
        poster.PrepareTest();
        // The first row adds its box alone, each later row its box and a gap of the same height
        // above it. For LogMAR rows 9 to 17 that is 1854 + 2 x 6025 = 13904 twips.
        double height = boxHeight(c.first);
        for (int32_t r = c.first + 1; r <= c.last; ++r) {
            height += 2 * boxHeight(r);
        }
        // Leaves precisely the block's height free; for those LogMAR rows the top margin becomes
        // 16200 - 600 - 13904 = 1696.
        poster.setPosterTopMargin(poster.PosterHeight() - poster.PosterBottomMargin() - height);
        poster.PrepareTest();
        const auto label = QStringLiteral("test %1, rows %2-%3, %4 twips")
                               .arg(c.testType)
                               .arg(c.first)
                               .arg(c.last)
                               .arg(height);
        // Asserted rather than expected, because page() below needs the page to exist.
        ASSERT_EQ(poster.pages().count(), c.pages) << qPrintable(label);
        EXPECT_EQ(page(c.page), c.shows) << qPrintable(label);
        // A single page has nothing to scroll, so an exact fit must also leave ETDRS scrolling
        // off.
        if (c.testType == 2) {
            EXPECT_FALSE(poster.EtdrsScrollEnabled()) << qPrintable(label);
        }
    }
}

// The glyphs are the generator's, drawn with the chart's set and exclusions: without H, K, N, O and R only
// the other five Sloan letters appear, on every chart that draws letters.
TEST_F(ChartLayout, LetterRowsLeaveOutTheExcludedGlyphs) {
    // Has to be in place before PrepareTest(), which draws the glyphs, and needs a name: an
    // unnamed object would be gone at the end of this statement.
    ScopedRandom random(std::make_unique<LcgRandom>());
    poster.setExcludeLetterList(QStringLiteral("H;K;N;O;R"));
    // Type 2 is left out because ETDRS refuses the six letters a row set below, and type 7 because
    // it shows a fixed symbol.
    for (int32_t testType : {1, 3, 4, 5, 6}) {
        poster.setTestType(testType);
        poster.setNumMaxLettersForRow(6);
        poster.setDualColorTestDistance(3);
        poster.PrepareTest();
        int glyphs = 0;
        for (const auto& row : poster.rows()) {
            for (const auto& letter : *row->Letters()) {
                EXPECT_TRUE(QStringList({"S", "V", "Z", "D", "C"}).contains(letter->Letter()))
                    << "test " << testType << ": " << letter->Letter().toStdString();
                ++glyphs;
            }
        }
        // Without this count an empty chart would pass, as the loops above would then check
        // nothing.
        EXPECT_GT(glyphs, 20) << testType;
    }
}

// Difficulty n + 1 for row 1, then n and n + 1 in turn: with five letters a row the groups of its letters
// add up to 6, 5, 6, ... from the top.
TEST_F(ChartLayout, EtdrsRowsAlternateTheirDifficulty) {
    ScopedRandom random(std::make_unique<LcgRandom>());
    poster.setTestType(2);
    poster.setNumMaxLettersForRow(5);
    // At 1.5 m five letters take nine boxes of 1495, or 13455 twips, so no row has to be
    // shortened.
    poster.setEtdrsTestDistance(1.5);
    poster.PrepareTest();
    ASSERT_EQ(poster.rows().count(), 14);
    for (int32_t i = 1; i <= 14; ++i) {
        QStringList glyphs;
        // The sum of the letter groups stands for the row's difficulty: H, K, O, V and N give 2 +
        // 2 + 0 + 0 + 1 = 5.
        int level = 0;
        for (const auto& letter : *poster.rows().item(i)->Letters()) {
            glyphs << letter->Letter();
            level += groupOf(letter->Letter());
        }
        ASSERT_EQ(glyphs.size(), 5) << i;
        // Odd rows are the harder ones with 6, even rows have 5; the glyphs are printed to show
        // which letters broke the sum.
        EXPECT_EQ(level, i % 2 == 1 ? 6 : 5) << "row " << i << ": " << glyphs.join(u';').toStdString();
    }
}

// The fourteen rows are 12211 twips high at 1.5 m and about 16300 at 2 m, against a free height of
// 15000. The row count is the same both times: scrolling changes the pages, not the chart.
TEST_F(ChartLayout, EtdrsScrollsOnlyWhenTheFourteenRowsDoNotFit) {
    poster.setTestType(2);
    poster.setNumMaxLettersForRow(5);
    for (const auto& [distance, scrolls] : {std::pair{1.5, false}, std::pair{2.0, true}}) {
        poster.setEtdrsTestDistance(distance);
        poster.PrepareTest();
        EXPECT_EQ(poster.EtdrsScrollEnabled(), scrolls) << distance;
        EXPECT_EQ(poster.rows().count(), 14) << distance;
    }
}

// Row 14 and the five letters of the working set bound the chart: anything else is refused and leaves
// an empty chart, never a partial one.
TEST_F(ChartLayout, EtdrsRefusesWhatItCannotLayOut) {
    // Two cases break the limit on letters, six and a negative count, and two use a left scale
    // type other than 3.
    const struct {
        int32_t leftScale;
        int32_t maxLetters;
    } cases[] = {{3, 6}, {3, -1}, {0, 5}, {4, 5}};
    for (const auto& c : cases) {
        poster.setTestType(1);
        poster.setNumMaxLettersForRow(3);
        // Fills the poster with a valid LogMAR chart first, so the zeros checked below prove that
        // the refused preparation cleared the old rows and pages.
        poster.PrepareTest();
        poster.setTestType(2);
        poster.setEtdrsTestDistance(1.5);
        poster.setLeftScaleType(c.leftScale);
        poster.setNumMaxLettersForRow(c.maxLetters);
        // The setters accept the values; the refusal comes from PrepareTest(), when they are put
        // to use.
        EXPECT_THROW(poster.PrepareTest(), VbError) << c.leftScale << " " << c.maxLetters;
        EXPECT_EQ(poster.rows().count(), 0);
        EXPECT_EQ(poster.pages().count(), 0);
        EXPECT_EQ(poster.ScrollMax(), 0);
        EXPECT_FALSE(poster.EtdrsScrollEnabled());
    }
}

// Only six or three optotypes a row keep the contrast walk inside its table; when neither fits, the
// chart is empty with a scroll range of 0.
TEST_F(ChartLayout, ContrastChartThatDoesNotFitIsEmpty) {
    // The row count follows from the row length that was chosen: six letters give 8 rows, three
    // give 15 for type 5 and 16 for type 6. Two letters or none give an empty chart although there
    // is room for them.
    const struct {
        int32_t testType;
        int32_t maxLetters;
        double visus;
        int32_t rows;
    } cases[] = {
        {5, 6, 0.009, 0},
        {6, 6, 0.009, 0},
        {5, 2, 0.04, 0},
        {6, 0, 0.04, 0},
        // Five or nine letters would fit, but only three or six keep to the table; three letters take five
        // boxes, which must stay inside the free width of 25800.
        {5, 5, 0.04, 15},
        {6, 9, 0.04, 8},
        {5, 3, 0.016, 15},
        {5, 3, 0.015, 0},
    };
    for (const auto& c : cases) {
        poster.setTestType(c.testType);
        poster.setNumMaxLettersForRow(c.maxLetters);
        // A lower visus means a bigger box, roughly in inverse proportion. Five boxes take about
        // 24740 twips at 0.016 and about 26390 at 0.015, so the limit of 25800 lies between the
        // two.
        poster.setContrastTestVisus(c.visus);
        poster.PrepareTest();
        EXPECT_EQ(poster.rows().count(), c.rows) << c.testType << " " << c.maxLetters << " " << c.visus;
        EXPECT_EQ(poster.pages().count(), c.rows) << c.testType << " " << c.maxLetters << " " << c.visus;
        // On an empty chart the range drops to 0, unlike the binocular chart with no rows, which
        // keeps one page.
        EXPECT_EQ(poster.ScrollMax(), c.rows) << c.testType << " " << c.maxLetters << " " << c.visus;
    }
}

// Each row holds two symbols whatever the maximum number of letters is, here 0. Set 1 has no
// symbol, yet its rows and letters are still built, with an empty glyph and the same colour.
TEST_F(ChartLayout, BinocularSymbolsAreTheSetsGlyphInTheLetterColour) {
    poster.setTestType(7);
    poster.setNumRows(2);
    poster.setNumMaxLettersForRow(0);
    poster.setLetterForeColor(0x123456);
    for (const auto& [optoType, glyph] : {std::pair{8, "A"}, std::pair{9, "B"}, std::pair{1, ""}}) {
        poster.setOptoType(optoType);
        poster.PrepareTest();
        // The counts are asserted first, because the loops below would pass without a check if the
        // chart had no rows.
        ASSERT_EQ(poster.rows().count(), 2);
        for (const auto& row : poster.rows()) {
            ASSERT_EQ(row->Letters()->count(), 2);
            for (const auto& letter : *row->Letters()) {
                EXPECT_EQ(letter->Letter(), glyph);
                EXPECT_EQ(letter->ForeColor(), 0x123456);
            }
        }
    }
}

// Types 8 and 10 prepare no rows of their own: the letter positions and pages of the last chart
// stay, while the scroll range changes from 1 to 17 into 1 to 10.
TEST_F(ChartLayout, BlindSpotAndDialKeepTheLetterChart) {
    poster.setTestType(1);
    poster.setNumMaxLettersForRow(3);
    poster.PrepareTest();
    const QString before = lefts() + pages();
    // Type 10 runs on what type 8 left behind, without a fresh letter chart, so the comparison
    // with the first state covers both steps.
    for (int32_t testType : {8, 10}) {
        poster.setTestType(testType);
        poster.PrepareTest();
        EXPECT_EQ(lefts() + pages(), before) << testType;
        EXPECT_EQ(poster.ScrollMin(), 1);
        EXPECT_EQ(poster.ScrollMax(), 10);
    }
}

}  // namespace
