#pragma once

#include <QRect>
#include <QString>
#include <cstdint>

#include "platform/screenprovider.h"

// One display monitor: its handle, output name, monitor and work-area rectangles in virtual-screen pixels,
// the primary flag, and the two mode changes of the display behind it.
class cMonitor {
public:
    bool IsPrimary() const { return primary_; }
    MonitorHandle hMonitor() const { return handle_; }
    const QString& Name() const { return name_; }
    int32_t Left() const { return rect_.left(); }
    int32_t Top() const { return rect_.top(); }
    int32_t Width() const { return rect_.width(); }
    int32_t Height() const { return rect_.height(); }
    int32_t WorkLeft() const { return work_.left(); }
    int32_t WorkTop() const { return work_.top(); }
    int32_t WorkWidth() const { return work_.width(); }
    int32_t WorkHeight() const { return work_.height(); }

    // Turns the display to the orientation (0 landscape, 1 portrait): landscape shows the longer side as
    // the width, portrait as the height. A display that shows that shape already is left alone. Returns
    // a DisplayChange result.
    int32_t RotateDisplay(int32_t orientation);
    // Sets the display to width by height pixels as shown, each rounded to the nearest whole number, a tie
    // to the even one. Returns a DisplayChange result.
    int32_t ChangeRes(float width, float height);

    // Fills the object from the screen list; a handle the list no longer has leaves it empty.
    void Init(MonitorHandle handle);

private:
    MonitorHandle handle_ = 0;
    QString name_;
    QRect rect_;
    QRect work_;
    bool primary_ = false;
};
