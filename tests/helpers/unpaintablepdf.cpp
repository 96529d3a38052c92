// A PDF that cannot be painted, for a program started with this library in LD_PRELOAD: a painter refuses to
// begin on a PDF writer, as on a device it cannot paint; every other device paints as it does.
#include <dlfcn.h>

#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>

bool QPainter::begin(QPaintDevice* device) {
    using Begin = bool (*)(QPainter*, QPaintDevice*);
    static const auto real = reinterpret_cast<Begin>(dlsym(RTLD_NEXT, "_ZN8QPainter5beginEP12QPaintDevice"));
    if (dynamic_cast<QPdfWriter*>(device)) {
        return false;
    }
    return real(this, device);
}
