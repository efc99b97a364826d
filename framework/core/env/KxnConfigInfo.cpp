/*
 * Loads an XML settings file into a DOM model, records the encoding its declaration names, and
 * reads or replaces the text of direct children of the document element. SetActive must succeed
 * before GetValue returns anything but the default or SetValue writes; Clear resets the model but
 * keeps the file name and the last error. SetValue checks the name and value with IsXmlName and
 * IsXmlText, builds the change on a copy and encodes it with encodeExactly. It saves through
 * QSaveFile and adopts the copy only after the commit.
 */
#include "framework/core/env/KxnConfigInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace {

// The encoding named in the XML declaration at the start of the file; UTF-8 when
// there is none. The GB2312 family is written as GBK, the code page those files
// are read with on Windows (a superset, so every character read can be written).
QByteArray declaredEncoding(const QByteArray &head)
{
    static const QRegularExpression decl(
        QStringLiteral(R"(^\x{FEFF}?\s*<\?xml\s[^>]*?encoding\s*=\s*["']([A-Za-z][A-Za-z0-9._-]*)["'])"));
    // Only the first 200 bytes are searched, read as Latin-1 so every byte maps to one character
    // whatever the real encoding; the encoding name must start with a letter to match.
    const QRegularExpressionMatch m = decl.match(QString::fromLatin1(head.left(200)));
    if (!m.hasMatch())
        return QByteArrayLiteral("UTF-8");
    const QByteArray name = m.captured(1).toLatin1();
    const QByteArray upper = name.toUpper();
    if (upper == "GB2312" || upper == "GBK" || upper == "CP936" || upper == "WINDOWS-936" || upper == "X-GBK"
        || upper == "EUC-CN")
        return QByteArrayLiteral("GBK");
    // Other names are returned as written; one the encoder does not know makes every later save
    // fail in encodeExactly.
    return name;
}

// The text in the file's encoding, or an empty optional when some character cannot
// be written in it (checked by reading the bytes back).
std::optional<QByteArray> encodeExactly(const QString &text, const QByteArray &encoding)
{
    QStringEncoder enc(encoding.constData());
    if (!enc.isValid())
        return std::nullopt;
    const QByteArray bytes = enc.encode(text);
    if (enc.hasError())
        return std::nullopt;
    QStringDecoder dec(encoding.constData());
    // Decoding the bytes again catches characters that were replaced without the encoder flagging
    // an error.
    if (QString(dec.decode(bytes)) != text || dec.hasError())
        return std::nullopt;
    return bytes;
}

bool isNameStart(char32_t c)
{
    // Code point ranges allowed as the first character of a name; isNameChar adds digits, '-',
    // '.', U+00B7 and combining marks for the characters after it.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

} // namespace

bool KxnConfigInfo::IsXmlName(const QString &name)
{
    if (name.isEmpty())
        return false;
    bool first = true;
    for (auto it = name.cbegin(); it != name.cend(); ++it) {
        char32_t c = it->unicode();
        // A high and a low surrogate are joined into one code point, so characters beyond U+FFFF
        // are judged whole; a surrogate without its partner rejects the name.
        if (it->isHighSurrogate() && it + 1 != name.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        } else if (it->isSurrogate()) {
            return false;
        }
        // Example: "1abc" fails on its first character, while "a-1" passes because '-' and digits
        // are allowed after the start.
        if (!(first ? isNameStart(c) : isNameChar(c)))
            return false;
        first = false;
    }
    return true;
}

