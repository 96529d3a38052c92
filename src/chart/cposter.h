#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

#include "chart/cscrollitem.h"
#include "chart/ctestscaleitem.h"
#include "platform/collection.h"
#include "platform/property.h"

class PictureSurface;
class PosterSurface;

// The chart object of the chart window: the settings of the test as properties, the rows and pages of
// the chart, and its preparation by test type. The window configures it, hands it its surface with
// setPosterSize, asks for PrepareTest and then for pages. Sizes and positions are twips of the picture,
// distances metres, colours 0x00BBGGRR.
class CPoster : public QObject {
    Q_OBJECT

public:
    explicit CPoster(QObject* parent = nullptr) : QObject(parent) {}

    // Keeps the surface (replacing the one kept before) and takes the picture's current size, so that
    // the chart follows the window: the window calls it before every preparation and drawing.
    void setPosterSize(PosterSurface& surface);

    // The preparation of TestType: 1 LogMAR, 2 ETDRS, 3 flag, 4 duochrome, 5 Pelli-Robson, 6 MARS,
    // 7 binocular, 8 blind spot, 10 astigmatic dial; any other type changes nothing.
    void PrepareTest();
    // Makes ready what drawing the letters of every row will need, ahead of the first page that shows them.
    void PrepareGlyphs() const;

    // Draws page vnScrollIndex of the last preparation into the surface's picture, composed while the
    // picture is hidden and shown whole at the end; the letter pages put the scale names above their first
    // row. With the row and position of one letter (both other than -1) only that letter is inked, as the
    // mask wants; every letter of the page is still counted and given its cursor place. The blind-spot
    // chart takes the page number as its size step; the dial ignores it. TestType 9 or any other type
    // outside the charts draws nothing and changes nothing. VbError for a page outside the pages, a chart
    // without a surface, or a binocular row without letters.
    // The movers draw the pages they change to through it, so a chart object built on this one that
    // draws its own tests has them drawn by its own rules.
    virtual void ShowTest(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                          int32_t vnSingleLetterColIndex);

    // The page last drawn: its first and last row and its number.
    int32_t CurrentStartIndex() const { return currentStartIndex_; }
    int32_t CurrentEndIndex() const { return currentEndIndex_; }
    int32_t CurrentScrollIndex() const { return currentScrollIndex_; }
    // The blind-spot chart last drawn, twips: the centre of the fixation ring and the radius of each disc
    // of the moving target.
    double BlindTestFixationX() const { return blindTestFixationX_; }
    double BlindTestFixationY() const { return blindTestFixationY_; }
    double BlindTestTargetRadius() const { return blindTestTargetRadius_; }

    // The rows (largest optotype first) and pages of the last preparation, for reading.
    const Collection<CTestScaleItem>& rows() const { return *rows_; }
    const Collection<CScrollItem>& pages() const { return *pages_; }

    // Viewing distances tried from TestDistanceMeter down in steps of 0.5 m to 0: the largest at which
    // the whole ETDRS chart fits, and the largest at which its first row fits the width. Either is 0
    // when no distance qualified, which the caller must take as "does not fit".
    void CalculateDistanceTestEtdrs(double& vdTestDiastanceBestFit, double& vdTestDistanceNoBestFit) const;
    // The largest tried distance at which the first duochrome row fits the width with
    // NumMaxLettersForRow, NumMaxLettersForRow - 2, ... down to 2 letters; 0 when none does.
    double CalculateDistanceTestDualColor() const;

