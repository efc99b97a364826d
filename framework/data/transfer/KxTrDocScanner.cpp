#include "framework/data/transfer/KxTrDocScanner.h"

#include <QStringDecoder>

namespace {

// A cursor over the document's text; every step either matches the packer's layout and
// moves on, or answers false.
class Cursor
{
public:
    explicit Cursor(QStringView text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() const { return m_p == m_end; }

    // Takes the ASCII text `lit` when it comes next.
    bool take(QLatin1StringView lit)
    {
        if (m_end - m_p < lit.size())
            return false;
        for (qsizetype i = 0; i < lit.size(); ++i)
            if (m_p[i].unicode() != char16_t(uchar(lit[i].toLatin1())))
                return false;
        m_p += lit.size();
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
        while (m_p != m_end) {
            const char16_t c = m_p->unicode();
            if (c == u'"')
                return true;
            if (c == u'<' || c < 0x20 || c == 0xFFFE || c == 0xFFFF)
                return false;
            if (c == u'&') {
                static const struct { QLatin1StringView entity; char16_t ch; } kEntities[] = {
                    {QLatin1StringView("&amp;"), u'&'}, {QLatin1StringView("&lt;"), u'<'},
                    {QLatin1StringView("&gt;"), u'>'}, {QLatin1StringView("&quot;"), u'"'},
                    {QLatin1StringView("&apos;"), u'\''}};
                bool known = false;
                for (const auto &e : kEntities) {
                    if (take(e.entity)) {
                        if (out)
                            out->append(QChar(e.ch));
                        known = true;
                        break;
                    }
                }
                if (!known)
                    return false;
                continue;
            }
            if (out)
                out->append(*m_p);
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
    while (in.take(QLatin1StringView("<RecordSet LOGTBLName=\""))) {
        KxnTrRecord rec;
        rec.master = master;
        if (!in.attrValue(out ? &rec.logicalTable : nullptr) || !in.take(QLatin1StringView("\" TBLName=\""))
            || !in.attrValue(out ? &rec.table : nullptr) || !in.take(QLatin1StringView("\" RowCount=\"")))
            return false;
        in.skipWhile(isDigit);
        if (!in.take(QLatin1StringView("\" CurrentPos=\"")))
            return false;
        in.skipWhile(isDigit);
        if (!in.take(QLatin1StringView("\">\r\n")))
            return false;
        const bool keep = out && !rec.table.isEmpty();
        for (qsizetype position = 0; !in.take(QLatin1StringView("</RecordSet>\r\n")); ++position) {
            QStringView name;
            if (!in.take(QLatin1StringView("<")) || !in.name(name) || !in.take(QLatin1StringView(" FieldType=\"")))
                return false;
            in.skipWhile(isLetter);
            QString text;
            if (in.take(QLatin1StringView("\" />\r\n"))) {
                // a blank value: an empty text
            } else {
                if (!in.take(QLatin1StringView("\">")) || !in.take(QLatin1StringView("<![CDATA[")))
                    return false;
                do {
                    if (!in.cdata(keep ? &text : nullptr))
                        return false;
                } while (in.take(QLatin1StringView("<![CDATA[")));
                QStringView closing;
                if (!in.take(QLatin1StringView("</")) || !in.name(closing) || closing != name
                    || !in.take(QLatin1StringView(">\r\n")))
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
    if (!in.take(QLatin1StringView("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KXin_TranDocument SrcPrc=\""))
        || !in.attrValue(nullptr) || !in.take(QLatin1StringView("\" DstPrc=\"")) || !in.attrValue(nullptr)
        || !in.take(QLatin1StringView("\">\r\n<Transfor_Data>\r\n")))
        return false;
    if (in.take(QLatin1StringView("<Master>\r\n"))) {
        if (!recordSets(in, true, readMaster ? &found : nullptr) || !in.take(QLatin1StringView("</Master>\r\n<Detail>\r\n"))
            || !recordSets(in, false, readDetail ? &found : nullptr) || !in.take(QLatin1StringView("</Detail>\r\n")))
            return false;
    }
    if (!in.take(QLatin1StringView("</Transfor_Data>\r\n</KXin_TranDocument>\r\n")) || !in.atEnd())
        return false;
    records = std::move(found);
    return true;
}
