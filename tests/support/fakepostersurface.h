#pragma once

#include <QString>
#include <cmath>
#include <cstdint>

#include "chart/postersurface.h"
#include "platform/picturesurface.h"

// A chart window's controls as plain values around a real picture: the test sets the picture and label
// sizes and reads what the chart object wrote, the drawing in the picture's image included. The picture is
// an offscreen PictureSurface of width x height twips at 96 DPI (15 twips a pixel, as twipsPixel says); the
// labels are 1200 x 300 twips, the size the chart window gives them.
class FakePosterSurface : public PosterSurface {
public:
    struct Label {
        QString caption;
        int32_t foreColor = 0;
        double left = 0;
        double top = 0;
        double width = 1200;
        double height = 300;
        bool visible = false;
    };
    struct Cursor {
        double left = 0;
        double top = 0;
        double width = 0;
        bool visible = false;
    };

    double width = 0;
    double height = 0;
    double twipsPixel = 15;
    ScaleMode mode = ScaleMode::Twips;
    Label labels[2];
    Cursor cursor;
    bool pictureVisible = true;
    // How often the picture went from hidden to shown.
    int pictureShows = 0;

    FakePosterSurface(double widthTwips = 0, double heightTwips = 0)
        : width(widthTwips), height(heightTwips) {}

    Label& label(ScaleName name) { return labels[name == ScaleName::Left ? 0 : 1]; }
    const Label& label(ScaleName name) const { return labels[name == ScaleName::Left ? 0 : 1]; }

    double pictureWidth() const override { return width; }
    double pictureHeight() const override { return height; }
    double pictureScaleWidth() const override {
        return mode == ScaleMode::Twips ? width : width / twipsPixel;
    }
    double pictureScaleHeight() const override {
        return mode == ScaleMode::Twips ? height : height / twipsPixel;
    }
    ScaleMode pictureScaleMode() const override { return mode; }
    void setPictureScaleMode(ScaleMode m) override {
        mode = m;
        picture_.setScaleMode(m == ScaleMode::Twips ? PictureSurface::ScaleMode::Twips
                                                    : PictureSurface::ScaleMode::Pixels);
    }
    double twipsPerPixel() const override { return twipsPixel; }

    // The picture follows width and height, also when a test changed them since.
    PictureSurface& picture() override {
        picture_.resize(int(std::lround(width / twipsPixel)), int(std::lround(height / twipsPixel)));
        return picture_;
    }
    void setPictureVisible(bool visible) override {
        if (visible && !pictureVisible) {
            ++pictureShows;
        }
        pictureVisible = visible;
    }

    void setScaleNameCaption(ScaleName name, const QString& caption) override {
        label(name).caption = caption;
    }
    void setScaleNameForeColor(ScaleName name, int32_t colour) override { label(name).foreColor = colour; }
    void moveScaleName(ScaleName name, double left, double top) override {
        label(name).left = left;
        label(name).top = top;
    }
    double scaleNameWidth(ScaleName name) const override { return label(name).width; }
    double scaleNameHeight(ScaleName name) const override { return label(name).height; }
    void setScaleNameVisible(ScaleName name, bool visible) override { label(name).visible = visible; }

    void moveCursorShape(double left, double top, double w) override {
        cursor.left = left;
        cursor.top = top;
        cursor.width = w;
    }
    void setCursorShapeVisible(bool visible) override { cursor.visible = visible; }

private:
    PictureSurface picture_;
};