    VELTRIX_PROPERTY(QString, ExcludeLetterList, {})
    VELTRIX_PROPERTY(int32_t, OptoType, 0)
    VELTRIX_PROPERTY(int32_t, TestType, 0)
    VELTRIX_PROPERTY(double, PosterWidth, 0)
    VELTRIX_PROPERTY(double, PosterHeight, 0)
    VELTRIX_PROPERTY(double, PosterTopMargin, 0)
    VELTRIX_PROPERTY(double, PosterBottomMargin, 0)
    // Widths of the scale columns.
    VELTRIX_PROPERTY(double, PosterLeftMargin, 0)
    VELTRIX_PROPERTY(double, PosterRightMargin, 0)
    // Page range of the last preparation; the size control of blind spot and dial has ten positions.
    VELTRIX_PROPERTY(int32_t, ScrollMax, 0)
    VELTRIX_PROPERTY(int32_t, ScrollMin, 0)
    // Background, and start colour of the contrast gradient.
    VELTRIX_PROPERTY(int32_t, PosterBackColor, 0)
    // Optotypes and binocular symbols, and end colour of the contrast gradient.
    VELTRIX_PROPERTY(int32_t, LetterForeColor, 0)
    VELTRIX_PROPERTY(int32_t, ScaleForeColor, 0)
    // Scale types 0 to 4; the left one also chooses the rows.
    VELTRIX_PROPERTY(int32_t, LeftScaleType, 0)
    VELTRIX_PROPERTY(int32_t, RightScaleType, 0)
    VELTRIX_PROPERTY(double, EtdrsTestDistance, 0)
    // Upper bound of letters per row; on the ETDRS chart the letters of every row.
    VELTRIX_PROPERTY(int32_t, NumMaxLettersForRow, 0)
    // 0: pages of as many rows as fit, otherwise one row a page; the row count of the binocular chart.
    VELTRIX_PROPERTY(int32_t, NumRows, 0)
    VELTRIX_PROPERTY(int32_t, LetterCountCurrentScroll, 0)
    VELTRIX_PROPERTY(double, DualColorTestDistance, 0)
    VELTRIX_PROPERTY(int32_t, PosterLeftSidebackColor, 0)
    VELTRIX_PROPERTY(int32_t, PosterRightSidebackColor, 0)
    // Distance and acuity that size the optotypes of the contrast and binocular charts.
    VELTRIX_PROPERTY(double, ContrastTestDistance, 0)
    VELTRIX_PROPERTY(double, ContrastTestVisus, 0)
    // Whether the 14 ETDRS rows need more than one page.
    VELTRIX_PROPERTY(bool, EtdrsScrollEnabled, false)
    VELTRIX_PROPERTY(int32_t, PosterTopSideBackColor, 0)
    VELTRIX_PROPERTY(int32_t, PosterBottomSidebackColor, 0)
    VELTRIX_PROPERTY(int32_t, CursorRowIndex, 0)
    VELTRIX_PROPERTY(int32_t, CursorColIndex, 0)
    // Kept for the window; nothing of the chart depends on it.
    VELTRIX_PROPERTY(double, BlindTestDistance, 0)
    // x of the moving blind-spot target.
    VELTRIX_PROPERTY(double, BlindTestCurrentXTwips, 0)
    // 0 right, 1 left.
    VELTRIX_PROPERTY(int32_t, EyeType, 0)

public:
    // The pointed letter, CursorRowIndex and CursorColIndex, moved on the page shown (CurrentScrollIndex;
    // vnScrollIndex is not read). veDirection 0 points at the first letter of the page, 1 one letter back,
    // 2 one forward in the reading order, any other value nowhere new; a step across the page's edge
    // changes the page. MoveCursor and MoveMask read the charts paged from the bottom (back is the page
    // above, a higher page number), the FromTop movers those paged from the top. A step that would lead
    // to a letter the chart does not have points at the first letter of the page shown instead (row and
    // position 0 when that page has none). The cursor movers then place shapeCursor under the letter, the
    // mask movers draw the page with that letter alone.
    void MoveCursor(int32_t vnScrollIndex, int32_t veDirection);
    void MoveMask(int32_t vnScrollIndex, int32_t veDirection);
    void MoveCursorFromTop(int32_t vnScrollIndex, int32_t veDirection);
    void MoveMaskFromTop(int32_t vnScrollIndex, int32_t veDirection);

    // Raises LetterClick for the first letter of page vnScrollIndex whose hit square holds the point
    // (twips of the picture): as wide as the letter's cursor, as high as it is wide, its bottom on the
    // cursor line, bounds included. A page the chart does not have, and a letter without a glyph, is no
    // hit; the test raises no error.
    void LetterClicked(int32_t vnScrollIndex, int32_t vnMouseX, int32_t vnMouseY);

