/*
 * Converts query text between the GB and Big5 scripts for two query classes. The ExtTextConverter
 * in use is either the default, which reads SysInfo and LocalInfo, or one installed by
 * SetExtTextConverter. chooseTable compares the client and database languages and picks a
 * direction or no conversion at all. applyTable then runs throughTable, which encodes the text in
 * one code page, maps the bytes with the LocalInfo table and decodes them in the other code page.
 * ExtQuery converts its SQL before it opens or executes, and both classes convert bound string
 * parameters and the text that field reads and writes pass through translate. m_isTranslated
 * records whether the last TranslateText call actually converted anything.
 */
#include "framework/data/query/ExQuery.h"

#include "framework/core/env/KXLocalInfo.h"
#include "framework/core/env/KXSysInfo.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

ExtTextConverter &defaultConverter()
{
    // A function-local static, so the default converter is built on first use and no global
    // constructor order matters.
    static ExtTextConverter converter;
    return converter;
}

// Null means the default converter; ExtConverter resolves this on every call, so installing or
// clearing a converter takes effect at once.
ExtTextConverter *g_converter = nullptr;

// Language 1 maps to GBK and any other value maps to Big5.
const char *codecOf(int language) { return language == 1 ? "GBK" : "Big5"; }

// One table conversion: encode in the source script's code page, convert the
// bytes by the table, decode in the target's. A new string: lengths may differ.
template<typename Table>
QString throughTable(const QString &text, const char *from, const char *to, Table table)
{
    KxnLocalInfo *local = LocalInfo();
    // Without the local-info service there is no byte table, so the text comes back unchanged.
    if (!local)
        return text;
    QStringEncoder enc(from);
    QStringDecoder dec(to);
    if (!enc.isValid() || !dec.isValid())
        return text;
    const QByteArray source = enc.encode(text);
    // The member pointer picks which LocalInfo table maps the encoded bytes before they are
    // decoded in the target code page.
    return dec.decode((local->*table)(source));
}

bool isStringParam(const kx::Param &p)
{
    // Null parameters are excluded, so they bind through the base class with no conversion.
    return (p.dataType == kx::FieldType::String || p.dataType == kx::FieldType::Memo
            || p.dataType == kx::FieldType::FixedChar)
        && !p.isNull();
}

// Steps 3 and 4 of the conversion: which table, or none.
enum class Table { None, Big5ToGB, GBToBig5 };

Table chooseTable(const ExtTextConverter &c, bool toClient)
{
    const int client = c.GetLanguage(1);
    const int database = c.GetLanguage(2);
    // Example: client 0 (Big5) and database 1 (GB): text sent to the database goes Big5ToGB, and
    // text coming back to the client goes GBToBig5.
    if (client == 0 && database == 1)
        return toClient ? Table::GBToBig5 : Table::Big5ToGB;
    if (client == 1 && database == 0)
        return toClient ? Table::Big5ToGB : Table::GBToBig5;
    // Equal languages, or any value other than 0 or 1, need no conversion.
    return Table::None;
}

QString applyTable(const ExtTextConverter &c, Table t, const QString &text)
{
    // Only called after chooseTable returned a real table, so every value other than Big5ToGB
    // stands for GBToBig5.
    return t == Table::Big5ToGB ? c.Big5ToGB(text) : c.GBToBig5(text);
}

} // namespace

bool ExtTextConverter::IsTranslate() const { return SysInfo() && SysInfo()->IsTranslate; }

// With no local-info service both sides report 1, which makes them equal, so chooseTable picks no
// conversion.
int ExtTextConverter::GetLanguage(int index) const { return LocalInfo() ? LocalInfo()->GetLanguage(index) : 1; }

QString ExtTextConverter::Big5ToGB(const QString &text) const
{
    return throughTable(text, "Big5", "GBK", &KxnLocalInfo::Big5ToGB);
}

QString ExtTextConverter::GBToBig5(const QString &text) const
{
    return throughTable(text, "GBK", "Big5", &KxnLocalInfo::GBToBig5);
}

