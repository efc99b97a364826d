#include "platform/report/objects/RichTextObject.h"

#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/objects/ObjectFillContext.h"
#include "platform/report/render/TextLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <list>
#include <memory>

#include <cmath>

namespace kx {

int RichTextObject::tableDepth(const QString &html)
{
    int depth = 0, deepest = 0;
    for (qsizetype i = html.indexOf(u'<'); i >= 0; i = html.indexOf(u'<', i + 1)) {
        const QStringView tag = QStringView(html).mid(i + 1);
        const bool closing = tag.startsWith(u'/');
        const QStringView name = closing ? tag.mid(1) : tag;
        if (!name.startsWith(QLatin1String("table"), Qt::CaseInsensitive))
            continue;
        const QChar after = name.size() > 5 ? name.at(5) : QChar(u'>');
        if (!after.isSpace() && after != u'>' && after != u'/')
            continue;
        if (closing)
            depth = qMax(0, depth - 1);
        else
            deepest = qMax(deepest, ++depth);
    }
    return deepest;
}

void RichTextObject::layOut(QTextDocument &doc, const PreparedObject &o)
{
    doc.documentLayout()->setPaintDevice(const_cast<QImage *>(&MemoLayout::unitDevice()));
    doc.setDefaultFont(MemoLayout::font(o.font, kUnitsPerInch));
    doc.setDocumentMargin(MemoLayout::kPadX);
    const QString html = o.data.value(QStringLiteral("Html")).toString();
    // Laying out nested tables takes time that grows with every level: deeper text
    // (from a prepared report made elsewhere) is shown as its plain text.
    if (tableDepth(html) > kMaxTableDepth)
        doc.setPlainText(o.text);
    else
        doc.setHtml(html);
    // Links keep only targets a PDF file may carry (TextLinks); others are dropped.
    // The changes are collected first and made after the walk: a changed format
    // merges fragments under an iterator that would then never reach the end.
    struct Rewrite
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Rewrite> rewrites;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        ReportFiller::checkpoint();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            ReportFiller::checkpoint();
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isAnchor())
                continue;
            const QString href = f.charFormat().anchorHref();
            const QString target = TextLinks::target(href);
            if (target == href)
                continue;
            QTextCharFormat link = f.charFormat();
            if (target.isEmpty()) {
                // No link at all: the writer makes one of any href, even an empty one.
                link.clearProperty(QTextFormat::IsAnchor);
                link.clearProperty(QTextFormat::AnchorHref);
            } else {
                link.setAnchorHref(target);
            }
            rewrites.append({f.position(), f.length(), link});
        }
    }
    // One edit: the document is laid out again once, not after each change.
    QTextCursor c(&doc);
    c.beginEditBlock();
    for (const Rewrite &r : std::as_const(rewrites)) {
        ReportFiller::checkpoint();
        c.setPosition(r.position);
        c.setPosition(r.position + r.length, QTextCursor::KeepAnchor);
        c.setCharFormat(r.format);
    }
    c.endEditBlock();
    doc.setTextWidth(o.width);
}


namespace {
// Where a part of a broken rich text starts in its document (report units).
constexpr const char *kOffset = "Offset";
// Whether a part of a broken rich text goes on in another part.
constexpr const char *kContinued = "Continued";

// The lines of a laid-out document: the top and bottom of each (document units), its
// text and the block (paragraph or table cell) it belongs to, in document order.
struct DocLine
{
    double top, bottom;
    QString text;
    int block;
};

QList<DocLine> docLines(QTextDocument &doc)
{
    QList<DocLine> out;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextLayout *tl = b.layout();
        if (!tl)
            continue;
        const double blockTop = layout->blockBoundingRect(b).top();
        const QString text = b.text();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            out.append({blockTop + line.y(), blockTop + line.y() + line.height(),
                        text.mid(line.textStart(), line.textLength()), b.blockNumber()});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const DocLine &a, const DocLine &b) { return a.top < b.top; });
    return out;
}

// The lines that start within [from, to): as they are shown, one a line, and as the
// text was filled, the lines of one paragraph joined again without the breaks the
// layout put between them.
void textBetween(const QList<DocLine> &lines, double from, double to, QString &shown, QString &filled)
{
    QStringList out;
    int block = -1;
    shown.clear();
    filled.clear();
    for (const DocLine &l : lines) {
        if (l.top < from - 0.01 || l.top >= to - 0.01)
            continue;
        out.append(l.text);
        if (block >= 0 && l.block != block)
            filled += u'\n';
        filled += l.text;
        block = l.block;
    }
    shown = out.join(u'\n');
}

// The documents of the rich texts laid out last on this thread, with their lines. The
// parts of a rich text broken over pages carry the same text: it is laid out once
// while the report fills and once while it is drawn, whatever the number of parts.
struct LaidOut
{
    QString html, plain, fontName;
    int fontSize = 0, fontStyle = 0, width = 0;
    bool plainText = false;
    std::unique_ptr<QTextDocument> doc;
    QList<DocLine> lines;
    bool hasLines = false;
};

class LayoutCache
{
public:
    static constexpr int kKept = 4;

    ~LayoutCache() { m_entries.clear(); }