bool KxnConfigInfo::IsXmlText(const QString &text)
{
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        const char16_t c = it->unicode();
        if (it->isHighSurrogate()) {
            if (it + 1 == text.cend() || !(it + 1)->isLowSurrogate())
                return false;
            ++it;
            continue;
        }
        if (it->isLowSurrogate())
            return false;
        // Tab, LF and CR are the only control characters kept; an empty text passes.
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

void KxnConfigInfo::Clear()
{
    m_active = false;
    m_encoding = QByteArrayLiteral("UTF-8");
    m_doc = QDomDocument();
    m_root = QDomElement();
}

bool KxnConfigInfo::SetActive(bool active)
{
    if (!active) {
        Clear();
        return true;
    }
    // Clearing first means a failed load leaves the object inactive with an empty model, not the
    // previous file's.
    Clear();
    m_lastError.clear();
    if (m_fileName.isEmpty()) {
        m_lastError = QStringLiteral("未指定系统定义档路径！");
        return false;
    }
    QFile f(m_fileName);
    if (!f.exists()) {
        m_lastError = QStringLiteral("%1[%2]").arg(QStringLiteral("指定系统定义档路径不存在！"), m_fileName);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("%1: %2").arg(m_fileName, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    QString err;
    int line = 0, col = 0;
    QDomDocument doc;
    // The parser reads the raw bytes and follows the declaration itself; line and column go into
    // the message.
    if (!doc.setContent(bytes, &err, &line, &col)) {
        m_lastError = QStringLiteral("%1(%2,%3): %4").arg(m_fileName).arg(line).arg(col).arg(err);
        return false;
    }
    m_doc = doc;
    // The encoding is only recorded here; it matters when SetValue writes the file back.
    m_encoding = declaredEncoding(bytes);
    m_root = m_doc.documentElement();
    m_active = !m_root.isNull();
    if (!m_active)
        m_lastError = QStringLiteral("%1: no document element").arg(m_fileName);
    return m_active;
}

QString KxnConfigInfo::GetValue(const QString &name, const QString &def) const
{
    if (!m_active)
        return def;
    // Only a direct child matches, and among duplicate elements the first one wins.
    const QDomElement e = m_root.firstChildElement(name);
    if (e.isNull())
        return def;
    // text() joins the text of all descendants; an element holding only blanks is returned as it
    // is, not as def.
    const QString text = e.text();
    return text.isEmpty() ? def : text;
}

bool KxnConfigInfo::SetValue(const QString &name, const QString &value, bool createIfMissing)
{
    if (!m_active) {
        m_lastError = QStringLiteral("KxnConfigInfo don't Active");
        return false;
    }
    if (!IsXmlName(name)) {
        m_lastError = QStringLiteral("%1: \"%2\" is not a valid setting name").arg(m_fileName, name);
        return false;
    }
    if (!IsXmlText(value)) {
        m_lastError = QStringLiteral("%1: the value of %2 holds characters an XML file cannot carry").arg(m_fileName, name);
        return false;
    }
    QDomElement e = m_root.firstChildElement(name);
    // This refusal leaves m_lastError as an earlier call left it.
    if (e.isNull() && !createIfMissing)
        return false;

    // Build the new file on a copy: the model changes only when the file was written.
    QDomDocument doc = m_doc.cloneNode(true).toDocument();
    QDomElement root = doc.documentElement();
    QDomElement target = root.firstChildElement(name);
    if (target.isNull()) {
        target = doc.createElement(name);
        root.appendChild(target);
    }
    // All children of the element, comments and nested elements included, are replaced by one text
    // node.
    while (!target.firstChild().isNull())
        target.removeChild(target.firstChild());
    target.appendChild(doc.createTextNode(value));

    // The whole document is serialized again with an indent of 2, so the file's own layout is not
    // kept.
    const std::optional<QByteArray> bytes = encodeExactly(doc.toString(2), m_encoding);
    if (!bytes) {
        m_lastError = QStringLiteral("%1: the value of %2 cannot be written in the file's encoding %3")
                          .arg(m_fileName, name, QString::fromLatin1(m_encoding));
        return false;
    }
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("%1: %2").arg(m_fileName, out.errorString());
        return false;
    }
    // A short write or a failed commit leaves the old file in place, since QSaveFile replaces it
    // only on commit.
    if (out.write(*bytes) != bytes->size() || !out.commit()) {
        m_lastError = QStringLiteral("%1: %2").arg(m_fileName, out.errorString());
        return false;
    }
    m_doc = doc;
    m_root = root;
    return true;
}
