/*
 * Drives a chart window through its button handlers, check box, lists and menus, then reads the
 * outcome back from the chart object, the widgets and the recorders `box` (message boxes) and
 * `dialogs`. A table of expected results, crossed with two locales, runs through `PosterSetup`,
 * where `expectSetUp` checks one set-up and empties the recorders so that the next one is judged
 * alone. Dialog answers are queued before the action that opens the dialog, because the set-up has
 * already finished when the click returns. The remaining tests follow sequences of clicks, some of
 * them changing the global options or the settings file first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chart/cposter.h"
#include "core/labels.h"
#include "platform/fontcell.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "posterwindowtest.h"
#include "settings/frmseltestdistance.h"
#include "support/pixelprobe.h"

// The chart window sets up and draws every test its buttons choose: the chart object's settings, the
// bars and lists, the messages, the contrast step on the picture, the refusals that keep the chart shown,
// and the blind-spot timer.

namespace {

constexpr int32_t kText = 128;  // TEXT_COLOR of the practice
constexpr int32_t kPaper = 0xFFFFFF;
const QColor kRedCursor(Qt::red);
const QColor kWhiteCursor(Qt::white);

using Entries = std::vector<std::pair<QString, int>>;

// Reads captions and values together in display order, so that two "Auto" entries standing for
// different numbers, such as 5 and 14, do not compare equal.
Entries entries(const QComboBox* list) {
    Entries out;
    for (int i = 0; i < list->count(); ++i) {
        out.emplace_back(list->itemText(i), list->itemData(i).toInt());
    }
    return out;
}

// An empty optional means that no entry is current. Returning 0 instead would look like the "Auto"
// entry of the row list, whose value is 0.
std::optional<int> chosen(const QComboBox* list) {
    if (list->currentIndex() < 0) {
        return std::nullopt;
    }
    return list->currentData().toInt();
}

// The optotype bar's controls in the groups that are shown or hidden together.
std::map<std::string, std::vector<QWidget*>> barGroups(frmPoster* f) {
    std::vector<QWidget*> sets;
    // Buttons 7 and 8 stay out of this group: the binocular chart shows those two and none of the
    // first seven.
    for (int i = 0; i <= 6; ++i) {
        sets.push_back(f->optOpto[i]);
    }
    return {
        {"size", {f->scrollSize, f->lblSize}},
        {"contrast", {f->scrollContrast, f->lblContrast, f->lblContrastValue}},
        {"invert", {f->chkInvert}},
        {"cursor", {f->chkCursor, f->chkMask}},
        {"sets", sets},
        {"glyphs", {f->optOpto[7], f->optOpto[8]}},
        {"letters", {f->lblNumLettersForRow, f->cboNumLettersForRow}},
        {"rows", {f->lblNumRows, f->cboNumRows}},
    };
}

// Reduces the bar to the names of its visible groups, so that a case can state its expected layout
// as a short set.
std::set<std::string> shownGroups(frmPoster* f) {
    std::set<std::string> out;
    for (const auto& [name, controls] : barGroups(f)) {
        int shown = 0;
        for (QWidget* w : controls) {
            // `isHidden` looks at the widget's own flag, while `isVisible` would also be false
            // when a parent is off screen. The result therefore does not depend on whether the bar
            // itself is showing.
            shown += w->isHidden() ? 0 : 1;
        }
        // A group of three with two controls showing fails here. It still counts as shown below,
        // because the expectation does not stop the function.
        EXPECT_TRUE(shown == 0 || shown == int(controls.size())) << name << " shown only in part";
        if (shown > 0) {
            out.insert(name);
        }
    }
    return out;
}

// A locale together with the decimal mark that the messages must use under it.
struct LocaleCase {
    const char* name;
    QLocale locale;
    QString separator;
};

const LocaleCase kLocales[] = {{"dot", dotLocale(), "."}, {"comma", commaLocale(), ","}};

// Which message box a set-up must raise. `Distance` and `DualColorDistance` expect the same text;
// the contrast charts add a second line with the visus.
enum class Message { None, Distance, DualColorDistance, ContrastChart, BlindSpot };
// How the size bar's ends relate to the chart's scroll range: the same way round, swapped, or left
// as they were before the test was chosen.
enum class SizeBar { Normal, Reversed, Untouched };

// One test button and all that must hold after it is clicked. The entries of the table are filled
// by position, so a new field needs a value at the same place in each of them.
struct SetupCase {
    const char* name;
    int16_t button;
    // Equals the button number plus one for buttons 0 to 7, but button 8 gives 10, so it cannot be
    // computed from the button throughout.
    int32_t testType;
    int32_t optoType;
    const char* excluded;
    // True when the bottom margin must be as high as the top one, false when it must be 0.
    bool bottomBar;
    int32_t leftScale;
    int32_t rightScale;
    // Whether the letters, scales and background take the inverted colours, plain and with the box ticked.
    bool swappedPlain;
    bool swappedInverted;
    // The number the chart uses, which the list need not offer: the duochrome chart has 4 with an
    // empty list. MARS asks for 8 in the options, finds no such entry and ends on "Auto" with 6.
    int32_t letters;
    int32_t rows;
    Entries letterList;
    std::optional<int> letterChosen;
    Entries rowList;
    std::optional<int> rowChosen;
    SizeBar bar;
    QColor cursor;
    std::set<std::string> shown;
    Message message;
    // ContrastTestDistance, ContrastTestVisus, BlindTestDistance, EyeType (the left eye is chosen).
    double contrastDistance;
    double contrastVisus;
    // The unit differs from the contrast distance: 500 here goes with "50 cm" in the message,
    // while a contrast distance of 1 goes with "1 m".
    double blindDistance;
    int32_t eye;
    bool asksDistance;
    bool asksEye;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

// Row choices shared by several charts; the value 0 behind "Auto" is also what the chart then
// reports as its number of rows.
const Entries kRowsAutoOne = {{"Auto", 0}, {"1", 1}};
const std::set<std::string> kLetterChartBar = {"size", "contrast", "invert", "cursor",
                                               "sets", "letters",  "rows"};

// The practice (poster/practice.ini): distance 2.5 m; LogMAR scales 3 and 4, 3 letters, rows 0, generic
// "A;B" left out; ETDRS right scale 3, 1 letter; flag scales 2 and 4, 12 letters (no entry), rows 1;
// duochrome scales 1 and 0, rows 0, sides green and red; Pelli-Robson 3 letters, rows 0; MARS 8 letters and
// rows 2 (no entries); binocular bands blue and green.
const SetupCase kCases[] = {
    {"LogMar",
     0,
     1,
     1,
     "A;B",
     false,
     3,
     4,
     false,
     true,
     3,
     0,
     {{"Auto", 5}, {"3", 3}, {"1", 1}},
     3,
     kRowsAutoOne,
     0,
     SizeBar::Normal,
     kRedCursor,
     kLetterChartBar,
     Message::Distance,
     0,
     0,
     0,
     0,
     false,
     false},
    {"Etdrs",
     1,
     2,
     2,
     "",
     true,
     3,
     3,
     false,
     true,
     1,
     0,
     {{"Auto", 5}, {"1", 1}},
     1,
     {{"Auto", 14}},
     14,
     SizeBar::Reversed,
     kRedCursor,
     {"size", "contrast", "invert", "cursor", "letters"},
     Message::None,
     0,
     0,
     0,
     0,
     true,
     false},
    {"Flag",
     2,
     3,
     1,
     "",
     true,
     2,
     4,
     false,
     true,
     40,
     1,
     {{"Auto", 40}},
     40,
     kRowsAutoOne,
     1,
     SizeBar::Reversed,
     kRedCursor,
     kLetterChartBar,
     Message::Distance,
     0,
     0,
     0,
     0,
     false,
     false},
    {"DualColor",
     3,
     4,
     1,
     "",
     false,
     1,
     0,
     false,
     true,
     4,
     0,
     {},
     std::nullopt,
     kRowsAutoOne,
     0,
     SizeBar::Normal,
     kWhiteCursor,
     {"size", "contrast", "cursor", "sets", "rows"},
     Message::DualColorDistance,
     0,
     0,
     0,
     0,
     false,
     false},
    {"PelliRobson",
     4,
     5,
     1,
     "",
     true,
     0,
     0,
     false,
     true,
     3,
     0,
     {{"Auto", 6}, {"3", 3}},
     3,
     kRowsAutoOne,
     0,
     SizeBar::Reversed,
     kRedCursor,
     {"size", "cursor", "sets", "letters", "rows"},
     Message::ContrastChart,
     1,
     0.04,
     0,
     0,
     false,
     false},
    {"Mars",
     5,
     6,
     1,
     "",
     true,
     0,
     0,
     false,
     true,
     6,
     0,
     {{"Auto", 6}, {"3", 3}},
     6,
     kRowsAutoOne,
     0,
     SizeBar::Reversed,
     kRedCursor,
     {"size", "cursor", "sets", "letters", "rows"},
     Message::ContrastChart,
     1,
     0.04,
     0,
     0,
     false,
     false},
    {"Binocular",
     6,
     7,
     9,
     "",
     true,
     0,
     0,
     false,
     true,
     2,
     2,
     {},
     std::nullopt,
     {},
     std::nullopt,
     SizeBar::Normal,
     kRedCursor,
     {"glyphs"},
     Message::ContrastChart,
     1,
     0.04,
     0,
     0,
     false,
     false},
    {"BlindSpot",
     7,
     8,
     0,
     "",
     true,
     0,
     0,
     true,
     true,
     0,
     0,
     {},
     std::nullopt,
     {},
     std::nullopt,
     SizeBar::Normal,
     kRedCursor,
     {"size"},
     Message::BlindSpot,
     0,
     0,
     500,
     1,
     false,
     true},
    {"Astigmatic",
     8,
     10,
     0,
     "",
     true,
     0,
     0,
     false,
     false,
     0,
     0,
     {},
     std::nullopt,
     {},
     std::nullopt,
     SizeBar::Untouched,
     kRedCursor,
     {},
     Message::Distance,
     0,
     0,
     0,
     0,
     false,
     false},
};

// Runs each case of the table under each locale. The window, the message recorder and the scripted
// dialogs come from the base fixture; `offered` carries the range seen inside the distance dialog
// over to the later checks.
class PosterSetup : public PosterWindow,
                    public ::testing::WithParamInterface<std::tuple<SetupCase, LocaleCase>> {
protected:
    // Builds the text from the same labels the window uses and varies only the decimal mark: 2.5 m
    // reads "2.5 m" or "2,5 m", and the visus "0.04" or "0,04". `None` falls through to an empty
    // string, which the caller does not use.
    QString expectedMessage(const SetupCase& c, const QString& sep) const {
        switch (c.message) {
            case Message::Distance:
            case Message::DualColorDistance:
                return GetLabel(33) + " 2" + sep + "5 m";
            case Message::ContrastChart:
                return GetLabel(33) + " 1 m\n" + GetLabel(34) + " 0" + sep + "04 Snellen Decimal";
            case Message::BlindSpot:
                return GetLabel(33) + " 50 cm";
            case Message::None:
                break;
        }
        return {};
    }

    // Answers the dialogs of one set-up of the case: the first distance offered, the left eye.
    void scriptDialogs(const SetupCase& c) {
        // Has to run before each set-up, not once per case, since an answer is used up by the
        // dialog it serves.
        if (c.asksDistance) {
            dialogs.then([this](QDialog* d) {
                auto* distance = qobject_cast<frmSelTestDistance*>(d);
                ASSERT_NE(distance, nullptr);
                // The range is copied while the dialog is still open, because `expectSetUp`
                // compares it with the chart's own figures after the dialog has gone.
                offered = {distance->MinTestDistance(), distance->MaxTestDistance()};
                ScriptedModals::confirm()(d);
            });
        }
        if (c.asksEye) {
            dialogs.then(ScriptedModals::chooseEye(1));
        }
    }

    // Checks one finished set-up. The plain and the inverted pass use the same expectations except
    // for the colours, so ticking the box must leave the lists, bars, margins and messages as they
    // were.
    void expectSetUp(frmPoster* f, const SetupCase& c, bool inverted, const QString& sep) {
        SCOPED_TRACE(inverted ? "inverted" : "plain");
        const CPoster& chart = f->poster();
        const double tpp = f->twipsPerPixel();
        // Bar sizes are given in twips but drawn in whole pixels, so the margins must be the
        // rounded sizes. At 12 twips per pixel, 1290 is 107.5 pixels, rounds to 108 and comes back
        // as 1296; at 15 it is exactly 86 pixels and stays 1290.
        const double bar = std::round(1290 / tpp) * tpp;
        const double label = std::round(1200 / tpp) * tpp;
        EXPECT_EQ(chart.TestType(), c.testType);
        EXPECT_EQ(f->currentTestType(), c.testType);
        EXPECT_EQ(chart.OptoType(), c.optoType);
        EXPECT_EQ(chart.ExcludeLetterList(), c.excluded);
        EXPECT_DOUBLE_EQ(chart.PosterTopMargin(), bar);
        EXPECT_DOUBLE_EQ(chart.PosterBottomMargin(), c.bottomBar ? bar : 0);
        EXPECT_DOUBLE_EQ(chart.PosterLeftMargin(), label);
        EXPECT_DOUBLE_EQ(chart.PosterRightMargin(), label);
        EXPECT_DOUBLE_EQ(chart.PosterWidth(), f->picPoster->width() * tpp);
        EXPECT_EQ(chart.LeftScaleType(), c.leftScale);
        EXPECT_EQ(chart.RightScaleType(), c.rightScale);
        // The blind-spot chart is swapped in both passes and the astigmatic dial in neither, so
        // for these two the box changes no colour.
        const bool swapped = inverted ? c.swappedInverted : c.swappedPlain;
        EXPECT_EQ(chart.ScaleForeColor(), swapped ? kPaper : kText);
        EXPECT_EQ(chart.LetterForeColor(), swapped ? kPaper : kText);
        EXPECT_EQ(chart.PosterBackColor(), swapped ? kText : kPaper);
        EXPECT_EQ(chart.NumMaxLettersForRow(), c.letters);
        EXPECT_EQ(chart.NumRows(), c.rows);
        EXPECT_DOUBLE_EQ(chart.ContrastTestDistance(), c.contrastDistance);
        EXPECT_DOUBLE_EQ(chart.ContrastTestVisus(), c.contrastVisus);
        EXPECT_DOUBLE_EQ(chart.BlindTestDistance(), c.blindDistance);
        EXPECT_EQ(chart.EyeType(), c.eye);
        if (c.asksDistance) {
            double whole = 0;
            double firstRow = 0;
            // Fills both arguments. They must equal the two ends the dialog offered, and the
            // comparison of the pair is exact, so the dialog has to hand the values on unrounded.
            chart.CalculateDistanceTestEtdrs(whole, firstRow);
            EXPECT_GT(whole, 0);
            EXPECT_EQ(offered, std::make_pair(whole, firstRow));
            // The scripted answer confirms without moving the bar, so the chart must keep the
            // first distance offered.
            EXPECT_DOUBLE_EQ(chart.EtdrsTestDistance(), whole);
        } else {
            EXPECT_DOUBLE_EQ(chart.EtdrsTestDistance(), 0);
        }
        if (c.testType == 4) {
            EXPECT_DOUBLE_EQ(chart.DualColorTestDistance(), 2.5);
            EXPECT_DOUBLE_EQ(chart.DualColorTestDistance(), chart.CalculateDistanceTestDualColor());
            // Colours are integers with red in the lowest byte: 65280 is green, 255 is red and
            // 16711680 is blue.
            EXPECT_EQ(chart.PosterLeftSidebackColor(), 65280);
            EXPECT_EQ(chart.PosterRightSidebackColor(), 255);
        } else {
            EXPECT_DOUBLE_EQ(chart.DualColorTestDistance(), 0);
        }
        EXPECT_EQ(chart.PosterTopSideBackColor(), c.testType == 7 ? 16711680 : 0);
        EXPECT_EQ(chart.PosterBottomSidebackColor(), c.testType == 7 ? 65280 : 0);

        switch (c.bar) {
            // The ends match the chart's range and the bar starts on page 1.
            case SizeBar::Normal:
                EXPECT_EQ(f->scrollSize->Min(), chart.ScrollMin());
                EXPECT_EQ(f->scrollSize->Max(), chart.ScrollMax());
                EXPECT_EQ(f->scrollSize->Value(), 1);
                break;
            // The ends are swapped but the value is still the chart's lowest index. With a range
            // of 1 to 5 the bar would have `Min` 5, `Max` 1 and start at 1.
            case SizeBar::Reversed:
                EXPECT_EQ(f->scrollSize->Min(), chart.ScrollMax());
                EXPECT_EQ(f->scrollSize->Max(), chart.ScrollMin());
                EXPECT_EQ(f->scrollSize->Value(), chart.ScrollMin());
                break;
            // Both ends are 0 only because the window is fresh here and no earlier test has given
            // the bar a range.
            case SizeBar::Untouched:
                EXPECT_EQ(f->scrollSize->Min(), 0);
                EXPECT_EQ(f->scrollSize->Max(), 0);
                break;
        }
        EXPECT_GE(chart.ScrollMax(), chart.ScrollMin());
        EXPECT_EQ(f->scrollContrast->minimum(), 0);
        EXPECT_EQ(f->scrollContrast->maximum(), 10);
        EXPECT_EQ(f->scrollContrast->value(), 0);
        EXPECT_EQ(f->shapeCursor->palette().color(QPalette::Window), c.cursor);
        EXPECT_EQ(entries(f->cboNumLettersForRow), c.letterList);
        EXPECT_EQ(chosen(f->cboNumLettersForRow), c.letterChosen);
        EXPECT_EQ(entries(f->cboNumRows), c.rowList);
        EXPECT_EQ(chosen(f->cboNumRows), c.rowChosen);
        EXPECT_EQ(shownGroups(f), c.shown);
        EXPECT_FALSE(f->listClickGuard());

        // The whole list is compared, so a message shown twice fails just as a missing one does.
        std::vector<QString> messages;
        for (const auto& shown : box->shown()) {
            EXPECT_EQ(shown.title, GetLabel(12));
            EXPECT_EQ(shown.buttons, vbmsg::vbOKOnly | vbmsg::vbInformation);
            messages.push_back(shown.prompt);
        }
        std::vector<QString> expected;
        if (c.message != Message::None) {
            expected.push_back(expectedMessage(c, sep));
        }
        EXPECT_EQ(messages, expected);
        // At most one of the two dialogs is expected, as no case in the table asks for both the
        // distance and the eye.
        std::vector<QString> asked;
        if (c.asksDistance) {
            asked.push_back("frmSelTestDistance");
        }
        if (c.asksEye) {
            asked.push_back("frmSelTestEye");
        }
        EXPECT_EQ(dialogs.asked(), asked);
        // Without this the inverted pass would also find the messages and dialogs of the plain
        // one.
        box->clear();
        dialogs.clear();
    }

    std::pair<double, double> offered;
};

// Chooses the test in plain colours, then ticks the box in the same window and expects a complete
// second set-up.
TEST_P(PosterSetup, SetsTheChartBarsAndListsUpAndTellsTheDistance) {
    const auto& [c, loc] = GetParam();
    ScopedLocale locale(loc.locale);
    frmPoster* f = open(7);
    scriptDialogs(c);
    f->optTest_Click(c.button);
    expectSetUp(f, c, false, loc.separator);

    // Ticking the box sets the chart up again, and with it the distance or the eye is asked for
    // again, so fresh answers are queued.
    scriptDialogs(c);
    f->chkInvert->setChecked(true);
    EXPECT_TRUE(f->invertedColours());
    expectSetUp(f, c, true, loc.separator);
}

// Nine cases and two locales give 18 tests, named like `LogMar_comma`. The names must be unique
// and made of letters, digits and underscores, which the case names have to respect.
INSTANTIATE_TEST_SUITE_P(Tests, PosterSetup,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kLocales)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Every record lists different letters for each set, in lower case so that none of them leaves a glyph out.
void tagExclusions(CExcludeLetterLists& lists, const QString& tag) {
    // The tag names the record and the last letter the set: "lm" gives "lmg" for the generic
    // letters of the LogMAR options. A list taken from the wrong record or the wrong set thus
    // shows up in the comparison.
    lists.setExludeLetterListGeneric(tag + "g");
    lists.setExludeLetterListSloan(tag + "s");
    lists.setExludeLetterListSheridan(tag + "h");
    lists.setExludeLetterListNumber(tag + "n");
    lists.setExludeLetterListLandolt(tag + "l");
    lists.setExludeLetterListKids(tag + "k");
}

TEST_F(PosterWindow, EachLetterChartLeavesOutTheLettersOfItsOwnOptionsForTheSetChosen) {
    tagExclusions(gAppOptions->LogMar(), "lm");
    tagExclusions(gAppOptions->Flag(), "fl");
    tagExclusions(gAppOptions->DualColor(), "dc");
    tagExclusions(gAppOptions->PelliRobson(), "pr");
    tagExclusions(gAppOptions->Mars(), "ma");
    const struct {
        int16_t button;
        const char* tag;
    } tests[] = {{0, "lm"}, {2, "fl"}, {3, "dc"}, {4, "pr"}, {5, "ma"}};
    // Optotype buttons 0 to 6; the Albini E has no list.
    const char* suffix[] = {"g", "s", "h", "n", "l", nullptr, "k"};
    // The options are tagged before the window opens and before any chart is set up, so no chart
    // can hold an untagged list.
    frmPoster* f = open(7);
    for (const auto& t : tests) {
        f->optTest_Click(t.button);
        for (int16_t i = 0; i <= 6; ++i) {
            f->optOpto_Click(i);
            // For the flag chart with optotype button 1 this is "fl" and "s", so "fls"; for the
            // Albini E it is an empty string.
            const QString expected = suffix[i] ? QString(t.tag) + suffix[i] : QString();
            EXPECT_EQ(f->poster().ExcludeLetterList(), expected) << t.button << " " << i;
            EXPECT_EQ(f->poster().OptoType(), i + 1);
        }
    }
    // The binocular chart never leaves a glyph out; the ETDRS chart keeps the list of the chart before.
    f->optTest_Click(6);
    EXPECT_EQ(f->poster().ExcludeLetterList(), QString());
    // This click puts a known list into the chart, "lmg", since the test starts with the generic
    // set. The ETDRS chart must then still hold it although its own set is 2.
    f->optTest_Click(0);
    f->optTest_Click(1);
    EXPECT_EQ(f->poster().ExcludeLetterList(), QString("lmg"));
    EXPECT_EQ(f->poster().OptoType(), 2);
}

// Counts messages whose whole text equals the prompt. Other messages are not noticed, which is why
// callers also check the total where it matters.
int shownCount(RecordingMsgBox& box, const QString& prompt) {
    int n = 0;
    for (const auto& shown : box.shown()) {
        n += shown.prompt == prompt ? 1 : 0;
    }
    return n;
}

// The decimal point is fixed in the text, so tests using this install the dot locale first.
QString distanceMessage() {
    return GetLabel(33) + " 2.5 m";
}

// The set-up's own refills set nothing up a second time; the examiner's choice in a list sets the chart up
// again with it, message and dialog included.
TEST_F(PosterWindow, TheSetUpsRefillsDrawNothingMoreButAChoiceInAListSetsTheChartUpAgain) {
    ScopedLocale locale(dotLocale());
    frmPoster* f = open(7);
    f->optTest_Click(0);
    EXPECT_EQ(shownCount(*box, distanceMessage()), 1);
    EXPECT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(f->poster().NumRows(), 0);

    // Entry 1 of the row list stands for one row a page, hence as many pages as rows below.
    f->cboNumRows->setCurrentIndex(1);
    EXPECT_EQ(shownCount(*box, distanceMessage()), 2);
    EXPECT_EQ(f->poster().NumRows(), 1);
    EXPECT_EQ(f->poster().pages().count(), f->poster().rows().count());
    // The LogMAR list is "Auto", "3", "1", so index 2 chooses one letter a row.
    f->cboNumLettersForRow->setCurrentIndex(2);
    EXPECT_EQ(shownCount(*box, distanceMessage()), 3);
    EXPECT_EQ(f->poster().NumMaxLettersForRow(), 1);

    f->optTest_Click(1);
    EXPECT_EQ(dialogs.asked(), std::vector<QString>{"frmSelTestDistance"});
    EXPECT_EQ(f->poster().NumMaxLettersForRow(), 1);
    // Index 0 is "Auto", which on the ETDRS chart means 5 letters. The chart is set up again and
    // so asks for the distance a second time.
    f->cboNumLettersForRow->setCurrentIndex(0);
    EXPECT_EQ(dialogs.asked(), (std::vector<QString>{"frmSelTestDistance", "frmSelTestDistance"}));
    EXPECT_EQ(f->poster().NumMaxLettersForRow(), 5);
    // Still the three LogMAR messages: the ETDRS chart asks its distance in a dialog and raises no
    // message box.
    EXPECT_EQ(box->shown().size(), 3u);
}

// After the options dialog the lists start again from the options; after the calibration the chart is set
// up again with the calibration in force. Either way the chart is drawn anew.
TEST_F(PosterWindow, TheOptionsAndCalibrationMenusSetTheTestUpAgain) {
    ScopedLocale locale(dotLocale());
    frmPoster* f = open(7);
    f->optTest_Click(0);
    // Moves the list to "Auto", value 5, so that the 1 expected later can come only from the
    // changed options and not from an earlier choice.
    f->cboNumLettersForRow->setCurrentIndex(0);
    box->clear();
    // The options dialog reads the settings file: the practice now wants one letter a row on the LogMAR
    // chart.
    QByteArray ini = folder.readFile("veltrix.ini");
    const QByteArray logMarLetters = "[TEST_LOGMAR]";
    // The search starts at the section heading, because other tests have the same key in sections
    // of their own.
    const qsizetype at = ini.indexOf("MAX_LETTERS_FOR_ROW=3", ini.indexOf(logMarLetters));
    ASSERT_GT(at, 0);
    // 21 is the length of the text being replaced, `MAX_LETTERS_FOR_ROW=3`, so the rest of the
    // file keeps its place.
    ini.replace(at, 21, "MAX_LETTERS_FOR_ROW=1");
    folder.writeFile("veltrix.ini", ini);
    // A green marker in the corner, which only a fresh drawing turns back to the paper colour.
    f->picPoster->PSet(0, 0, 0x00FF00);
    // Cancelling saves nothing, so the new number of letters must come from the file being read
    // again.
    dialogs.then(ScriptedModals::cancel());
    f->menuItem("mnuOptions")->trigger();
    EXPECT_EQ(dialogs.asked(), std::vector<QString>{"frmOptions"});
    EXPECT_EQ(f->cboNumLettersForRow->currentData().toInt(), 1);
    EXPECT_EQ(f->poster().NumMaxLettersForRow(), 1);
    EXPECT_FALSE(f->listClickGuard());
    EXPECT_EQ(f->picPoster->Point(0, 0), kPaper);
    EXPECT_EQ(shownCount(*box, distanceMessage()), 1);

    const double letterWidth = f->poster().rows().item(1)->BoxSizeWidthTwips();
    // The calibration is halved directly and its dialog cancelled, so the second set-up has to
    // take the value in force and not one passed on by the dialog.
    gAppOptions->Calibration().setBoxWidthTwips(gAppOptions->Calibration().BoxWidthTwips() / 2);
    f->picPoster->PSet(0, 0, 0x00FF00);
    dialogs.then(ScriptedModals::cancel());
    f->menuItem("mnuCalibration")->trigger();
    EXPECT_EQ(dialogs.asked(), (std::vector<QString>{"frmOptions", "frmCalibration"}));
    // Box widths are whole twips: a width of 301 would become 150.5 and be rounded to 151.
    EXPECT_DOUBLE_EQ(f->poster().rows().item(1)->BoxSizeWidthTwips(), std::round(letterWidth / 2));
    EXPECT_EQ(f->picPoster->Point(0, 0), kPaper);
    // The recorder was not emptied after the options menu, so the count covers both set-ups.
    EXPECT_EQ(shownCount(*box, distanceMessage()), 2);
    EXPECT_EQ(f->cboNumLettersForRow->currentData().toInt(), 1);
}

// The dial keeps what the test before gave the size bar, the contrast bar and the cursor.
TEST_F(PosterWindow, TheDialLeavesTheBarsAndTheCursorAsTheTestBeforeLeftThem) {
    frmPoster* f = open(7);
    // The duochrome chart is chosen first because it has a white cursor, unlike the red one of the
    // other charts, so a reset would be noticed.
    f->optTest_Click(3);
    f->scrollSize->setLogicalValue(2);
    f->scrollContrast->setValue(3);
    const int32_t min = f->scrollSize->Min();
    const int32_t max = f->scrollSize->Max();
    // With a single page the value 2 could not be set, and the comparison after the dial would
    // prove nothing.
    ASSERT_GT(max, min);
    f->optTest_Click(8);
    EXPECT_EQ(f->poster().TestType(), 10);
    EXPECT_EQ(f->scrollSize->Min(), min);
    EXPECT_EQ(f->scrollSize->Max(), max);
    EXPECT_EQ(f->scrollSize->Value(), 2);
    EXPECT_EQ(f->scrollContrast->value(), 3);
    EXPECT_EQ(f->shapeCursor->palette().color(QPalette::Window), kWhiteCursor);
}

// Choosing a test starts from plain colours, as the unticked box shows.
TEST_F(PosterWindow, ANewTestStartsInPlainColours) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    f->chkInvert->setChecked(true);
    EXPECT_EQ(f->poster().PosterBackColor(), kText);
    f->optTest_Click(2);
    EXPECT_FALSE(f->chkInvert->isChecked());
    EXPECT_FALSE(f->invertedColours());
    EXPECT_EQ(f->poster().PosterBackColor(), kPaper);
}

// A bar gives the focus to the last button chosen, else to its first; a button that cannot take it passes
// it to the first one that can.
TEST_F(PosterWindow, ABarsFocusGoesToTheFirstButtonThatCanTakeIt) {
    // This window has only tests 4 and 5 enabled, so the first button of the bar cannot take the
    // focus.
    frmPoster* f = open(1);
    ASSERT_EQ(enabledTests(f), (std::set<int>{4, 5}));
    f->ShowTestBar(true);
    EXPECT_EQ(f->focusWidget(), f->optTest[4]);
    EXPECT_FALSE(f->barsHidden());
    // Choosing 5 makes it the last button chosen, which must then win over 4, the first one able
    // to take the focus.
    f->optTest_Click(5);
    f->ShowTestBar(true);
    EXPECT_EQ(f->focusWidget(), f->optTest[5]);
    f->ShowTestBar(false);

    frmPoster* g = open(7);
    // The binocular chart hides optotype buttons 0 to 6, which leaves only the two glyph buttons
    // as candidates.
    g->optTest_Click(6);
    g->hide();
    g->show();
    QApplication::processEvents();
    // -1 means that no optotype button counts as the last one chosen, so the bar has to look for
    // one that can take the focus.
    ASSERT_EQ(g->lastOptotypeButton(), -1);
    g->ShowOptotypeBar(true);
    EXPECT_EQ(g->focusWidget(), g->optOpto[8]);
    EXPECT_FALSE(g->picTop->isVisible());
}

// Every button shows a picture of its own.
TEST_F(PosterWindow, EveryTestAndOptotypeButtonHasAPictureOfItsOwn) {
    frmPoster* f = open(7);
    for (const auto* buttons : {&f->optTest, &f->optOpto}) {
        // A new set for each bar, so pictures have to differ within a bar but may recur in the
        // other one.
        std::set<QByteArray> pictures;
        for (const auto& [index, button] : buttons->elements()) {
            const QImage image = button->icon().pixmap(button->iconSize()).toImage();
            ASSERT_FALSE(image.isNull()) << button->objectName().toStdString();
            // Compares the pixels themselves; equal pictures collapse into one entry. The byte
            // array makes its own copy, which is needed because the image is gone after this pass
            // of the loop.
            pictures.insert(
                QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
        }
        EXPECT_EQ(pictures.size(), 9u);
    }
    EXPECT_FALSE(f->cmdTolvan->icon().isNull());
}

}  // namespace

// A chart with no page (no left scale on a letter chart) or with no letter on its rows (a binocular glyph
// set on a letter chart) is refused before anything changes: the chart shown stays as it was.
TEST_F(PosterWindow, AChartWithoutPagesOrLettersIsRefusedAndTheChartShownStays) {
    // In these rows `set` 0 means that the test button is clicked; any other value is the optotype
    // button to click on the LogMAR chart already showing.
    const struct {
        const char* name;
        int16_t button;
        int16_t set;
        std::function<void()> options;
    } cases[] = {
        {"LogMAR without a left scale", 0, 0, [] { gAppOptions->LogMar().setLeftScale(4); }},
        {"flag without a left scale", 2, 0, [] { gAppOptions->Flag().setLeftScale(4); }},
        {"duochrome without a left scale", 3, 0, [] { gAppOptions->DualColor().setLeftScale(4); }},
        {"LogMAR in the binocular spots", 0, 8, [] {}},
        {"LogMAR in the binocular ellipses", 0, 7, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the left scale that the case before removed, otherwise the first chart of this
        // case would be refused as well.
        gAppOptions->LoadOptions();
        frmPoster* f = open(7);
        // A Sloan chart on the screen first.
        f->optTest_Click(0);
        // Button 1 gives set 2, which differs from the set a LogMAR click starts with, so a
        // refused chart that still reset the set would be caught.
        f->optOpto_Click(1);
        ASSERT_EQ(f->poster().TestType(), 1);
        // A deep copy, so that later painting on the surface cannot change the picture kept for
        // comparison.
        const QImage shown = f->picPoster->image().copy();
        const int32_t pages = f->poster().pages().count();
        // Comes after the first chart is up, because the changed options would refuse that one
        // too. The box is then emptied of its distance message, leaving only the refusal to count.
        c.options();
        box->clear();
        if (c.set == 0) {
            f->optTest_Click(c.button);
        } else {
            f->optOpto_Click(c.set);
        }
        // Must stop the test on failure, since the next line reads the first entry.
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1380));
        EXPECT_EQ(f->poster().TestType(), 1);
        EXPECT_EQ(f->poster().OptoType(), 2);
        EXPECT_EQ(f->poster().pages().count(), pages);
        EXPECT_EQ(f->picPoster->image(), shown);
        f->unloadWindow();
    }
    // The options are global; reading them again removes the last case's change before other tests
    // run.
    gAppOptions->LoadOptions();
}

// Every page of every letter chart, in every set of symbols, is drawn with the letters its set-up made
// ready: a key that shows another page makes none.
TEST_F(PosterWindow, TheSetUpMakesReadyEveryLetterItsPagesDraw) {
    const std::vector<int16_t> letterSets = {0, 1, 2, 3, 4, 5, 6};
    const struct {
        const char* name;
        int16_t button;
        std::vector<int16_t> sets;  // none: the chart's own
    } charts[] = {
        {"LogMAR", 0, letterSets},       {"ETDRS", 1, {}},
        {"flag", 2, letterSets},         {"duochrome", 3, letterSets},
        {"Pelli-Robson", 4, letterSets}, {"MARS", 5, letterSets},
        {"binocular", 6, {7, 8}},
    };
    frmPoster* f = open(7);
    int multiPage = 0;
    for (const auto& chart : charts) {
        // A chart without sets of its own choosing still gets one pass, marked by -1.
        const std::vector<int16_t> sets = chart.sets.empty() ? std::vector<int16_t>{-1} : chart.sets;
        for (const int16_t set : sets) {
            SCOPED_TRACE(testing::Message() << chart.name << ", symbols " << set);
            // Right before the chart's last set-up the faces forget their masks, as when the fonts change:
            // the masks of the charts before would hide what this set-up leaves out.
            const auto forget = [] { Q_EMIT qGuiApp->fontDatabaseChanged(); };
            // Only the ETDRS chart asks for a distance, and it has a single pass, so one answer is
            // enough.
            if (chart.button == 1) {
                // The farthest distance offered: the chart takes the most pages.
                dialogs.then([](QDialog* d) {
                    auto* distance = qobject_cast<frmSelTestDistance*>(d);
                    ASSERT_NE(distance, nullptr);
                    distance->scrollDistance->setValue(distance->scrollDistance->maximum());
                    ScriptedModals::confirm()(d);
                });
            }
            quint64 atStart = 0;
            // The count must begin just before the last set-up. For a chart with its own set that
            // is the test click; for the others it is the optotype click, so the masks made by the
            // test click with its starting set are forgotten in between.
            if (set < 0) {
                forget();
                atStart = FontCell::masksMade();
                f->optTest_Click(chart.button);
            } else {
                f->optTest_Click(chart.button);
                forget();
                atStart = FontCell::masksMade();
                f->optOpto_Click(set);
            }
            // Not refused: the chart is the one chosen.
            ASSERT_EQ(f->poster().TestType(), chart.button + 1);
            // The binocular buttons give the sets 9 and 8.
            ASSERT_EQ(f->poster().OptoType(), set < 0 ? 2 : set <= 6 ? set + 1 : 16 - set);
            const int32_t pages = f->poster().pages().count();
            ASSERT_GT(pages, 0);
            multiPage += pages > 1 ? 1 : 0;
            const quint64 before = FontCell::masksMade();
            // Shows that the faces really had forgotten and that the set-up made masks; otherwise
            // a count of zero while paging would prove nothing.
            EXPECT_GT(before, atStart);
            for (int32_t page = 1; page <= pages; ++page) {
                f->scrollSize->setLogicalValue(page);
                // If the page did not change, the loop would keep drawing the same letters and the
                // final count would be meaningless.
                ASSERT_EQ(f->poster().CurrentScrollIndex(), page);
                EXPECT_GT(f->poster().LetterCountCurrentScroll(), 0) << "page " << page;
            }
            // Turning through all the pages must leave the counter where the set-up left it.
            EXPECT_EQ(FontCell::masksMade() - before, 0u);
        }
    }
    // Most charts have pages that only a key shows.
    EXPECT_GT(multiPage, 20) << multiPage;
}
