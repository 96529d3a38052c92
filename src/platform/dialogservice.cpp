#include "platform/dialogservice.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>

#include "platform/vb.h"

namespace {

class WidgetDialogService : public DialogService {
public:
    std::optional<QString> openFileName(QWidget* parent, const QString& title, const QString& startPath,
                                        const QString& filter) override {
        const QString path = QFileDialog::getOpenFileName(parent, title, startPath, filter);
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    std::optional<QString> saveFileName(QWidget* parent, const QString& title, const QString& startPath,
                                        const QString& filter) override {
        const QString path = QFileDialog::getSaveFileName(parent, title, startPath, filter);
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    std::optional<int32_t> color(QWidget* parent, int32_t initial) override {
        const QColor chosen = QColorDialog::getColor(vb::toQColor(initial), parent);
        return chosen.isValid() ? std::optional<int32_t>(vb::fromQColor(chosen)) : std::nullopt;
    }
    std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& title,
                                    const QString& proposed) override {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(parent, title.isEmpty() ? QApplication::applicationName() : title, prompt,
                                  QLineEdit::Normal, proposed, &ok);
        return ok ? std::optional<QString>(answer) : std::nullopt;
    }
};

std::unique_ptr<DialogService>& slot() {
    static std::unique_ptr<DialogService> service = std::make_unique<WidgetDialogService>();
    return service;
}

}  // namespace

DialogService& dialogService() {
    return *slot();
}

std::unique_ptr<DialogService> setDialogService(std::unique_ptr<DialogService> service) {
    auto previous = std::move(slot());
    slot() = service ? std::move(service) : std::make_unique<WidgetDialogService>();
    return previous;
}
