#include "framework/data/transfer/KxTrDocScanner.h"


#include <cstring>

namespace {

// Appends UTF-8 text (valid: the whole document was checked) as UTF-16. A byte-order mark
// at the start of a piece is a character of the text here, which QString::fromUtf8 would
// drop.
void appendUtf8(QString &out, const char *p, qsizetype n)
{
    while (n >= 3 && uchar(p[0]) == 0xEF && uchar(p[1]) == 0xBB && uchar(p[2]) == 0xBF) {
        out.append(QChar(0xFEFF));
        p += 3;
        n -= 3;
    }
    if (n <= 0)
        return;
    if (out.isEmpty())
        out = QString::fromUtf8(p, n);
    else
        out.append(QString::fromUtf8(p, n));
}

// U+FFFE or U+FFFF (XML 1.0 forbids them) starts at p (at least 3 bytes left).
bool nonCharacter(const char *p)
{
    return uchar(p[0]) == 0xEF && uchar(p[1]) == 0xBF && (uchar(p[2]) == 0xBE || uchar(p[2]) == 0xBF);
}

// A cursor over the document's UTF-8 text; every step either matches the packer's layout
// and moves on, or answers false.
class Cursor
{
public:
    explicit Cursor(QByteArrayView text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() const { return m_p == m_end; }

    // Takes the ASCII text `lit` when it comes next.
    template<size_t N>
    bool take(const char (&lit)[N])
    {
        // The length is known when compiled: the comparison is inlined.
        if (m_end - m_p < qsizetype(N - 1) || std::memcmp(m_p, lit, N - 1) != 0)
            return false;
        m_p += N - 1;
        return true;
    }
    bool take(const char *lit, qsizetype size)
    {
        if (m_end - m_p < size || std::memcmp(m_p, lit, size_t(size)) != 0)
            return false;
        m_p += size;
        return true;
    }

    // An element name of ASCII letters, digits, "_", "." and "-" (not starting with a
    // digit, "." or "-").
    bool name(QByteArrayView &out)
    {
        const char *start = m_p;
        while (m_p != m_end) {
            const char c = *m_p;
            const bool first = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            const bool other = (c >= '0' && c <= '9') || c == '.' || c == '-';
            if (!(first || (other && m_p != start)))
                break;
            ++m_p;
        }
        out = QByteArrayView(start, m_p - start);
        return m_p != start;
    }

    // A run of characters from `allowed` (possibly empty).
    template<typename Pred>
    void skipWhile(Pred allowed)
    {
        while (m_p != m_end && allowed(*m_p))
            ++m_p;
    }

    // The text of a double-quoted attribute value up to its closing quote (not taken).
    // Entities: the five predefined ones. Characters the XML reader would normalise
    // (tab, line ends) or refuse are not taken.
    bool attrValue(QString *out)
    {
        const char *run = m_p;   // characters taken as they are, appended in one piece
        while (m_p != m_end) {
            const uchar c = uchar(*m_p);
            if (c == '"') {
                if (out)
                    appendUtf8(*out, run, m_p - run);
                return true;
            }
            if (c == '<' || c < 0x20 || (c == 0xEF && m_end - m_p >= 3 && nonCharacter(m_p)))
                return false;
            if (c == '&') {
                if (out)
                    appendUtf8(*out, run, m_p - run);
                static const struct { const char *entity; qsizetype size; char16_t ch; } kEntities[] = {
                    {"&amp;", 5, u'&'}, {"&lt;", 4, u'<'}, {"&gt;", 4, u'>'}, {"&quot;", 6, u'"'},
                    {"&apos;", 6, u'\''}};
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
        const char *start = m_p;
        while (m_p != m_end) {
            const uchar c = uchar(*m_p);
            if (c == ']' && m_end - m_p >= 3 && m_p[1] == ']' && m_p[2] == '>') {
                if (out)
                    appendUtf8(*out, start, m_p - start);
                m_p += 3;
                return true;
            }
            if ((c < 0x20 && c != '\t' && c != '\n') || (c == 0xEF && m_end - m_p >= 3 && nonCharacter(m_p)))
                return false;
            ++m_p;
        }
        return false;
    }

private:
    const char *m_p;
    const char *m_end;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The RecordSet elements of one part, up to its closing tag (not taken).
bool recordSets(Cursor &in, bool master, QList<KxnTrRecord> *out)
{
    // The records of a part list the same fields in the same order: the name read at a
    // position is shared with the record before it when it is the same.
    QList<QString> names;
    while (in.take("<RecordSet LOGTBLName=\"")) {
        KxnTrRecord rec;
        rec.master = master;
        if (!in.attrValue(out ? &rec.logicalTable : nullptr) || !in.take("\" TBLName=\"")
            || !in.attrValue(out ? &rec.table : nullptr) || !in.take("\" RowCount=\""))
            return false;
        in.skipWhile(isDigit);
        if (!in.take("\" CurrentPos=\""))
            return false;
        in.skipWhile(isDigit);
        if (!in.take("\">\r\n"))
            return false;
        const bool keep = out && !rec.table.isEmpty();
        if (keep)
            rec.fields.reserve(names.size());
        for (qsizetype position = 0; !in.take("</RecordSet>\r\n"); ++position) {
            QByteArrayView name;
            if (!in.take("<") || !in.name(name) || !in.take(" FieldType=\""))
                return false;
            in.skipWhile(isLetter);
            QString text;
            if (in.take("\" />\r\n")) {
                // a blank value: an empty text
            } else {
                if (!in.take("\">") || !in.take("<![CDATA["))
                    return false;
                do {
                    if (!in.cdata(keep ? &text : nullptr))
                        return false;
                    // A carriage return stands between two sections as a reference.
                    while (in.take("&#13;"))
                        if (keep)
                            text.append(u'\r');
                } while (in.take("<![CDATA["));
                QByteArrayView closing;
                if (!in.take("</") || !in.name(closing) || closing != name
                    || !in.take(">\r\n"))
                    return false;
            }
            if (keep) {
                if (position == names.size())
                    names.append(QString::fromLatin1(name));
                else if (names[position] != QLatin1StringView(name))
                    names[position] = QString::fromLatin1(name);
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
    if (!QByteArrayView(bytes).isValidUtf8())
        return false;
    Cursor in(bytes);
    QList<KxnTrRecord> found;
    if (!in.take("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KXin_TranDocument SrcPrc=\"")
        || !in.attrValue(nullptr) || !in.take("\" DstPrc=\"") || !in.attrValue(nullptr)
        || !in.take("\">\r\n<Transfor_Data>\r\n"))
        return false;
    if (in.take("<Master>\r\n")) {
        if (!recordSets(in, true, readMaster ? &found : nullptr) || !in.take("</Master>\r\n<Detail>\r\n")
            || !recordSets(in, false, readDetail ? &found : nullptr) || !in.take("</Detail>\r\n"))
            return false;
    }
    if (!in.take("</Transfor_Data>\r\n</KXin_TranDocument>\r\n") || !in.atEnd())
        return false;
    records = std::move(found);
    return true;
}
