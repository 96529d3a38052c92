#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/protectedfiles.h"

class QWidget;

// The file, colour and input dialogs of the program; one service so that tests can answer them. A
// cancelled dialog gives std::nullopt.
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
    // One line of text asked for with a prompt, the proposed answer filled in. An empty title means the
    // program's own name.
    virtual std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& title,
                                            const QString& proposed) = 0;
};

// Where a file dialog opens and the name it proposes, read from its start path: a folder opens with no
// name; a file opens in its folder (the working folder for a bare name) with the file's name; an empty
// path opens the working folder.
struct DialogStart {
    QString folder;
    QString name;
};
DialogStart dialogStart(const QString& startPath);

// The folder a dialog for the user's own files opens in: the documents folder, or the home folder when
// the account has none on disk.
QString documentsFolder();

// The name as the save dialog gives it: a name typed without an extension takes the one of its kind, the
// first pattern of the filter's first entry ("pdf" for "PDF (*.pdf);;All (*)"). The dialog adds it
// before it asks whether the file there may be replaced.
QString withKindSuffix(const QString& path, const QString& filter);

// The question the save dialog asks before a file there is replaced, %1 for its name: the program's own
// words in the user's language, read at each question. Without one, or empty, Qt's own words.
void setReplaceQuestionSource(std::function<QString()> source);

DialogService& dialogService();
// Installs a service and returns the previous one; nullptr restores the default.
std::unique_ptr<DialogService> setDialogService(std::unique_ptr<DialogService> service);