    LaidOut &get(const PreparedObject &o)
    {
        const QString html = o.data.value(QStringLiteral("Html")).toString();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            LaidOut &e = **it;
            if (e.width == o.width && e.fontSize == o.font.size && e.fontStyle == o.font.style
                && e.fontName == o.font.name && same(e.html, html) && (!e.plainText || same(e.plain, o.text))) {
                if (it != m_entries.begin())
                    m_entries.splice(m_entries.begin(), m_entries, it);
                return *m_entries.front();
            }
        }
        auto e = std::make_unique<LaidOut>();
        e->html = html;
        // Text whose tables nest too deep is laid out as its plain text.
        e->plainText = RichTextObject::tableDepth(html) > RichTextObject::kMaxTableDepth;
        e->plain = e->plainText ? o.text : QString();
        e->fontName = o.font.name;
        e->fontSize = o.font.size;
        e->fontStyle = o.font.style;
        e->width = o.width;
        e->doc = std::make_unique<QTextDocument>();
        RichTextObject::layOut(*e->doc, o);
        ++m_laidOut;
        m_entries.push_front(std::move(e));
        while (int(m_entries.size()) > kKept)
            m_entries.pop_back();
        return *m_entries.front();
    }

    void clear() { m_entries.clear(); }
    int laidOut() const { return m_laidOut; }

private:
    // The parts of one text share its characters: most lookups compare no text.
    static bool same(const QString &a, const QString &b)
    {
        return a.size() == b.size() && (a.constData() == b.constData() || a == b);
    }

    std::list<std::unique_ptr<LaidOut>> m_entries;
    int m_laidOut = 0;
};

LayoutCache &layoutCache()
{
    thread_local LayoutCache cache;
    // The main thread's documents go before the application: fonts are gone after it.
    thread_local const bool registered = [] {
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            qAddPostRoutine([] { layoutCache().clear(); });
        return true;
    }();
    Q_UNUSED(registered);
    return cache;
}

LaidOut &laidOut(const PreparedObject &o)
{
    LaidOut &e = layoutCache().get(o);
    if (!e.hasLines) {
        e.lines = docLines(*e.doc);
        e.hasLines = true;
    }
    return e;
}
} // namespace

int RichTextObject::documentsLaidOut()
{
    return layoutCache().laidOut();
}

void RichTextObject::prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const
{
    auto &rich = static_cast<RichTextView &>(view);
    PreparedObject &o = out.first();
    o.font.name = rich.fontName();
    o.font.size = rich.fontSize();
    const QString html = context.text(view, true);
    if (tableDepth(html) > kMaxTableDepth)
        throw ReportError(QStringLiteral("tables nested deeper than %1 levels").arg(kMaxTableDepth));
    o.data.insert(QStringLiteral("Html"), html);
    const QTextDocument &doc = *layoutCache().get(o).doc;
    o.text = doc.toPlainText();
    if (rich.stretched())
        o.height = qMax(o.height, int(std::ceil(doc.size().height())));
}

void RichTextObject::draw(QPainter &painter, const PreparedObject &o) const
{
    QTextDocument &doc = *layoutCache().get(o).doc;
    const double offset = o.data.value(QString::fromLatin1(kOffset)).toDouble();
    painter.save();
    painter.translate(o.left, o.top - offset);
    const QRectF shown(0, offset, o.width, o.height);
    painter.setClipRect(shown, Qt::IntersectClip);
    // A line that merely touches an edge where the text was broken belongs to the
    // neighbouring part: it is not drawn here (a PDF file would hold it twice).
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = shown.adjusted(0, offset > 0 ? 0.5 : 0, 0, o.data.value(QString::fromLatin1(kContinued)).toBool() ? -0.5 : 0);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
}

bool RichTextObject::split(const PreparedObject &o, int room, PreparedObject &part, PreparedObject &rest) const
{
    if (room <= 0)
        return false;
    const LaidOut &laid = laidOut(o);
    const QTextDocument &doc = *laid.doc;
    const QList<DocLine> &lines = laid.lines;
    const double offset = o.data.value(QString::fromLatin1(kOffset)).toDouble();
    const double end = offset + o.height;
    // After the last line that ends within the room; a line taller than the room is
    // cut through.
    double cut = offset;
    for (const DocLine &l : lines)
        if (l.top >= offset - 0.01 && l.bottom <= offset + room + 0.01)
            cut = qMax(cut, l.bottom);
    if (cut <= offset + 0.5)
        cut = offset + room;
    const int partHeight = qBound(1, int(std::floor(cut - offset + 0.01)), room);
    cut = offset + partHeight;
    part = o;
    part.height = partHeight;
    textBetween(lines, offset, cut, part.text, part.filledText);
    part.data.insert(QString::fromLatin1(kContinued), true);
    rest = o;
    rest.top = 0;
    rest.height = qMax(0, o.height - partHeight);
    rest.data.insert(QString::fromLatin1(kOffset), cut);
    textBetween(lines, cut, qMax(end, doc.size().height() + 1), rest.text, rest.filledText);
    for (PreparedObject *p : {&part, &rest})
        if (p->filledText == p->text)
            p->filledText = QString();
    return true;
}

} // namespace kx
