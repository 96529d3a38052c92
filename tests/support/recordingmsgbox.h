#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/msgbox.h"

// Installs itself as the message-box service for its lifetime, records every box and answers from a
// script (the first button of the box when the script is empty).
class RecordingMsgBox : public MsgBoxService {
public:
    struct Shown {
        QString prompt;
        int buttons;
        QString title;
    };

    ~RecordingMsgBox() override;

    void answer(int result) { script_.push_back(result); }
    const std::vector<Shown>& shown() const { return shown_; }
    // The prompts shown, in order, as a failed expectation prints them.
    std::vector<std::string> prompts() const {
        std::vector<std::string> texts;
        for (const Shown& s : shown_) {
            texts.push_back(s.prompt.toStdString());
        }
        return texts;
    }
    void clear() { shown_.clear(); }

    int show(const QString& prompt, int buttons, const QString& title) override;

private:
    friend class ScopedRecordingMsgBox;
    RecordingMsgBox() = default;
    std::deque<int> script_;
    std::vector<Shown> shown_;
};

// RAII: a recording service for one test, the previous one back afterwards.
class ScopedRecordingMsgBox {
public:
    ScopedRecordingMsgBox();
    ~ScopedRecordingMsgBox();
    RecordingMsgBox* operator->() { return box_; }
    RecordingMsgBox& operator*() { return *box_; }

private:
    RecordingMsgBox* box_;
    std::unique_ptr<MsgBoxService> previous_;
};
