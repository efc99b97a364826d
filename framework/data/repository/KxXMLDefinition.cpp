#include "framework/data/repository/KxXMLDefinition.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/repository/KXRepository.h"
#include "platform/win/PathPolicy.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

// Element names that begin with a digit get this mark in front for the XML reader, and a
// name that begins with the mark itself gets a second one, so that taking one mark off
// every name the reader gives restores each name exactly.
const QString kDigitMark = QStringLiteral("_kxdigit_");

// The text goes to the reader in pieces of this many characters.
constexpr qsizetype kDefinitionChunk = 64 * 1024;

bool isDefinitionDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Builds the document from the reader's tokens as they come, without recursion. Text that
// is only blanks outside CDATA is dropped, as QDomDocument drops it; the pieces of one run
// of text are joined first.
class DefinitionBuilder
{
public:
    explicit DefinitionBuilder(QXmlStreamReader &reader) : m_reader(reader)
    {
        // A document holds its nodes only once it has made one.
        m_doc.createComment(QString());
        m_current = m_doc;
    }

    // Takes every token the data given so far holds. False once the document is broken or
    // too deep (see error()), or when it ended.
    bool take(bool lastPiece)
    {
        while (!m_failed && !m_ended) {
            const QXmlStreamReader::TokenType type = m_reader.readNext();
            switch (type) {
            case QXmlStreamReader::Invalid:
                if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !lastPiece)
                    return true;   // more text to come
                fail(m_reader.errorString());
                break;
            case QXmlStreamReader::StartElement: startElement(); break;
            case QXmlStreamReader::EndElement:
                flushText();
                m_current = m_current.parentNode();
                --m_depth;
                break;
            case QXmlStreamReader::Characters:
                if (!m_text.isEmpty() && m_textIsCData != m_reader.isCDATA())
                    flushText();
                m_textIsCData = m_reader.isCDATA();
                if (m_text.isEmpty())
                    m_text = m_reader.text().toString();   // held at its size: the node keeps it
                else
                    m_text += m_reader.text();
                break;
            case QXmlStreamReader::Comment:
                flushText();
                m_current.appendChild(m_doc.createComment(m_reader.text().toString()));
                break;
            case QXmlStreamReader::ProcessingInstruction:
                flushText();
                m_current.appendChild(m_doc.createProcessingInstruction(m_reader.processingInstructionTarget().toString(),
                                                                        m_reader.processingInstructionData().toString()));
                break;
            case QXmlStreamReader::EntityReference:   // an entity the reader does not resolve
                flushText();
                m_current.appendChild(m_doc.createEntityReference(m_reader.name().toString()));
                break;
            case QXmlStreamReader::EndDocument: m_ended = true; break;
            default: break;   // the prolog and the DTD (its internal entities are expanded)
            }
        }
        return false;
    }

    bool failed() const { return m_failed; }
    QString error() const { return m_error; }
    QDomDocument document() const { return m_doc; }

private:
    void fail(const QString &why)
    {
        m_failed = true;
        m_error = QStringLiteral("%1 (line %2, column %3)").arg(why).arg(m_reader.lineNumber()).arg(m_reader.columnNumber());
    }

    void startElement()
    {
        flushText();
        if (++m_depth > KxXMLMaxDepth) {
            fail(QStringLiteral("Elements are nested deeper than %1 levels").arg(KxXMLMaxDepth));
            return;
        }
        QStringView name = m_reader.qualifiedName();
        if (name.startsWith(kDigitMark))
            name = name.sliced(kDigitMark.size());
        QDomElement element = m_doc.createElement(name.toString());
        for (const QXmlStreamAttribute &a : m_reader.attributes())
            element.setAttribute(a.qualifiedName().toString(), a.value().toString());
        m_current = m_current.appendChild(element);
    }

    void flushText()
    {
        if (m_text.isEmpty())
            return;
        if (m_textIsCData)
            m_current.appendChild(m_doc.createCDATASection(m_text));
        else if (!QStringView(m_text).trimmed().isEmpty())
            m_current.appendChild(m_doc.createTextNode(m_text));
        m_text.clear();
    }

    QXmlStreamReader &m_reader;
    QDomDocument m_doc;
    QDomNode m_current;
    QString m_text;
    bool m_textIsCData = false;
    int m_depth = 0;
    bool m_failed = false;
    bool m_ended = false;
    QString m_error;
};

// The end of the markup that starts at `from` with `open`, up to and with `close`; the
// end of the text when it is not closed (the reader then reports the document broken).
qsizetype definitionSkipPast(QStringView text, qsizetype from, QStringView close)
{
    const qsizetype at = text.indexOf(close, from);
    return at < 0 ? text.size() : at + close.size();
}

// The end of a declaration "<!DOCTYPE ...>" starting at `from`: its internal subset in
// brackets, quoted literals, comments and processing instructions may hold ">".
qsizetype definitionSkipDeclaration(QStringView text, qsizetype from)
{
    int brackets = 0;
    qsizetype i = from + 2;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            i = definitionSkipPast(text, i + 1, QStringView(&c, 1));
        } else if (text.sliced(i).startsWith(u"<!--")) {
            i = definitionSkipPast(text, i + 4, u"-->");
        } else if (text.sliced(i).startsWith(u"<?")) {
            i = definitionSkipPast(text, i + 2, u"?>");
        } else {
            if (c == u'[')
                ++brackets;
            else if (c == u']')
                --brackets;
            else if (c == u'>' && brackets <= 0)
                return i + 1;
            ++i;
        }
    }
    return i;
}

} // namespace

QString KxDecodeXMLDefinitionBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    static const QRegularExpression prolog(QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']\s*utf-?8\s*["'])"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(bytes.left(200));
    if (prolog.match(head).hasMatch())
        return QString::fromUtf8(bytes);
    QStringDecoder dec("GBK");
    if (!dec.isValid())
        return QString::fromLocal8Bit(bytes);
    return dec.decode(bytes);
}

QString KxXMLDefinitionFileName(const QString &name)
{
    KxnSystemInfo *sys = SysInfo();
    if (!sys || name.isEmpty())
        return {};
    return PathPolicy::childFile(sys->GetRepositoryPath(), name + QStringLiteral(".xml"));
}

QString KxReadXMLDefinitionText(const QString &name, KxXMLDefinitionSource *source)
{
    if (source)
        *source = KxXMLDefinitionSource::None;
    if (name.trimmed().isEmpty())
        return {};
    const QString fileName = KxXMLDefinitionFileName(name);
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly)) {
            if (source)
                *source = KxXMLDefinitionSource::File;
            return KxDecodeXMLDefinitionBytes(file.readAll());
        }
    }
    KxnRepository *rps = Repository();
    if (!rps || !rps->Active())
        return {};
    const QVariant v = rps->GetSQLVariant(QStringLiteral("SELECT XMLTEXT FROM P_XML WHERE UPPER(NAME)=:NAME"),
                                          {name.trimmed().toUpper()});
    if (v.isNull())
        return {};
    const QString text = v.metaType().id() == QMetaType::QByteArray ? KxDecodeXMLDefinitionBytes(v.toByteArray())
                                                                     : v.toString();
    if (source) // the row exists, even when its text is empty
        *source = KxXMLDefinitionSource::Repository;
    return text;
}

bool KxParseXMLDefinition(const QString &text, QDomDocument &document, QString *error)
{
    // One pass over the text: markup is recognised as it comes (comments, CDATA sections,
    // processing instructions and declarations are passed over whole), the name of every
    // start and end tag that begins with a digit gets its mark, and the text goes on to
    // the reader piece by piece while the document is built from its tokens. Nothing
    // inside CDATA, comments, attribute values or text is touched.
    const QStringView view(text);
    const qsizetype n = view.size();
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    DefinitionBuilder builder(reader);
    QString piece;
    qsizetype given = 0;   // text handed on so far
    const auto handOn = [&](bool last) {
        reader.addData(piece);
        piece.clear();
        return builder.take(last);
    };
    // Hands the text on up to `to`, in pieces (a piece may have grown past its size by a
    // mark: it goes on before more is taken).
    const auto giveUpTo = [&](qsizetype to) {
        while (given < to) {
            const qsizetype take = qMin(to - given, qMax<qsizetype>(kDefinitionChunk - piece.size(), 0));
            piece += view.sliced(given, take);
            given += take;
            if (piece.size() >= kDefinitionChunk && !handOn(false))
                return false;
        }
        return true;
    };
    bool going = true;
    qsizetype i = 0;
    while (going && i < n) {
        const qsizetype lt = view.indexOf(u'<', i);
        if (lt < 0)
            break;
        const QStringView rest = view.sliced(lt);
        if (rest.startsWith(u"<!--")) {
            i = definitionSkipPast(view, lt + 4, u"-->");
        } else if (rest.startsWith(u"<![CDATA[")) {
            i = definitionSkipPast(view, lt + 9, u"]]>");
        } else if (rest.startsWith(u"<?")) {
            i = definitionSkipPast(view, lt + 2, u"?>");
        } else if (rest.startsWith(u"<!")) {
            i = definitionSkipDeclaration(view, lt);
        } else {
            // A start or end tag: its name, then up to its ">" past quoted attribute values.
            qsizetype at = lt + 1;
            if (at < n && view[at] == u'/')
                ++at;
            if (at < n && (isDefinitionDigit(view[at]) || view.sliced(at).startsWith(kDigitMark))) {
                going = giveUpTo(at);
                piece += kDigitMark;
            }
            while (at < n && view[at] != u'>') {
                const QChar c = view[at];
                at = c == u'"' || c == u'\'' ? definitionSkipPast(view, at + 1, QStringView(&c, 1)) : at + 1;
            }
            i = qMin(n, at + 1);
        }
        going = going && giveUpTo(i);
    }
    if (going && giveUpTo(n))
        handOn(true);
    if (builder.failed()) {
        if (error)
            *error = builder.error();
        return false;
    }
    document = builder.document();
    return true;
}

bool KxLoadXMLDefinition(const QString &name, QDomDocument &document, QString *error,
                         KxXMLDefinitionSource *source)
{
    if (error)
        error->clear();
    // A file in the definition's place that cannot be read is an error, never a reason
    // to take the repository row (or nothing) instead.
    const QString fileName = KxXMLDefinitionFileName(name.trimmed());
    if (!fileName.isEmpty() && QFileInfo::exists(fileName)) {
        QFile probe(fileName);
        const bool isFile = QFileInfo(fileName).isFile();
        if (!isFile || !probe.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("%1: %2 cannot be read (%3)")
                             .arg(name, fileName, isFile ? probe.errorString() : QStringLiteral("not a file"));
            return false;
        }
    }
    const QString text = KxReadXMLDefinitionText(name, source);
    if (text.trimmed().isEmpty())
        return false;
    QString why;
    if (!KxParseXMLDefinition(text, document, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(name, why);
        return false;
    }
    return true;
}
