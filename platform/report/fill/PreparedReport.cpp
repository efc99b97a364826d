/*
 * Writes a filled report's pages and objects to a versioned binary stream and reads them back,
 * finds text in the objects as filled, and runs an export filter over chosen pages. toBytes writes
 * the magic, version, title and page count, then per page its eleven paper fields, its object
 * count and its objects; fromBytes reads in the same order, reading later fields only for the
 * versions that have them. The report is replaced only after the whole stream has read without
 * error. The file functions add the file name to errors, and saving and exporting write through
 * QSaveFile so a failure leaves an existing file as it was.
 */
#include "platform/report/fill/PreparedReport.h"

#include "platform/report/export/ExportFilter.h"
#include "platform/report/model/ReportError.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace kx {

namespace {
constexpr quint32 kMagic = 0x4B585052; // "KXPR"
// Version 2 added the add-in data of objects, version 3 the text of an object as
// filled beside its broken lines; earlier versions are read too.
constexpr quint32 kVersion = 3;

// The field order must match readPreparedObject exactly: data (version 2) and filledText (version
// 3) come last, so an older stream is a prefix of a newer one.
QDataStream &operator<<(QDataStream &s, const PreparedObject &o)
{
    s << o.kind << o.name << qint32(o.left) << qint32(o.top) << qint32(o.width) << qint32(o.height)
      << o.text << o.displayFormat << o.font.name << qint32(o.font.size) << qint32(o.font.color)
      << qint32(o.font.style) << qint32(o.alignment) << qint32(o.frameTyp) << qint32(o.frameColor)
      << qint32(o.frameStyle) << o.frameWidth << qint32(o.fillColor) << o.picture << o.data << o.filledText;
    return s;
}

// A stream of an older version leaves data empty and filledText null, so unwrappedText() falls
// back to text.
void readPreparedObject(QDataStream &s, PreparedObject &o, quint32 version)
{
    // The stream holds qint32 values while the members are int or TColor, so they are read into
    // locals and assigned after.
    qint32 l, t, w, h, fs, fc, fst, al, ft, frc, frs, fill;
    s >> o.kind >> o.name >> l >> t >> w >> h >> o.text >> o.displayFormat >> o.font.name >> fs >> fc
        >> fst >> al >> ft >> frc >> frs >> o.frameWidth >> fill >> o.picture;
    if (version >= 2)
        s >> o.data;
    if (version >= 3)
        s >> o.filledText;
    o.left = l; o.top = t; o.width = w; o.height = h;
    o.font.size = fs; o.font.color = fc; o.font.style = fst;
    o.alignment = al; o.frameTyp = ft; o.frameColor = frc; o.frameStyle = frs; o.fillColor = fill;
}
} // namespace

namespace {
// The text with every run of blanks and line breaks made one blank.
QString oneBlankBetweenWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    // Leading and trailing runs become one blank too, e.g. " a \n b" gives " a b".
    for (const QChar c : text) {
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank)
            out += u' ';
        blank = false;
        out += c;
    }
    if (blank)
        out += u' ';
    return out;
}

bool hasBlank(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}
} // namespace

bool PreparedReport::findText(const QString &text, int &page, int &object, Qt::CaseSensitivity cs) const
{
    if (text.isEmpty())
        return false;
    // What a page shows is read as it was filled, without the line breaks the fill
    // put in where it broke a text into lines, and words apart across a line break
    // or any run of blanks are found apart by one blank.
    const bool phrase = hasBlank(text);
    // A search text without blanks is matched against the raw text: one word cannot span a run of
    // blanks, so normalizing would change nothing but cost a copy per object.
    const QString wanted = phrase ? oneBlankBetweenWords(text) : text;
    const auto holds = [&](const PreparedObject &o) {
        const QString &shown = o.unwrappedText();
        return phrase ? oneBlankBetweenWords(shown).contains(wanted, cs) : shown.contains(wanted, cs);
    };
    // The start is inclusive and clamped at 0; on later pages the search starts at object 0. To
    // find the next match after a hit, a caller passes object + 1.
    for (int p = qMax(0, page); p < pageCount(); ++p) {
        const auto &objs = pages[p].objects;
        for (int i = (p == page ? qMax(0, object) : 0); i < objs.size(); ++i)
            if (holds(objs[i])) {
                page = p;
                object = i;
                return true;
            }
    }
    return false;
}

