/*
 * Checks whether a diagram file is in the plain subset of XML that can be read without
 * QXmlStreamReader, and reports each start element with its attributes as it goes. The constructor
 * decodes the bytes once into m_text, and the scanning helpers all move one shared cursor, m_pos,
 * through that text. scan() drives them in order: the optional declaration, then text, comments,
 * end tags and start tags, with a stack of open element names. Any construct outside the subset
 * makes a method return false, and that failure spreads up to scan(). Names and plain values are
 * views into m_text; values that held references are views into m_unescaped.
 */
#include "platform/diagram/DiagramXmlScanner.h"

#include <QStringDecoder>

namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; }
bool isNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool isNameChar(char16_t c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }
// Characters XML allows in text and attribute values (surrogates come in pairs from UTF-8).
bool isTextChar(char16_t c) { return c >= 0x20 ? (c < 0xFFFE) : (c == u'\t' || c == u'\n' || c == u'\r'); }
// Checks the code point that a numeric character reference produced. The control characters other
// than tab and line breaks, the surrogates, and U+FFFE and U+FFFF are refused.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

DiagramXmlScanner::DiagramXmlScanner(const QByteArray &data)
{
    // The file must start with its first tag: no byte order mark, no other encoding.
    if (data.isEmpty() || data.at(0) != '<')
        return;
    // Without a stateful decoder, invalid UTF-8 sets hasError(), so a malformed file never becomes
    // a scanned document.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    m_text = decoder(data);
    if (decoder.hasError())
        return;
    // m_data points into m_text's buffer, so m_text must not be modified after this point.
    m_data = m_text.constData();
    m_end = m_text.size();
    m_decoded = true;
}

bool DiagramXmlScanner::startsWith(QLatin1StringView s) const
{
    return QStringView(m_data + m_pos, m_end - m_pos).startsWith(s);
}

void DiagramXmlScanner::skipSpace()
{
    while (m_pos < m_end && isSpace(m_data[m_pos].unicode()))
        ++m_pos;
}

// Accepts only an ASCII name. A name that continues with a non-ASCII character or a ':' is refused
// rather than cut short, so "a:b" is left to the general reader instead of being read as "a".
bool DiagramXmlScanner::readName(QStringView *name)
{
    const qsizetype start = m_pos;
    if (atEnd() || !isNameStart(m_data[m_pos].unicode()))
        return false;
    ++m_pos;
    while (m_pos < m_end && isNameChar(m_data[m_pos].unicode()))
        ++m_pos;
    // Names outside the plain ASCII set, or with a namespace prefix, go the general way.
    if (m_pos < m_end && (m_data[m_pos].unicode() >= 0x80 || m_data[m_pos] == u':'))
        return false;
    *name = QStringView(m_data + start, m_pos - start);
    return true;
}

// Without references, the value is a view straight into the text. With references, the decoded
// copy is kept in m_unescaped so the view stays valid until the next start element clears it.
bool DiagramXmlScanner::readAttributeValue(QStringView *value)
{
    const char16_t quote = peek().unicode();
    if (quote != u'"' && quote != u'\'')
        return false;
    const qsizetype start = ++m_pos;
    bool references = false;
    for (;; ++m_pos) {
        if (m_pos >= m_end)
            return false;
        const char16_t c = m_data[m_pos].unicode();
        if (c == quote)
            break;
        // Literal tabs and line breaks are normalised to spaces by XML: left to the general reader.
        if (c == u'<' || c < 0x20 || c >= 0xFFFE)
            return false;
        if (c == u'&')
            references = true;
    }
    const QStringView raw(m_data + start, m_pos - start);
    ++m_pos;
    if (!references) {
        *value = raw;
        return true;
    }
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'&') {
            out += raw[i];
            continue;
        }
        // Finds the first ';' at or after the '&'. An unterminated reference makes the whole value
        // fail.
        const qsizetype semi = raw.indexOf(u';', i);
        if (semi < 0)
            return false;
        const QStringView ref = raw.mid(i + 1, semi - i - 1);
        if (ref == u"lt") {
            out += u'<';
        } else if (ref == u"gt") {
            out += u'>';
        } else if (ref == u"amp") {
            out += u'&';
        } else if (ref == u"quot") {
            out += u'"';
        } else if (ref == u"apos") {
            out += u'\'';
        } else if (ref.startsWith(u'#') && ref.size() > 1) {
            // For example, "&#x41;" has hex set and digits "41", so code becomes 4*16+1 = 65,
            // which is 'A'. "&#x;" has size 2, so hex is false and the 'x' is refused as a digit.
            const bool hex = ref.size() > 2 && ref[1] == u'x';
            const QStringView digits = ref.mid(hex ? 2 : 1);
            char32_t code = 0;
            for (QChar d : digits) {
                const char16_t u = d.unicode();
                int v = -1;
                if (u >= u'0' && u <= u'9')
                    v = u - u'0';
                else if (hex && u >= u'a' && u <= u'f')
                    v = u - u'a' + 10;
                else if (hex && u >= u'A' && u <= u'F')
                    v = u - u'A' + 10;
                // Stops before code can wrap around. Once it exceeds 0x10FFFF, any further digit
                // fails, even a leading zero would.
                if (v < 0 || code > 0x10FFFF)
                    return false;
                code = code * (hex ? 16 : 10) + char32_t(v);
            }
            if (!isXmlChar(code))
                return false;
            out += QStringView(QChar::fromUcs4(code));
        } else {
            return false;   // a declared entity needs the general reader
        }
        // The loop's ++i then resumes just past the ';'.
        i = semi;
    }
    m_unescaped.push_back(out);
    *value = m_unescaped.back();
    return true;
}

