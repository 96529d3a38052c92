#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The items of a word-list file, read as comma-delimited text: an item ends at a comma or a line end (CR,
// LF or CR LF). Blanks before and after an unquoted item are dropped. An item that starts with a double
// quote runs to the closing quote, commas included, and loses its quotes; what follows the closing quote up
// to the next comma or line end still belongs to the item. A quote left open ends at the line end.
// Text can be fed in pieces of any size: the items come out the same.
class WordListTokenizer {
public:
    void feed(QStringView text);
    // The end of the file: an item still open ends there.
    void finish();
    // The items ended so far, in file order; they are handed out once.
    QStringList takeItems();

private:
    enum class State { Start, Unquoted, Quoted, AfterQuote };
    void endItem();

    State state_ = State::Start;
    QString item_;
    // Unquoted text after a closing quote; its trailing blanks are dropped with the item's end.
    QString tail_;
    bool afterCr_ = false;
    QStringList items_;
};