    // A row's decimal acuity, its left scale value, and a letter's contrast, each at two decimals with
    // halves to even; 0 for a chart without rows (and for row 0 of the left scale value). VbError
    // SubscriptOutOfRange for a row or letter the chart does not have.
    double getProgressionItemVisus(int32_t vnRow) const;
    double getProgressionItemVisusLogMarForETDRS(int32_t vnRow) const;
    double getProgressionItemContrastPercent(int32_t vnRow, int32_t vnCol) const;

    // One step of the blind-spot target, 100 twips away from the fixation ring towards the far side for
    // EyeType (left for 1), back to the ring from rest or at the far margin; drawn over the chart as three
    // discs of the target radius one above the other.
    void BlindTestMoveCursor();
    // Shows the angles of the two marks (vdXTwips the first, the target's place the second) and of their
    // mean distance at 500 mm, then puts the target at rest and draws the chart of size step vnScrollIndex
    // again. VbError before any message when the calibration in use has no box width.
    void BlindTestStopCursor(int32_t vnScrollIndex, double vdXTwips);

protected:
    // The two marks of a blind-spot measurement seen from 500 mm, in degrees: the first mark (the x
    // passed), the target's place, and the angle of their mean distance (not the mean of the angles).
    struct BlindSpotAngles {
        double first = 0;
        double second = 0;
        double mean = 0;
    };
    // Whether the calibration in use has the box width that turns twips into millimetres.
    static bool blindSpotCalibrated();
    // VbError when the calibration has no box width.
    BlindSpotAngles measureBlindSpot(double vdXTwips) const;
    // Labels 97 to 99 with the angles at two decimals, each line ended by a line feed.
    static QString blindSpotAnglesText(const BlindSpotAngles& angles);

    // How a page's rows are measured when they are fitted into the free height and centred: with a blank
    // of the lower row's height between two rows, as the drawing stacks them, or of the upper row's.
    enum class RowGap { Lower, Own };
    // A new chart on the rows given: letters one box width apart across each row, pages from the last row
    // up (one row a page when NumRows is not 0), and the scroll range over them.
    void layOutSpacedLetterRows(const std::shared_ptr<Collection<CTestScaleItem>>& rows, bool pairs,
                                RowGap gap);
    void dropChart();
    void prepareBlindSpotTest();
    void DrawLetterChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                         int32_t vnSingleLetterColIndex);
    void DrawBlindSpotChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                            int32_t vnSingleLetterColIndex);

private:
    enum class ReadingOrder { FromBottom, FromTop };
    // How a mover's page change draws the new page: whole, with the letter pointed before the step alone,
    // or not at all until the mover draws at its end.
    enum class PageDraw { WholePage, PointedLetter, Deferred };
    void stepPointer(ReadingOrder order, PageDraw draw, int32_t direction);
    void changePage(int32_t page, PageDraw draw);
    bool hasLetter(int32_t row, int32_t col) const;
    // 0 for a row the chart does not have.
    int32_t letterCount(int32_t row) const;
    void pointAtFirstLetterOfPageShown();
    void placeCursorShape();
    void drawPointedLetterAlone();

signals:
    // The letter at position vnCol of row vnRow was clicked.
    void LetterClick(int32_t vnRow, int32_t vnCol);

