#include "framework/data/transfer/KxTrDocScanner.h"

#include <QStringDecoder>

#include <cstring>

namespace {

// A cursor over the document's text; every step either matches the packer's layout and
// moves on, or answers false.
class Cursor
{
public:
    explicit Cursor(QStringView text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() const { return m_p == m_end; }

    // Takes the text `lit` when it comes next.
    template<size_t N>
    bool take(const char16_t (&lit)[N])
    {
        return take(lit, qsizetype(N - 1));
    }
    bool take(const char16_t *lit, qsizetype size)
    {
        if (m_end - m_p < size || std::memcmp(m_p, lit, size_t(size) * sizeof(QChar)) != 0)
            return false;
        m_p += size;
        return true;
    }

    // An element name of ASCII letters, digits, "_", "." and "-" (not starting with a
    // digit, "." or "-").
    bool name(QStringView &out)
    {
        const QChar *start = m_p;
        while (m_p != m_end) {
            const char16_t c = m_p->unicode();
            const bool first = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
            const bool other = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
            if (!(first || (other && m_p != start)))
                break;
            ++m_p;
        }
        out = QStringView(start, m_p);
        return m_p != start;
    }

    // A run of characters from `allowed` (possibly empty).
    template<typename Pred>
    void skipWhile(Pred allowed)
    {
        while (m_p != m_end && allowed(m_p->unicode()))
            ++m_p;
    }

    // The text of a double-quoted attribute value up to its closing quote (not taken).
    // Entities: the five predefined ones. Characters the XML reader would normalise
    // (tab, line ends) or refuse are not taken.
    bool attrValue(QString *out)
    {
        const QChar *run = m_p;   // characters taken as they are, appended in one piece
        while (m_p != m_end) {
            const char16_t c = m_p->unicode();
            if (c == u'"') {
                if (out)
                    out->append(run, m_p - run);
                return true;
            }
            if (c == u'<' || c < 0x20 || c == 0xFFFE || c == 0xFFFF)
                return false;
            if (c == u'&') {
                if (out)
                    out->append(run, m_p - run);
                static const struct { const char16_t *entity; qsizetype size; char16_t ch; } kEntities[] = {
                    {u"&amp;", 5, u'&'}, {u"&lt;", 4, u'<'}, {u"&gt;", 4, u'>'}, {u"&quot;", 6, u'"'},
                    {u"&apos;", 6, u'\''}};
                bool known = false;
                for (const auto &e : kEntities) {
                    if (take(e.entity, e.size)) {
                        if (out)
                            out->append(QChar(e.ch));
                        known = true;
                        break;
                    }
                }
                if (!known)
                    return false;
                run = m_p;
                continue;
            }
            ++m_p;
        }
        return false;
    }

    // One CDATA section's content up to "]]>" (taken); a carriage return or a character
    // XML 1.0 forbids ends the scan.
    bool cdata(QString *out)
    {
        const QChar *start = m_p;
        while (m_p != m_end) {
            const char16_t c = m_p->unicode();
            if (c == u']' && m_end - m_p >= 3 && m_p[1] == u']' && m_p[2] == u'>') {
                if (out)
                    out->append(start, m_p - start);
                m_p += 3;
                return true;
            }
            if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF)
                return false;
            ++m_p;
        }
        return false;
    }

private:
    const QChar *m_p;
    const QChar *m_end;
};

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The RecordSet elements of one part, up to its closing tag (not taken).
bool recordSets(Cursor &in, bool master, QList<KxnTrRecord> *out)
{
    // The records of a part list the same fields in the same order: the name read at a
    // position is shared with the record before it when it is the same.
    QList<QString> names;
    while (in.take(u"<RecordSet LOGTBLName=\"")) {
        KxnTrRecord rec;
        rec.master = master;
        if (!in.attrValue(out ? &rec.logicalTable : nullptr) || !in.take(u"\" TBLName=\"")
            || !in.attrValue(out ? &rec.table : nullptr) || !in.take(u"\" RowCount=\""))
            return false;
        in.skipWhile(isDigit);
        if (!in.take(u"\" CurrentPos=\""))
            return false;
        in.skipWhile(isDigit);
        if (!in.take(u"\">\r\n"))
            return false;
        const bool keep = out && !rec.table.isEmpty();
        if (keep)
            rec.fields.reserve(names.size());
        for (qsizetype position = 0; !in.take(u"</RecordSet>\r\n"); ++position) {
            QStringView name;
            if (!in.take(u"<") || !in.name(name) || !in.take(u" FieldType=\""))
                return false;
            in.skipWhile(isLetter);
            QString text;
            if (in.take(u"\" />\r\n")) {
                // a blank value: an empty text
            } else {
                if (!in.take(u"\">") || !in.take(u"<![CDATA["))
                    return false;
                do {
                    if (!in.cdata(keep ? &text : nullptr))
                        return false;
                } while (in.take(u"<![CDATA["));
                QStringView closing;
                if (!in.take(u"</") || !in.name(closing) || closing != name
                    || !in.take(u">\r\n"))
                    return false;
            }
            if (keep) {
                if (position == names.size())
                    names.append(name.toString());
                else if (names[position] != name)
                    names[position] = name.toString();
                rec.fields.append({names[position], std::move(text)});
            }
        }
        if (keep)
            out->append(std::move(rec));
    }
    return true;
}

} // namespace

bool KxnTrDocScanner::Scan(const QByteArray &bytes, bool readMaster, bool readDetail, QList<KxnTrRecord> &records)
{
    if (!bytes.startsWith("<?xml "))
        return false;
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    Cursor in(text);
    QList<KxnTrRecord> found;
    if (!in.take(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KXin_TranDocument SrcPrc=\"")
        || !in.attrValue(nullptr) || !in.take(u"\" DstPrc=\"") || !in.attrValue(nullptr)
        || !in.take(u"\">\r\n<Transfor_Data>\r\n"))
        return false;
    if (in.take(u"<Master>\r\n")) {
        if (!recordSets(in, true, readMaster ? &found : nullptr) || !in.take(u"</Master>\r\n<Detail>\r\n")
            || !recordSets(in, false, readDetail ? &found : nullptr) || !in.take(u"</Detail>\r\n"))
            return false;
    }
    if (!in.take(u"</Transfor_Data>\r\n</KXin_TranDocument>\r\n") || !in.atEnd())
        return false;
    records = std::move(found);
    return true;
}
