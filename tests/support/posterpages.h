#pragma once

#include <QString>
#include <QStringList>

// Each page of a chart object as first-last@top, separated by blanks.
template <typename Chart>
QString pagesText(const Chart& poster) {
    QStringList out;
    for (const auto& page : poster.pages()) {
        out << QStringLiteral("%1-%2@%3")
                   .arg(page->StartIndex())
                   .arg(page->EndIndex())
                   .arg(page->ScrollTop());
    }
    return out.join(u' ');
}