private:
    void prepareLogMarTest();
    void prepareEtdrsTest();
    void prepareFlagTest();
    void prepareDualColorTest();
    void preparePelliRobsonTest();
    void prepareMarsTest();
    void prepareBinocularTest();
    void prepareAstigmaticTest();

    // The frame of every paged preparation: nothing of the previous chart survives (dropChart), and the
    // scroll range covers the pages built.
    void setScrollRangeToPages();

    // Optotype boxes of width w that fit across the free width between the scale columns.
    int32_t getNumLettersForRow(int32_t w) const;
    int32_t getNumLettersForRowPairs(int32_t w) const;
    int32_t getNumLettersForRowTriplets(int32_t w) const;
    int32_t getMaxNumLettersForRow(int32_t w) const;
    // Height of rows a to b as the drawing stacks them: a blank of its own height before (NextGap) or
    // after (OwnGap) every row but the outer one.
    double getRowsHeightNextGap(int32_t a, int32_t b) const;
    double getRowsHeightOwnGap(int32_t a, int32_t b) const;

    double freeWidth() const;
    double freeHeight() const;
    // Paging: pages ending with each row from the last up, or beginning with each row from the first.
    void buildBackwardPages(RowGap gap);
    void buildForwardPages(bool firstRowAlone);
    void buildSingleRowPages(bool lastRowFirst);
    void addPage(int32_t start, int32_t end, double blockHeight);
    // The rows of a letter chart at a distance, letters one box width apart, centred in the picture.
    void takeRows(const std::shared_ptr<Collection<CTestScaleItem>>& rows);
    void placeSpacedLetters(CTestScaleItem& row, const QStringList& glyphs, int32_t n) const;
    void prepareSpacedLetterChart(double distance, bool pairs);
    void prepareContrastChart(bool mars);

    // The other drawers of ShowTest, each with its three arguments.
    void DrawContrastChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                           int32_t vnSingleLetterColIndex);
    void DrawDualColorChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                            int32_t vnSingleLetterColIndex);
    void DrawBinocularChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                            int32_t vnSingleLetterColIndex);
    void DrawAstigmaticChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                             int32_t vnSingleLetterColIndex);

    // The backgrounds of the letter pages, painted over the picture before its rows.
    enum class PageBackground { Erased, DualColorHalves, BinocularBands };
    // The letter pages: background, scale names (hidden on the contrast charts), then every row of the
    // page with its scale values, letters and cursor places; the page becomes the background picture.
    void drawLetterPage(int32_t page, int32_t singleRow, int32_t singleCol, PageBackground background,
                        bool namesVisible, bool ownLetterColours);
    void paintDualColorHalves(PictureSurface& picture) const;
    void paintBinocularBands(PictureSurface& picture, int32_t top) const;
    PosterSurface& requireSurface() const;

    // The optotype face of OptoType; empty outside the sets.
    QString getOptotypeFontName() const;
    // The caption of a scale-name label; empty for type 4 and any unknown type.
    static QString getScaleName(int32_t scaleType);
    // The text in the scale values' font, centred between 0 and x (left column) or between x and x plus
    // the column width (right column), its top at y.
    void PrintScaleValue(PictureSurface& picture, const QString& text, int32_t columnWidth, int32_t x,
                         int32_t y, bool rightColumn) const;
    // The letters of the row with the top of their cells at top, in LetterForeColor or, for the contrast
    // rows, each in its own colour; only the letter at singleCol of singleRow unless both are -1.
    void PrintRowLetters(PictureSurface& picture, int32_t row, const QString& face, int32_t top,
                         int32_t singleRow, int32_t singleCol) const;
    void PrintRowContrastLetters(PictureSurface& picture, int32_t row, const QString& face, int32_t top,
                                 int32_t singleRow, int32_t singleCol) const;
    void printLetters(PictureSurface& picture, int32_t row, const QString& face, int32_t top,
                      int32_t singleRow, int32_t singleCol, bool ownColours) const;

    PosterSurface* surface_ = nullptr;
    int32_t currentStartIndex_ = 0;
    int32_t currentEndIndex_ = 0;
    int32_t currentScrollIndex_ = 0;
    double blindTestFixationX_ = 0;
    double blindTestFixationY_ = 0;
    double blindTestTargetRadius_ = 0;
    // The dial as last drawn on a picture without a background picture: every page of it is the same
    // drawing, so a page copies it instead of drawing its bars again.
    struct DialDrawing {
        QSize pictureSize;
        int32_t backColor = 0;
        int32_t foreColor = 0;
        int barWidth = 0;
        double rx = 0;
        double ry = 0;
        QPoint at;
        QImage pixels;
        double currentX = 0;
        double currentY = 0;
    };
    std::shared_ptr<DialDrawing> dial_;
    std::shared_ptr<Collection<CTestScaleItem>> rows_ = std::make_shared<Collection<CTestScaleItem>>();
    std::shared_ptr<Collection<CScrollItem>> pages_ = std::make_shared<Collection<CScrollItem>>();
};