QString ExtTextConverter::ConvertCodePage(const QString &text) const
{
    // Both directions use the database language's code page, so the round trip keeps only
    // characters that code page can hold.
    QStringEncoder enc(codecOf(GetLanguage(2)));
    QStringDecoder dec(codecOf(GetLanguage(2)));
    if (!enc.isValid() || !dec.isValid())
        return text;
    return dec.decode(enc.encode(text));
}

ExtTextConverter *ExtConverter() { return g_converter ? g_converter : &defaultConverter(); }

void SetExtTextConverter(ExtTextConverter *converter) { g_converter = converter; }

// ---------------------------------------------------------------- ExtQuery

ExtQuery::ExtQuery(QObject *owner) : kx::Query(owner) {}

QString ExtQuery::TranslateText(const QString &text, bool toClient)
{
    // Cleared first, so when the result is false it refers to this call and not to an earlier one.
    m_isTranslated = false;
    const ExtTextConverter &c = *ExtConverter();
    if (!c.IsTranslate())
        return text;
    const Table t = chooseTable(c, toClient);
    if (t == Table::None)
        return text;
    m_isTranslated = true;
    return applyTable(c, t, text);
}

void ExtQuery::translateSql()
{
    if (!ExtConverter()->IsTranslate())
        return;
    const QStringList current = sql();
    // The SQL equals the text left by the last conversion, so converting it again would convert
    // already converted text.
    if (current == TranslatedSQL)
        return;
    // The lines are joined into one text so a single conversion covers the whole statement, and
    // then split back at the same separators.
    const QString converted = TranslateText(current.join(u'\n'), false);
    const QStringList lines = converted.split(u'\n');
    if (lines != current)
        setSql(lines);
    // Stored even when nothing changed, so the next call with the same text returns at once.
    TranslatedSQL = lines;
}

void ExtQuery::doBeforeOpen()
{
    translateSql();
    kx::Query::doBeforeOpen();
}

int ExtQuery::execSQL()
{
    translateSql();
    return kx::Query::execSQL();
}

QVariant ExtQuery::paramBindValue(const kx::Param &param)
{
    if (!isStringParam(param) || !ExtConverter()->IsTranslate())
        return kx::Query::paramBindValue(param);
    const QString converted = TranslateText(param.value.toString(), false);
    // When the languages match, nothing was converted, so the base class binds the value as it
    // normally would.
    if (!m_isTranslated)
        return kx::Query::paramBindValue(param);
    return converted;
}

QString ExtQuery::translate(const QString &src, bool toOem)
{
    if (src.isEmpty() || !ExtConverter()->IsTranslate()) // every cell read passes here: test the switch first
        return src;
    // toOem marks text going toward the database, so its negation is the toClient direction.
    const QString converted = TranslateText(src, !toOem);
    return m_isTranslated ? converted : src;
}

// ---------------------------------------------------------------- ExtADOQuery

ExtADOQuery::ExtADOQuery(QObject *owner) : kx::Query(owner) {}

QString ExtADOQuery::TranslateText(const QString &text, bool toClient, bool useCodePage)
{
    m_isTranslated = false;
    const ExtTextConverter &c = *ExtConverter();
    if (!c.IsTranslate())
        return text;
    const Table t = chooseTable(c, toClient);
    if (t == Table::None)
        return text;
    m_isTranslated = true;
    // With useCodePage the text first passes ConvertCodePage and then the table; parameters pass
    // false and field reads and writes pass true.
    return applyTable(c, t, useCodePage ? c.ConvertCodePage(text) : text);
}

// Executes with the SQL as written; unlike ExtQuery no SQL conversion runs first.
int ExtADOQuery::execSQL() { return kx::Query::execSQL(); }

QVariant ExtADOQuery::paramBindValue(const kx::Param &param)
{
    if (!isStringParam(param) || !ExtConverter()->IsTranslate())
        return kx::Query::paramBindValue(param);
    const QString converted = TranslateText(param.value.toString(), false, false);
    if (!m_isTranslated)
        return kx::Query::paramBindValue(param);
    return converted;
}

QString ExtADOQuery::translate(const QString &src, bool toOem)
{
    if (src.isEmpty() || !ExtConverter()->IsTranslate())
        return src;
    const QString converted = TranslateText(src, !toOem, true);
    return m_isTranslated ? converted : src;
}
