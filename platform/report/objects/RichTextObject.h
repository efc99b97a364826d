#pragma once
// kx::RichTextObject: the rich text add-in ("RichText"). Its memo lines hold the
// text as HTML (the subset Qt's text documents read); [expressions] in it are
// evaluated and their values inserted as plain text (escaped). The prepared object
// carries the HTML and its plain text (for searching and the spreadsheet); a
// stretched rich text grows with its text. Tables nest at most kMaxTableDepth
// levels (laying out each level costs a multiple of the one inside it): a deeper
// text fails the fill naming the object. Links keep only http, https and mailto
// targets, encoded (TextLinks), so a PDF carries no other action; neighbouring
// links of any targets lay out as one edit. Laying a text out inside a fill sees the
// fill's checkpoint, so a cancel ends it. A rich text taller than a page goes on over
// the following pages, broken between lines; each part carries the text of the lines
// it shows, as shown and as filled (its paragraphs without the breaks of the layout).

#include "platform/report/model/AddInView.h"
#include "platform/report/objects/ReportObjectKind.h"

class QTextDocument;

namespace kx {

class RichTextView : public AddInView
{
    Q_OBJECT
    Q_PROPERTY(QString FontName MEMBER m_fontName)
    Q_PROPERTY(int FontSize MEMBER m_fontSize)
    Q_PROPERTY(bool Stretched MEMBER m_stretched)
public:
    explicit RichTextView(QObject *parent = nullptr) : AddInView(QStringLiteral("RichText"), parent) {}
    QString fontName() const { return m_fontName; }
    int fontSize() const { return m_fontSize; }
    bool stretched() const { return m_stretched; }
    void setStretched(bool on) { m_stretched = on; }

private:
    QString m_fontName = QStringLiteral("Arial");
    int m_fontSize = 10;
    bool m_stretched = false;
};

class RichTextObject : public ReportObjectKind
{
public:
    QString kind() const override { return QStringLiteral("RichText"); }
    QString hint() const override { return QStringLiteral("插入格式文本"); }
    ReportView *create() const override { return new RichTextView; }
    void prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const override;
    void draw(QPainter &painter, const PreparedObject &object) const override;
    // A rich text taller than a page breaks between its lines: each part holds the
    // whole text and shows it from its own height down ("Offset" in its data), and
    // carries the plain text of the lines it shows.
    bool split(const PreparedObject &object, int room, PreparedObject &part, PreparedObject &rest) const override;

    static constexpr int kMaxTableDepth = 8;
    // How many rich text documents this thread has laid out: a text is laid out once
    // while a report fills and once while it is drawn, not once for each part of it
    // broken over pages (the last few laid out are kept for the next part).
    static int documentsLaidOut();
    // The document of a prepared rich text, laid out at its width in report units.
    static void layOut(QTextDocument &doc, const PreparedObject &object);
    // How deep the tables of an HTML text nest (0 without tables).
    static int tableDepth(const QString &html);
};

} // namespace kx
