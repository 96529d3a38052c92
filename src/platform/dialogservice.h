#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

// The file and colour dialogs of the program; one service so that tests can answer them. A cancelled
// dialog gives std::nullopt.
class DialogService {
public:
    virtual ~DialogService() = default;
    // filter in Qt form, e.g. "Database (*.db);;All files (*)".
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& title,
                                                const QString& startPath, const QString& filter) = 0;
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& title,
                                                const QString& startPath, const QString& filter) = 0;
    // Colours as 0x00BBGGRR.
    virtual std::optional<int32_t> color(QWidget* parent, int32_t initial) = 0;
};

DialogService& dialogService();
// Installs a service and returns the previous one; nullptr restores the default.
std::unique_ptr<DialogService> setDialogService(std::unique_ptr<DialogService> service);