QByteArray PreparedReport::toBytes() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Both directions fix the same stream version, so doubles such as frameWidth are encoded the
    // same way when written and read.
    s.setVersion(QDataStream::Qt_6_4);
    s << kMagic << kVersion << title << qint32(pages.size());
    for (const PreparedPage &p : pages) {
        s << qint32(p.paperNumber) << qint32(p.paperWidth) << qint32(p.paperHeight)
          << qint32(p.orientation) << qint32(p.bin) << qint32(p.marginLeft) << qint32(p.marginTop)
          << qint32(p.marginRight) << qint32(p.marginBottom) << qint32(p.widthUnits)
          << qint32(p.heightUnits) << qint32(p.objects.size());
        for (const PreparedObject &o : p.objects)
            s << o;
    }
    return out;
}

void PreparedReport::fromBytes(const QByteArray &data)
{
    QDataStream s(data);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0;
    qint32 count = 0;
    s >> magic >> version;
    if (magic != kMagic)
        throw ReportError(QStringLiteral("not a prepared report"));
    if (version < 1 || version > kVersion)
        throw ReportError(QStringLiteral("prepared report version %1 is not supported").arg(version));
    PreparedReport r;
    s >> r.title >> count;
    // Reading stops as soon as the stream fails, so a count larger than the data does not loop
    // over empty reads; the status check below then throws. A negative count reads no pages.
    for (qint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        PreparedPage p;
        // The eleven page fields, in the order toBytes writes them.
        qint32 v[11], n = 0;
        for (qint32 &x : v)
            s >> x;
        p.paperNumber = v[0]; p.paperWidth = v[1]; p.paperHeight = v[2]; p.orientation = v[3];
        p.bin = v[4]; p.marginLeft = v[5]; p.marginTop = v[6]; p.marginRight = v[7];
        p.marginBottom = v[8]; p.widthUnits = v[9]; p.heightUnits = v[10];
        s >> n;
        for (qint32 k = 0; k < n && s.status() == QDataStream::Ok; ++k) {
            PreparedObject o;
            readPreparedObject(s, o, version);
            p.objects.append(std::move(o));
        }
        r.pages.append(std::move(p));
    }
    if (s.status() != QDataStream::Ok)
        throw ReportError(QStringLiteral("prepared report is truncated"));
    // Assigned only after the status check, so a stream that throws leaves this report unchanged.
    pages = std::move(r.pages);
    title = r.title;
}

void PreparedReport::saveToFile(const QString &fileName) const
{
    QSaveFile f(fileName);
    // commit() replaces the target only when open and write succeeded; otherwise the temporary
    // file is discarded.
    if (!f.open(QIODevice::WriteOnly) || f.write(toBytes()) < 0 || !f.commit())
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, f.errorString()));
}

void PreparedReport::loadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, f.errorString()));
    try {
        fromBytes(f.readAll());
    } catch (const ReportError &e) {
        // The stream error is thrown again with the file name in front.
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, e.message()));
    }
}

void PreparedReport::exportTo(ExportFilter &filter, const QString &fileName, const QList<int> &pageList)
{
    QList<int> list = pageList;
    // An empty list means every page, in order; indexes outside the report are skipped below.
    if (list.isEmpty())
        for (int i = 0; i < pageCount(); ++i)
            list.append(i);
    {
        // Written to a temporary file that replaces the file only when the export
        // succeeds: a failed export leaves an existing file as it was.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw ReportError(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
        ExportFilter::Job job(filter, *this, file, fileName, int(list.size()));
        filter.OnBeginDoc();
        for (int p : list) {
            if (p < 0 || p >= pageCount())
                continue;
            job.setPage(p);
            filter.OnBeginPage();
            for (const PreparedObject &o : pages[p].objects)
                filter.OnData(o);
            filter.OnEndPage();
        }
        filter.OnEndDoc();
        // A filter that throws skips this commit, and the QSaveFile discards what it wrote when it
        // leaves the block.
        if (!file.commit())
            throw ReportError(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    }
    // Runs after the block has closed the file, so a handler sees the finished file.
    if (OnAfterExport)
        OnAfterExport(fileName);
}

} // namespace kx
