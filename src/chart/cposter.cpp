#include "chart/cposter.h"

#include "chart/postersurface.h"

void CPoster::setPosterSize(PosterSurface& surface) {
    surface_ = &surface;
    setPosterWidth(surface.pictureWidth());
    setPosterHeight(surface.pictureHeight());
}

void CPoster::PrepareTest() {
    switch (TestType()) {
        case 1:
            prepareLogMarTest();
            break;
        case 2:
            prepareEtdrsTest();
            break;
        case 3:
            prepareFlagTest();
            break;
        case 4:
            prepareDualColorTest();
            break;
        case 5:
            preparePelliRobsonTest();
            break;
        case 6:
            prepareMarsTest();
            break;
        case 7:
            prepareBinocularTest();
            break;
        case 8:
            prepareBlindSpotTest();
            break;
        case 10:
            prepareAstigmaticTest();
            break;
        default:
            break;
    }
}

void CPoster::dropChart() {
    rows_->clear();
    pages_->clear();
}

void CPoster::setScrollRangeToPages() {
    setScrollMin(1);
    setScrollMax(pages_->count());
}

// Each paged chart drops the previous chart, lays out its own rows and pages, and sets the scroll range
// over them; without a layout of its own yet, each leaves an empty chart with no pages.
void CPoster::prepareLogMarTest() {
    dropChart();
    setScrollRangeToPages();
}

void CPoster::prepareEtdrsTest() {
    dropChart();
    setScrollRangeToPages();
}

void CPoster::prepareFlagTest() {
    dropChart();
    setScrollRangeToPages();
}

void CPoster::prepareDualColorTest() {
    dropChart();
    setScrollRangeToPages();
}

void CPoster::preparePelliRobsonTest() {
    dropChart();
    setScrollRangeToPages();
}

void CPoster::prepareMarsTest() {
    dropChart();
    setScrollRangeToPages();
}

void CPoster::prepareBinocularTest() {
    dropChart();
    setScrollRangeToPages();
}

// The blind-spot and dial charts have no rows: the chart of an earlier preparation stays, and the size
// control runs over ten steps. Every set-up of the blind spot starts a new measurement.
void CPoster::prepareBlindSpotTest() {
    setBlindTestCurrentXTwips(0);
    setScrollMin(1);
    setScrollMax(10);
}

void CPoster::prepareAstigmaticTest() {
    setScrollMin(1);
    setScrollMax(10);
}
