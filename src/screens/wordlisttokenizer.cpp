/*
 * Splits text into items one character at a time, as a small state machine. feed collects
 * characters in item_ and tail_, endItem turns them into one finished item and goes back to Start,
 * and takeItems empties the finished list. The state, the partial text and the CR flag are
 * members, so a piece may end inside an item or between CR and LF. finish has to follow the last
 * piece, or an unterminated last item is not handed out.
 */
#include "screens/wordlisttokenizer.h"

namespace {

QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ') {
        --end;
    }
    text.truncate(end);
    return text;
}

}  // namespace

void WordListTokenizer::feed(QStringView text) {
    for (const QChar c : text) {
        // The LF of a CR LF pair ends no second line.
        if (afterCr_) {
            afterCr_ = false;
            if (c == u'\n') {
                continue;
            }
        }
        if (c == u'\r' || c == u'\n') {
            afterCr_ = c == u'\r';
            // Runs in every state, so an empty line gives an empty item.
            endItem();
            continue;
        }
        switch (state_) {
            case State::Start:
                if (c == u' ') {
                    break;
                }
                if (c == u'"') {
                    state_ = State::Quoted;
                } else if (c == u',') {
                    endItem();
                } else {
                    item_.append(c);
                    state_ = State::Unquoted;
                }
                break;
            case State::Unquoted:
                if (c == u',') {
                    endItem();
                } else {
                    item_.append(c);
                }
                break;
            case State::Quoted:
                if (c == u'"') {
                    // A doubled quote is no escape: "a""b" closes after a, and the rest goes to
                    // the tail, giving a"b".
                    state_ = State::AfterQuote;
                } else {
                    item_.append(c);
                }
                break;
            case State::AfterQuote:
                if (c == u',') {
                    endItem();
                } else {
                    tail_.append(c);
                }
                break;
        }
    }
}

void WordListTokenizer::endItem() {
    switch (state_) {
        case State::Unquoted:
            items_.append(withoutTrailingBlanks(item_));
            break;
        case State::AfterQuote:
            // Blanks inside the quotes are kept; just the tail is trimmed.
            items_.append(item_ + withoutTrailingBlanks(tail_));
            break;
        case State::Start:
        case State::Quoted:
            items_.append(item_);
            break;
    }
    item_.clear();
    tail_.clear();
    state_ = State::Start;
}

void WordListTokenizer::finish() {
    afterCr_ = false;
    // Nothing is open after a final comma or line end: "a," gives one item, "a,," gives two.
    if (state_ != State::Start) {
        endItem();
    }
}

QStringList WordListTokenizer::takeItems() {
    QStringList out;
    out.swap(items_);
    return out;
}
