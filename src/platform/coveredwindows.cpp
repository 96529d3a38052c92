#include "platform/coveredwindows.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {

bool isNormalWindow(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !(w->windowFlags() & Qt::WindowStaysOnTopHint);
}

}  // namespace

CoveredWindows::CoveredWindows(QWidget* cover) : QObject(cover), cover_(cover) {
    cover_->installEventFilter(this);
}

CoveredWindows::~CoveredWindows() {
    restoreAll();
}

bool CoveredWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cover_) {
        switch (event->type()) {
            case QEvent::Show:
                // What is on the screen now lies beneath; what opens later stands over the cover. A hidden
                // window needs no store either, until it is shown.
                beneath_.clear();
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w != cover_ && !cover_->isAncestorOf(w) && isNormalWindow(w)) {
                        beneath_.emplace_back(w);
                    }
                }
                // Judged once the cover is in sight: exposes that the windows beneath were owed before
                // it came (a menu that closed over them) have arrived by then.
                if (QWindow* handle = cover_->windowHandle()) {
                    handle->installEventFilter(this);
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                if (cover_->isVisible() && cover_->windowHandle() && cover_->windowHandle()->isExposed()) {
                    settleSoon();
                }
                break;
            case QEvent::Hide:
                beneath_.clear();
                restoreAll();
                break;
            default:
                break;
        }
        return false;
    }
    if (watched == cover_->windowHandle()) {
        if (event->type() == QEvent::Expose && cover_->windowHandle()->isExposed()) {
            settleSoon();
        }
        return false;
    }
    // A released window that comes into sight paints itself first: its store holds nothing to show. The
    // window system also tells a window that it has gone out of sight, by an expose of nothing.
    const auto* window = qobject_cast<QWindow*>(watched);
    const bool inSight = event->type() == QEvent::Expose
                             ? window && window->isExposed()
                             : event->type() == QEvent::WindowActivate || event->type() == QEvent::Show;
    if (inSight) {
        for (const QPointer<QWidget>& w : released_) {
            if (w && (w == watched || w->windowHandle() == watched)) {
                restore(w);
                break;
            }
        }
    }
    return false;
}

void CoveredWindows::settleSoon() {
    // Maximising and placing arrive one after the other: the cover is judged when they are done.
    if (!settlePosted_) {
        settlePosted_ = true;
        QTimer::singleShot(0, this, [this] {
            settlePosted_ = false;
            settle();
        });
    }
}

void CoveredWindows::settle() {
    if (!cover_->isVisible() || cover_->isMinimized()) {
        restoreAll();
        return;
    }
    const QRect covered = cover_->frameGeometry();
    for (const QPointer<QWidget>& w : beneath_) {
        if (!w) {
            continue;
        }
        const bool unseen = !w->isVisible() || (!w->isMinimized() && covered.contains(w->frameGeometry()));
        const bool isReleased = std::find(released_.begin(), released_.end(), w) != released_.end();
        const QBackingStore* store = w->backingStore();
        if (unseen && !isReleased && store && store->size().width() * store->size().height() > 1) {
            // No paint while unseen, not even the one a lost activation asks for, would grow it back.
            // A paint asked for before is done first: later it would size the store to the window again.
            QCoreApplication::sendPostedEvents(w, QEvent::UpdateRequest);
            w->setUpdatesEnabled(false);
            w->backingStore()->resize(QSize(1, 1));
            w->installEventFilter(this);
            if (w->windowHandle()) {
                w->windowHandle()->installEventFilter(this);
            }
            released_.push_back(w);
        } else if (!unseen && isReleased) {
            restore(w);
        }
    }
}

void CoveredWindows::restore(QWidget* window) {
    released_.erase(std::remove(released_.begin(), released_.end(), window), released_.end());
    window->removeEventFilter(this);
    if (window->windowHandle()) {
        window->windowHandle()->removeEventFilter(this);
    }
    // The store grows back to the window's size at this paint, which covers all of it. Painted at once:
    // the window system may be showing it already, and a request that the window thinks it has already
    // posted would never come.
    window->setUpdatesEnabled(true);
    if (window->isVisible()) {
        window->repaint();
    }
}

void CoveredWindows::restoreAll() {
    while (!released_.empty()) {
        QPointer<QWidget> w = released_.back();
        released_.pop_back();
        if (w) {
            restore(w);
        }
    }
}
