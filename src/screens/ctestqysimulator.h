#pragma once

#include <QString>
#include <memory>

#include "chart/ctestscaleitem.h"
#include "platform/collection.h"
#include "platform/property.h"

class PictureSurface;

// The sentence reading test of the low-vision screen: one enabled sentence of the current language that
// fits across the picture at the largest letter size, and the series of letter sizes from 3 mm up to that
// size, each row with the decimal acuity it stands for at the reading distance of 0.5 m.
class CTestQySimulator {
public:
    CTestQySimulator();

    // Target decimal acuity: the largest size is the one it resolves at the reading distance.
    VELTRIX_PROPERTY(double, TargetVisus, 0)
    // The chosen sentence in upper case; empty when none fits.
    VELTRIX_PROPERTY(QString, Sentence, {})

public:
    // The rows, smallest size first; CharSizeMm and Visus are the fields in use.
    std::shared_ptr<Collection<CTestScaleItem>> ProgressionItems() const { return items_; }

    // Blacks the picture out, chooses the sentence in the random order of the program's random source, and
    // builds the rows. The picture's scale is in pixels.
    void PrepareTest(PictureSurface& picture);
    // Draws the sentence centred, white on black, at the size of row index; an index outside the rows
    // leaves the picture as it is.
    void printSentence(PictureSurface& picture, int32_t index);

    double largestSizeMm() const { return largestSizeMm_; }

private:
    static double CalcCharSizeMm(double distance, double visus);
    static double CalcVisusForSize(double distance, double sizeMm);
    void buildRows();

    std::shared_ptr<Collection<CTestScaleItem>> items_;
    double largestSizeMm_ = 0;
};
