/*
 * Reads the values of one worksheet of an .xlsx file by pulling its XML parts out with ZipPart and
 * scanning them with QXmlStreamReader. The shared-string table is loaded first, in <si> order, so
 * a shared cell's index picks its text. Then each <c> element sets the position and type that the
 * following <v> or <is> element turns into an XlsxCell; a cell with neither is not stored.
 */
#include "tests/support/XlsxCells.h"

#include "tests/support/ZipPart.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace {

// "AB12" -> (11, 1): row and column from 0.
QPair<int, int> cellAt(QStringView ref)
{
    int column = 0, i = 0;
    // Letters count in base 26 with A as 1: "AA1" gives 1, then 1*26+1 = 27, so column 26 and row
    // 0.
    while (i < ref.size() && ref[i].isLetter())
        column = column * 26 + (ref[i++].unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, column - 1};
}

// The text of the element the reader is on: its <t> parts joined (a rich text's runs).
QString textOf(QXmlStreamReader &x, QStringView element)
{
    QString out;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        // readElementText consumes through the closing </t>, so only the end of `element` itself
        // stops the loop, and each run's <t> adds its text.
        if (token == QXmlStreamReader::StartElement && x.name() == QStringLiteral("t"))
            out += x.readElementText();
        else if (token == QXmlStreamReader::EndElement && x.name() == element)
            break;
    }
    return out;
}

} // namespace

QMap<QPair<int, int>, XlsxCell> XlsxSheetCells(const QString &file, int sheet)
{
    QStringList shared;
    QXmlStreamReader ss(ZipPart(file, QStringLiteral("xl/sharedStrings.xml")));
    // An unreadable part gives empty data; the reader then ends at once and the table stays empty.
    while (!ss.atEnd())
        if (ss.readNext() == QXmlStreamReader::StartElement && ss.name() == QStringLiteral("si"))
            shared << textOf(ss, u"si");
    QMap<QPair<int, int>, XlsxCell> cells;
    QXmlStreamReader x(ZipPart(file, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)));
    QPair<int, int> at;
    // `at` and `type` carry over from the last <c> seen to the <v> or <is> inside it.
    QString type;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QStringLiteral("c")) {
            at = cellAt(x.attributes().value(QStringLiteral("r")));
            type = x.attributes().value(QStringLiteral("t")).toString();
        } else if (x.name() == QStringLiteral("v")) {
            const QString v = x.readElementText();
            XlsxCell c;
            if (type == QLatin1String("s")) {
                // An index past the table gives an empty text.
                c.text = shared.value(v.toInt());
            } else if (type == QLatin1String("str")) {
                c.text = v;
            } else {
                c.number = true;
                c.value = v.toDouble();
            }
            cells.insert(at, c);
        } else if (x.name() == QStringLiteral("is")) {
            XlsxCell c;
            c.text = textOf(x, u"is");
            cells.insert(at, c);
        }
    }
    return cells;
}
