#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPalette>
#include <QStandardItemModel>
#include <QTableView>

#include "platform/colourcelldelegate.h"
#include "platform/colournumber.h"
#include "platform/vb.h"

namespace {

// The colour a grid shows in the middle of its first cell, holding the text.
QRgb paintedCell(const QString& text, const QPalette& palette) {
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text);
    QTableView grid;
    grid.setPalette(palette);
    grid.setModel(&model);
    grid.setItemDelegateForColumn(0, new ColourCellDelegate(&grid));
    grid.resize(200, 100);
    grid.show();
    QApplication::processEvents();
    const QRect cell = grid.visualRect(model.index(0, 0));
    const QImage image = grid.viewport()->grab().toImage();
    return image.pixel(cell.center());
}

}  // namespace

// A plain patch in the colour the text's leading number holds, whatever follows it; system colours in the
// palette's colours; a text with no number, or a number beyond 32 bits, black.
TEST(ColourCell, PaintsTheColourNumberOfTheText) {
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Button, QColor(0x11, 0x22, 0x33));
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0x44, 0x55, 0x66));
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0x77, 0x88, 0x99));
    palette.setColor(QPalette::Active, QPalette::Base, QColor(0xFE, 0xFE, 0xFE));
    palette.setColor(QPalette::Active, QPalette::Text, QColor(0x01, 0x02, 0x03));
    struct Case {
        const char* text;
        QRgb painted;
    };
    const Case cases[] = {
        {"255", qRgb(255, 0, 0)},
        {"65280", qRgb(0, 255, 0)},
        {"16711680", qRgb(0, 0, 255)},
        {"16777088", qRgb(0x80, 0xFF, 0xFF)},
        {"12648447", qRgb(0xFF, 0xFF, 0xC0)},
        {"  4210752 grey", qRgb(0x40, 0x40, 0x40)},
        {"&H00FF00", qRgb(0, 255, 0)},
        {"&HFF", qRgb(255, 0, 0)},
        // Four hexadecimal digits are a 16-bit number: negative, so a reference to no scheme colour.
        {"&H80FF", qRgb(0, 0, 0)},
        {"&H8000000F", qRgb(0x11, 0x22, 0x33)},
        {"-2147483633", qRgb(0x11, 0x22, 0x33)},
        {"-2147483635", qRgb(0x44, 0x55, 0x66)},
        {"-2147483630", qRgb(0x77, 0x88, 0x99)},
        {"-2147483643", qRgb(0xFE, 0xFE, 0xFE)},
        {"-2147483640", qRgb(0x01, 0x02, 0x03)},
        {"-2147483000", qRgb(0, 0, 0)},
        {"254.5", qRgb(254, 0, 0)},
        {"255.5", qRgb(0, 1, 0)},
        {"254.6", qRgb(255, 0, 0)},
        {"", qRgb(0, 0, 0)},
        {"red", qRgb(0, 0, 0)},
        {"4294967295", qRgb(0, 0, 0)},
        {"-2147483648.6", qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paintedCell(QString::fromLatin1(c.text), palette), c.painted) << c.text;
    }
}

TEST(ColourCell, ButtonFaceIsTheNumberOfANewGroup) {
    EXPECT_EQ(colournumber::kButtonFace, -2147483633);
    EXPECT_EQ(QString::number(colournumber::kButtonFace), QStringLiteral("-2147483633"));
}
