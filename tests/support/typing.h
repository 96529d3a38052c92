#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTest>
#include <map>
#include <vector>

#include "platform/lookupcombo.h"
#include "support/qstringprinter.h"

// A box of an active window typed into as a person types: the box clicked, its text selected and replaced by
// the keys, then Tab to the next box. Every key goes where the focus is.
inline void typeAndTab(QWidget* box, const QString& text) {
    auto* list = qobject_cast<LookupCombo*>(box);
    QLineEdit* edit = list ? list->lineEdit() : qobject_cast<QLineEdit*>(box);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
        } else {
            // A letter of another keyboard: a key that gives that text.
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

// What the Tab key reaches, pressed again and again from the widget with the focus until the focus is back
// there (or after limit keys): each widget in turn.
inline std::vector<QWidget*> tabStops(int limit = 400) {
    std::vector<QWidget*> stops;
    QWidget* first = QApplication::focusWidget();
    for (int i = 0; first && i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == first) {
            break;
        }
        stops.push_back(now);
    }
    return stops;
}

// What a person types into a value list and the number the record then holds. An inline completion made
// the first ones another row: "-2" the first row that starts with it ("-29.75" for the sphere), an axis
// of "9" 90, an Rx of "-2" -2.5.
struct TypedValue {
    const char* typed;
    double stored;
};

// By the number-range kind of the list: 0 sphere, 1 cylinder, 2 axis, 4 prism base, 5 cell count, 6 Rx.
inline const std::map<int, std::vector<TypedValue>>& typedListValues() {
    static const std::map<int, std::vector<TypedValue>> values{
        {0, {{"-2", -2}, {"-1", -1}, {"-2,00", -2}, {"-2.0", -2}, {"-2.13", -2.13}}},
        {1, {{"-2", -2}, {"-1", -1}, {"-2,00", -2}, {"-2.0", -2}, {"-0.3", -0.3}}},
        {2, {{"9", 9}, {"18", 18}, {"1", 1}, {"90", 90}, {"17,5", 17.5}}},
        {4, {{"1", 1}, {"1,0", 1}, {"0.5", 0.5}}},
        {5, {{"150", 150}, {"2", 2}, {"1100", 1100}}},
        {6, {{"-2", -2}, {"-1", -1}, {"2", 2}, {"-2.0", -2}, {"0.7", 0.7}}},
    };
    return values;
}

// Texts that are no number, for a value list or a number box.
inline QStringList malformedNumbers() {
    return {QStringLiteral("1.2.3"), QStringLiteral("-"), QStringLiteral("abc"), QStringLiteral("2 5")};
}

// Texts that are none of a lookup list's rows: made up, its first description with more or less of it, its
// first id.
inline QStringList unknownLookupTexts(const LookupCombo* list) {
    const QString first = list->columnText(1, 1);
    return {QStringLiteral("xyz"), first + QLatin1Char('x'), first.left(3), list->columnText(1, 0)};
}
