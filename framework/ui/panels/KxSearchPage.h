#pragma once

// KxSearchPage: the text work of the search page. The page is the HTML file
// "Prc/DbSrh.htm" of the HTML folder with the process description put into the row
// marked "PrcDesc"; its links "IQR:<n>" open the input window of inquiry key n, whose
// values become a range condition of lower (">=") and upper ("<=") bounds.

#include "platform/sql/SqlStatement.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct KxRangeValue
{
    QString fieldName;
    bool isDate = false;
    QString text;   // a text or button edit's text
    QDate date;     // a date edit's date (null: empty)
    bool isEmpty() const { return isDate ? !date.isValid() : text.trimmed().isEmpty(); }
};

class KxSearchPage
{
public:
    // The page's lines with the description (without its relabelling directive "#...#",
    // HTML-escaped, line breaks kept) put after
    // the first line holding "PrcDesc": the lines after the marker up to the one before
    // the next "</tr>" are replaced; a page without "</tr>" after the marker ends there.
    static QStringList insertDescription(const QStringList &lines, const QString &description);
    // The key index of a link "IQR:<n>"; -1 for any other link or a non-numeric index.
    static int linkKeyIndex(const QString &link);
    // The range condition: for each field a lower bound from its first edit and an upper
    // bound from its second, joined with " AND "; empty values add nothing.
    static QString rangeText(const QList<KxRangeValue> &lower, const QList<KxRangeValue> &upper, SqlEngine engine);
};
