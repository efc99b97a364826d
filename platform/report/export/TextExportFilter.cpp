/*
 * Collects a page's memo objects that have text and, when the page ends, writes them as UTF-8
 * lines. OnBeginPage clears the list and OnData fills it. OnEndPage groups the objects into rows
 * with rows(), pads each text to its column, writes the page and clears the list again. Every page
 * after the first one since OnBeginDoc starts with a form feed.
 */
#include "platform/report/export/TextExportFilter.h"

#include <QIODevice>

#include <algorithm>

namespace kx {

namespace {
// Width of one text column in layout units: left 40 gives column 5.
constexpr int kColumnUnits = 8;
}

TextExportFilter::TextExportFilter(QObject *parent, bool registerSelf)
    : ExportFilter(parent)
{
    if (registerSelf)
        registerFilter(this, QStringLiteral("Text file (*.txt)"), QStringLiteral("*.txt"));
}

void TextExportFilter::OnData(const PreparedObject &object)
{
    // Copies are stored, and rows() hands out pointers into m_objects, so the list must not change
    // while those rows are used.
    if (object.isMemo() && !object.text.isEmpty())
        m_objects.append(object);
}

QList<QList<const PreparedObject *>> TextExportFilter::rows() const
{
    QList<const PreparedObject *> sorted;
    for (const PreparedObject &o : m_objects)
        sorted.append(&o);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) {
        return a->top != b->top ? a->top < b->top : a->left < b->left;
    });
    QList<QList<const PreparedObject *>> out;
    int rowTop = 0, rowHeight = 0;
    for (const PreparedObject *o : sorted) {
        // A row is opened by its first object, and later objects join it while their top is less
        // than half that object's height below its top (at least 1). Example: a row at top 100
        // with height 20 takes an object at 109, while one at 110 starts a new row.
        if (out.isEmpty() || o->top >= rowTop + qMax(1, rowHeight / 2)) {
            out.append(QList<const PreparedObject *>());
            rowTop = o->top;
            rowHeight = o->height;
        }
        out.last().append(o);
    }
    for (auto &row : out)
        std::stable_sort(row.begin(), row.end(), [](auto *a, auto *b) { return a->left < b->left; });
    return out;
}

void TextExportFilter::OnEndPage()
{
    QString text;
    if (!m_firstPage)
        text += u'\f';
    m_firstPage = false;
    for (const auto &row : rows()) {
        QString line;
        for (const PreparedObject *o : row) {
            const int column = o->left / kColumnUnits;
            // The text is padded to its column; if the line already reaches past that column, a
            // single space separates the texts instead.
            if (line.size() < column)
                line += QString(column - line.size(), u' ');
            else if (!line.isEmpty())
                line += u' ';
            // Line breaks become spaces so that each object's text stays on one output line.
            line += QString(o->text).replace(u'\n', u' ').remove(u'\r');
        }
        text += line + u'\n';
    }
    stream()->write(text.toUtf8());
    m_objects.clear();
}

} // namespace kx
