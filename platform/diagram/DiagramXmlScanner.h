#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <functional>
#include <vector>

// Reads the start elements of a diagram file written the way DiagramFile writes it,
// several times faster than QXmlStreamReader: UTF-8 elements with attributes,
// comments and white space, an optional XML declaration. Whatever it does not take
// for certain (a document type, processing instructions, CDATA, entity references in
// text, namespaces, line breaks inside attribute values, another encoding, any
// error) it leaves to QXmlStreamReader by failing: the caller reads the file again
// that way, so that every file reads as QXmlStreamReader reads it and every error
// is reported as it reports it.
class DiagramXmlScanner
{
public:
    struct Attribute
    {
        QStringView name;
        QStringView value;
    };
    using Attributes = QVarLengthArray<Attribute, 32>;
    // Called for each start element in document order; returns false to stop reading.
    using StartElement = std::function<bool(QStringView name, const Attributes &attributes)>;

    explicit DiagramXmlScanner(const QByteArray &data);

    // True when the document was read to its end (or to where startElement stopped);
    // false when it is not one this scanner takes, after any number of calls.
    bool scan(const StartElement &startElement);

private:
    bool atEnd() const { return m_pos >= m_end; }
    QChar peek(qsizetype ahead = 0) const { return m_pos + ahead < m_end ? m_text[m_pos + ahead] : QChar(); }
    bool startsWith(QLatin1StringView s) const;
    void skipSpace();
    bool readName(QStringView *name);
    bool readAttributeValue(QStringView *value);
    bool readDeclaration();
    bool skipComment();
    bool skipText(bool insideRoot);

    QString m_text;
    const QChar *m_data = nullptr;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    bool m_decoded = false;
    std::vector<QString> m_unescaped;   // attribute values that held references
};
