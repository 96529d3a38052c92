/*
 * Answers the program's dialog requests from queues the test fills beforehand and writes each
 * request down, without showing a window. Open and save requests both pass through nextFile;
 * colours and inputs have queues of their own. ScopedRecordingDialogs puts such a service in place
 * for its lifetime and gives access to the queues and records.
 */
#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dialogservice.h"

// Answers the file, colour and input dialogs from scripts (cancel when a script is empty) and records them.
class RecordingDialogs : public DialogService {
public:
    // Filled by position, so the order of the fields matters. A colour request leaves all but the
    // kind empty.
    struct Asked {
        QString kind;  // "open", "save" or "color"
        QString title;
        QString startPath;
        QString filter;
        // Where the dialog would open and the name it would propose.
        QString folder;
        QString name;
    };

    struct Input {
        QString prompt;
        QString title;
        QString proposed;
    };

    // An entry without a value cancels its dialog and is used up like any other: a nullopt
    // followed by a name cancels the first request and answers the second.
    std::deque<std::optional<QString>> files;
    std::deque<std::optional<int32_t>> colors;
    std::deque<std::optional<QString>> inputs;
    std::vector<Asked> asked;
    std::vector<Input> inputsAsked;

    std::optional<QString> openFileName(QWidget*, const QString& title, const QString& startPath,
                                        const QString& filter) override {
        return nextFile("open", title, startPath, filter);
    }
    std::optional<QString> saveFileName(QWidget*, const QString& title, const QString& startPath,
                                        const QString& filter) override {
        return nextFile("save", title, startPath, filter);
    }
    std::optional<int32_t> color(QWidget*, int32_t) override {
        // Recorded before the queue is looked at, so a cancelled request shows up too. The colour
        // passed in is not kept.
        asked.push_back({"color", {}, {}, {}, {}, {}});
        if (colors.empty()) {
            return std::nullopt;
        }
        auto c = colors.front();
        colors.pop_front();
        return c;
    }
    std::optional<QString> inputBox(QWidget*, const QString& prompt, const QString& title,
                                    const QString& proposed) override {
        inputsAsked.push_back({prompt, title, proposed});
        if (inputs.empty()) {
            return std::nullopt;
        }
        auto answer = inputs.front();
        inputs.pop_front();
        return answer;
    }

private:
    // Open and save share one queue, so the test fills it in the order in which the dialogs will
    // come.
    std::optional<QString> nextFile(const char* kind, const QString& title, const QString& startPath,
                                    const QString& filter) {
        const DialogStart start = dialogStart(startPath);
        asked.push_back({kind, title, startPath, filter, start.folder, start.name});
        if (files.empty()) {
            return std::nullopt;
        }
        auto f = files.front();
        files.pop_front();
        return f;
    }
};

// RAII: the recording dialogs for one test.
class ScopedRecordingDialogs {
public:
    ScopedRecordingDialogs() {
        auto d = std::make_unique<RecordingDialogs>();
        // Taken before the ownership moves away in the next line, as d is empty afterwards.
        dialogs_ = d.get();
        previous_ = setDialogService(std::move(d));
    }
    // Scopes that nest have to end in reverse order, or an earlier service comes back too soon.
    ~ScopedRecordingDialogs() { setDialogService(std::move(previous_)); }
    RecordingDialogs* operator->() { return dialogs_; }

private:
    // Not owned here; it is usable only while the recording service stays in place.
    RecordingDialogs* dialogs_;
    std::unique_ptr<DialogService> previous_;
};
