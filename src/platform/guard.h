#pragma once

#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <utility>

#include "platform/msgbox.h"
#include "platform/vberror.h"

// No exception may cross the event loop: every slot and event handler runs its body through guarded(),
// which shows the error and leaves the window usable.
namespace guard {

// Shows the error text in a message box (OK only, no title of its own).
void report(const QString& description);

// A step the caller goes on past whatever it raised (a list's re-read, a load step), nothing shown.
template <typename F>
void ignoringErrors(F&& step) noexcept {
    try {
        std::forward<F>(step)();
    } catch (const VbError&) {
    } catch (const std::exception&) {
    }
}

template <typename F>
bool run(F&& body) noexcept {
    try {
        std::forward<F>(body)();
        return true;
    } catch (const VbError& e) {
        report(e.description());
    } catch (const std::exception& e) {
        report(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report(VbError::standardDescription(0));
    }
    return false;
}

}  // namespace guard

// Wraps a slot body: connect(button, &QPushButton::clicked, this, guarded([this] { ... }));
// Takes as many of the signal's arguments as the body accepts.
template <typename F>
auto guarded(F body) {
    return [body = std::move(body)]<typename... A>(
        A && ... args) noexcept requires std::invocable<const F&, A...> {
        guard::run([&] { body(std::forward<A>(args)...); });
    };
}
