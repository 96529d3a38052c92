#pragma once

#include <QString>
#include <cstdint>

#include "chart/postersurface.h"

// A chart window's controls as plain values: the test sets the picture and label sizes and reads what
// the chart object wrote.
class FakePosterSurface : public PosterSurface {
public:
    struct Label {
        QString caption;
        int32_t foreColor = 0;
        double left = 0;
        double top = 0;
        double width = 0;
        double height = 0;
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
    void setPictureScaleMode(ScaleMode m) override { mode = m; }
    double twipsPerPixel() const override { return twipsPixel; }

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
};
