#include "framework/data/repository/KxXMLDefinition.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/repository/KXRepository.h"
#include "platform/win/PathPolicy.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Element names that begin with a digit get this prefix for the parser and lose it
// again in the parsed document.
const QString kDigitMark = QStringLiteral("_kxdigit_");

void restoreDigitNames(QDomElement element)
{
    for (; !element.isNull(); element = element.nextSiblingElement()) {
        if (element.tagName().startsWith(kDigitMark))
            element.setTagName(element.tagName().mid(kDigitMark.size()));
        restoreDigitNames(element.firstChildElement());
    }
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
    if (source && !text.isEmpty())
        *source = KxXMLDefinitionSource::Repository;
    return text;
}

bool KxParseXMLDefinition(const QString &text, QDomDocument &document, QString *error)
{
    static const QRegularExpression digitTag(QStringLiteral(R"(<(/?)(?=[0-9]))"));
    QString marked = text;
    marked.replace(digitTag, QStringLiteral("<\\1") + kDigitMark);
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(marked, &message, &line, &column)) {
        if (error)
            *error = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
        return false;
    }
    restoreDigitNames(doc.documentElement());
    document = doc;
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