// Entered with m_pos at "<?xml". The five characters are skipped, and white space is required
// before each pseudo-attribute.
bool DiagramXmlScanner::readDeclaration()
{
    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, encoding and standalone optional.
    m_pos += 5;
    const char *names[] = {"version", "encoding", "standalone"};
    int next = 0;
    while (true) {
        const qsizetype before = m_pos;
        skipSpace();
        if (startsWith(QLatin1StringView("?>"))) {
            m_pos += 2;
            // An empty "<?xml?>" fails because no version was read.
            return next > 0;
        }
        if (m_pos == before)
            return false;
        QStringView name, value;
        if (!readName(&name))
            return false;
        // The version comes first and is required; the others are optional, in order.
        if (next == 0 && name != QLatin1StringView(names[0]))
            return false;
        // next only moves forward, so order is enforced. For example, "standalone" then "encoding"
        // leaves next at 2 after the first name, and the scan for "encoding" runs to 3 and fails.
        // A repeated name fails the same way.
        while (next < 3 && name != QLatin1StringView(names[next]))
            ++next;
        if (next == 3)
            return false;
        skipSpace();
        if (peek() != u'=')
            return false;
        ++m_pos;
        skipSpace();
        if (!readAttributeValue(&value))
            return false;
        if (next == 0 && value != u"1.0")
            return false;
        if (next == 1 && value.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) != 0)
            return false;
        if (next == 2 && value != u"yes" && value != u"no")
            return false;
        ++next;
    }
}

// Takes the first "--" after "<!--" as the end of the comment. If it is not followed by '>', the
// comment fails, as XML forbids "--" inside a comment.
bool DiagramXmlScanner::skipComment()
{
    m_pos += 4;
    const qsizetype close = QStringView(m_data + m_pos, m_end - m_pos).indexOf(u"--");
    if (close < 0)
        return false;
    for (qsizetype i = m_pos; i < m_pos + close; ++i)
        if (!isTextChar(m_data[i].unicode()))
            return false;
    m_pos += close;
    if (!startsWith(QLatin1StringView("-->")))
        return false;
    m_pos += 3;
    return true;
}

// Stops at the next '<' with true. Reaching the end of the text also returns true, and scan() then
// judges whether the document is complete.
bool DiagramXmlScanner::skipText(bool insideRoot)
{
    for (; m_pos < m_end; ++m_pos) {
        const char16_t c = m_data[m_pos].unicode();
        if (c == u'<')
            return true;
        if (isSpace(c))
            continue;
        // Text outside the root element is an error; references and "]]>" need the general reader.
        if (!insideRoot || c == u'&' || c == u']' || !isTextChar(c))
            return false;
    }
    return true;
}

// Resets the cursor, so scan() can be called again on the same text.
bool DiagramXmlScanner::scan(const StartElement &startElement)
{
    if (!m_decoded)
        return false;
    m_pos = 0;
    m_unescaped.clear();
    if (startsWith(QLatin1StringView("<?xml")) && !readDeclaration())
        return false;
    // Holds the names of the open elements as views into m_text. An end tag must match the last
    // entry exactly.
    QVarLengthArray<QStringView, 16> open;
    bool rootDone = false;
    Attributes attrs;
    while (true) {
        if (!skipText(!open.isEmpty()))
            return false;
        // A document with no root element, or one with elements still open, fails here.
        if (atEnd())
            return rootDone && open.isEmpty();
        // At a '<'.
        if (startsWith(QLatin1StringView("<!--"))) {
            if (!skipComment())
                return false;
            continue;
        }
        // After "<!--" has been handled, "<!" covers DOCTYPE and CDATA, and "<?" covers processing
        // instructions after the declaration.
        if (peek(1) == u'!' || peek(1) == u'?')
            return false;   // document types, CDATA, processing instructions
        if (peek(1) == u'/') {
            m_pos += 2;
            QStringView name;
            if (open.isEmpty() || !readName(&name) || name != open.last())
                return false;
            skipSpace();
            if (peek() != u'>')
                return false;
            ++m_pos;
            open.removeLast();
            if (open.isEmpty())
                rootDone = true;
            continue;
        }
        if (rootDone)
            return false;   // a second root element
        ++m_pos;
        QStringView name;
        if (!readName(&name))
            return false;
        attrs.clear();
        // Attribute views handed to startElement are valid only during that call, because the
        // unescaped values of the previous element are dropped here.
        m_unescaped.clear();
        bool empty = false;
        while (true) {
            const qsizetype before = m_pos;
            skipSpace();
            if (peek() == u'>') {
                ++m_pos;
                break;
            }
            if (peek() == u'/' && peek(1) == u'>') {
                m_pos += 2;
                empty = true;
                break;
            }
            if (m_pos == before)
                return false;   // attributes are separated by white space
            Attribute a;
            if (!readName(&a.name) || a.name.startsWith(QLatin1StringView("xmlns")))
                return false;
            skipSpace();
            if (peek() != u'=')
                return false;
            ++m_pos;
            skipSpace();
            if (!readAttributeValue(&a.value))
                return false;
            for (const Attribute &other : std::as_const(attrs))
                if (other.name == a.name)
                    return false;   // redefined: an error the general reader reports
            attrs.append(a);
        }
        // Stopping early counts as success. The elements still open are not checked.
        if (!startElement(name, attrs))
            return true;
        // A self-closing element at the top level is the whole root, so any later start tag fails
        // as a second root.
        if (empty) {
            if (open.isEmpty())
                rootDone = true;
        } else {
            open.append(name);
        }
    }
}
