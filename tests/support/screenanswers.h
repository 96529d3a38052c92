#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

// Answers the program's own modal boxes and dialogs (no stand-in service) as the examiner does: one is
// answered only once the window system shows it, so that a box which never reaches the screen is a failure
// of its test, not an answer. Each takes the next answer of the script; with none left, a message box gets
// its default button and any other dialog is rejected, so that nothing waits for ever.
class ScreenAnswers : public QObject {
public:
    using Answer = std::function<void(QWidget*)>;

    struct Seen {
        // The text of a message box, else the dialog's design name.
        QString text;
        bool scripted;
        // Where it stood: the name of its screen and its frame.
        QString screen;
        QRect frame;
    };

    ScreenAnswers();

    void then(Answer answer) { script_.push_back(std::move(answer)); }
    const std::vector<Seen>& seen() const { return seen_; }
    std::vector<QString> texts() const;
    void clear() { seen_.clear(); }
    bool scriptUsed() const { return script_.empty(); }

    // A message box's button, clicked with the mouse.
    static Answer click(QMessageBox::StandardButton button);
    // The dialog's push button of that design name, clicked with the mouse.
    static Answer press(const QString& buttonName);
    // A file dialog given that file and accepted.
    static Answer chooseFile(const QString& path);

private:
    void poll();

    QTimer timer_;
    QPointer<QWidget> answered_;
    std::deque<Answer> script_;
    std::vector<Seen> seen_;
};
