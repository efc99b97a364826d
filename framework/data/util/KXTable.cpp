/*
 * Implements a table dataset on top of the platform query. Setting a table name writes a "SELECT *
 * FROM" statement. A message object answers the required-field check. Texts pass through
 * traditional/simplified conversion on their way between client and database. The conversion
 * encodes each character to a two-byte code in the source code page, maps it through a byte table
 * and decodes it in the target code page. Any character without a counterpart stays as it is.
 */
#include "framework/data/util/KXTable.h"

#include "framework/core/text/BIG2GB.h"
#include "framework/core/text/GB2BIG.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Field.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Converts character by character through the byte tables, so a character the
// source code page cannot hold is kept instead of becoming "?".
template<typename Table>
QString convertChars(const QString &text, const char *fromCodec, const char *toCodec)
{
    static const Table table;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // ASCII characters and surrogate halves are copied unchanged, since they have no two-byte
        // code to map.
        if (c.unicode() < 0x80 || c.isSurrogate()) {
            out += c;
            continue;
        }
        // A fresh stateless encoder per character makes hasError report on this character alone.
        QStringEncoder enc(fromCodec, QStringConverter::Flag::Stateless);
        const QByteArray bytes = enc.encode(QStringView(&text.constData()[i], 1));
        if (enc.hasError() || bytes.size() != 2) {
            out += c;
            continue;
        }
        const QByteArray mapped = table.Convert(bytes);
        if (mapped == bytes || mapped == "?") { // no entry: the table writes "?"; keep the character
            out += c;
            continue;
        }
        QStringDecoder dec(toCodec, QStringConverter::Flag::Stateless);
        // Decoding must give exactly one valid character, otherwise the original is kept.
        const QString converted = dec.decode(mapped);
        out += (dec.hasError() || converted.size() != 1 || converted.at(0) == QChar::ReplacementCharacter) ? QString(c)
                                                                                                          : converted;
    }
    return out;
}

} // namespace

KxnTable::KxnTable(QObject *owner) : kx::Query(owner)
{
    // Messages sent to the table's message object are answered by onMsg, whose return value
    // becomes the result.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        result = onMsg(msg);
    });
}

QObject *KxnTable::KxMsgObj() const
{
    return m_msgObj;
}

void KxnTable::setDatabaseName(const QString &name)
{
    kx::Query::setDatabaseName(name.isEmpty() ? name : GetDefaultAliasName());
}

void KxnTable::SetTableName(const QString &name)
{
    // The name is checked only when non-empty, and before it is stored, so a name that raises an
    // error changes neither the name nor the SQL. An empty name clears the SQL text.
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        CheckSqlIdentifier(trimmed);
    m_tableName = trimmed;
    setSql(trimmed.isEmpty() ? QStringList() : QStringList{QStringLiteral("SELECT * FROM ") + trimmed});
}

QObject *KxnTable::RequiredFieldObject() const
{
    return m_requiredField;
}

void KxnTable::SetRequiredFieldObject(QObject *field)
{
    m_requiredField = qobject_cast<kx::Field *>(field);
}

int KxnTable::onMsg(const QString &msg)
{
    // Any other message gets 0; without a required field, or when this table has no field of that
    // name, the answer is 1.
    if (msg.compare(QLatin1String(KxMsg::CHKRQRFLD), Qt::CaseInsensitive) != 0)
        return 0;
    if (!m_requiredField)
        return 1;
    // Looks the field up by name in this table, so the field handed in may come from another
    // dataset.
    kx::Field *f = findField(m_requiredField->fieldName());
    if (!f)
        return 1;
    return IsFieldBlank(f) ? 0 : 1;
}

QString KxnTable::Big5TextToGB(const QString &text)
{
    return convertChars<TBIG2GB>(text, "Big5", "GBK");
}

QString KxnTable::GBTextToBig5(const QString &text)
{
    return convertChars<TGB2BIG>(text, "GBK", "Big5");
}

QString KxnTable::TranslateText(const QString &text, bool toDatabase, int clientLanguage, int databaseLanguage)
{
    if (text.isEmpty())
        return text;
    // Only these two language pairs convert; equal languages or other values return the text
    // unchanged. For example, client 0 with database 1 and toDatabase true gives Big5TextToGB.
    if (clientLanguage == 0 && databaseLanguage == 1)
        return toDatabase ? Big5TextToGB(text) : GBTextToBig5(text);
    if (clientLanguage == 1 && databaseLanguage == 0)
        return toDatabase ? GBTextToBig5(text) : Big5TextToGB(text);
    return text;
}

QString KxnTable::translate(const QString &src, bool toOem)
{
    QString text = src;
    const ExtTextConverter *c = ExtConverter();
    // Converter languages 1 and 2 are passed as client and database language; the base translation
    // still runs afterwards either way.
    if (!text.isEmpty() && c->IsTranslate())
        text = TranslateText(text, toOem, c->GetLanguage(1), c->GetLanguage(2));
    return kx::Query::translate(text, toOem);
}
