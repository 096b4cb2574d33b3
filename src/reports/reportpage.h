#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace q9::reports {

// What one printed page shows: a title block (title, labelled fields, an
// optional photo), a table and a footer. Both reports fill it; ReportPainter
// draws it the same way on screen, paper and PDF.
struct ReportPage
{
    QString title;
    QList<std::pair<QString, QString>> fields;   // label, value
    QString photo;                               // image file; empty for none
    QStringList columns;
    QList<int> widths;                           // relative width of each column
    QList<QStringList> rows;
    QString footer;                              // left of the footer line
    QString pageLabel;                           // "Pág"; the number follows it
};

} // namespace q9::reports
