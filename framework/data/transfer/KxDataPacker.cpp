#include "framework/data/transfer/KxDataPacker.h"

#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Field.h"

#include <QBuffer>
#include <QIODevice>
#include <QRegularExpression>

#include <charconv>

namespace {

// Characters XML 1.0 allows: tab, LF, CR, U+0020-U+D7FF, U+E000-U+FFFD, U+10000 and above.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isBinary(const kx::Field &field) { return field.dataType() == kx::FieldType::Bytes; }

// True when every character of the text is one XML 1.0 allows on its own (no surrogate
// halves, which only the slow path pairs up).
bool allPlainXmlChars(const QString &text)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!(c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)))
            return false;
    }
    return true;
}

QString xmlCharsOnly(const QString &text)
{
    if (allPlainXmlChars(text))
        return text;
    QString clean;
    clean.reserve(text.size());
    for (char32_t c : text.toUcs4())
        if (isXmlChar(c))
            clean.append(QString::fromUcs4(&c, 1));
    return clean;
}

// The inside of a value's CDATA sections: characters XML 1.0 forbids dropped, "]]>" split
// over two sections, and every carriage return written between two sections as a
// character reference, since XML readers turn a CR inside a section into a line feed.
QString packerCDataBody(const QString &value)
{
    QString clean = xmlCharsOnly(value);
    clean.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    clean.replace(QStringLiteral("\r"), QStringLiteral("]]>&#13;<![CDATA["));
    return clean;
}

// The value as CDATA sections, appended as UTF-8. A value of characters XML allows on
// their own, without a carriage return and without "]]>" (nearly every value) is encoded
// straight into the output; any other is written as CDataText writes it.
void appendCDataUtf8(std::string &out, const QString &value)
{
    out.append("<![CDATA[", 9);
    const size_t start = out.size();
    const size_t n = size_t(value.size());
    out.resize(start + 3 * n);
    char *d = out.data() + start;
    const char16_t *s = reinterpret_cast<const char16_t *>(value.constData());
    int brackets = 0;   // "]" just before, as "]]>" is looked for
    bool plain = true;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            if (c < 0x20 && c != 0x9 && c != 0xA) {
                plain = false;
                break;
            }
            if (c == u'>' && brackets >= 2) {
                plain = false;
                break;
            }
            brackets = c == u']' ? brackets + 1 : 0;
            *d++ = char(c);
            continue;
        }
        brackets = 0;
        if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE) {
            plain = false;
            break;
        } else {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        }
    }
    if (plain) {
        out.resize(size_t(d - out.data()));
    } else {
        out.resize(start);
        const QByteArray bytes = packerCDataBody(value).toUtf8();
        out.append(bytes.constData(), size_t(bytes.size()));
    }
    out.append("]]>", 3);
}

} // namespace

KxnDataPacker::KxnDataPacker(QObject *owner) : QObject(owner) {}

KxnDataPacker::~KxnDataPacker() = default;

void KxnDataPacker::AddDataSet(kx::DataSet *dataSet, bool isDetail)
{
    auto *source = qobject_cast<KxnQuery *>(dataSet);
    if (!source || (!isDetail && m_master))
        return;
    if (!source->findField(QStringLiteral("ERI"))) {
        if (isDetail)
            m_details.append(source);
        else
            m_master = source;
        return;
    }
    auto *copy = new KxnQuery(this);
    copy->setDatabaseName(source->databaseName());
    copy->SetLogicalTableName(source->LogicalTableName());
    copy->SetSQLFrom(source->SQLFrom());
    copy->SetSQLSelect(source->SQLSelect());
    copy->SetSQLWhere(source->SQLWhere());
    copy->SetSQLWhere0(source->SQLWhere0());
    copy->SetSQLWhere1(source->SQLWhere1());
    copy->SetSQLWhere2(source->SQLWhere2());
    copy->SetSQLWhereP(source->SQLWhereP());
    copy->SetSQLWhereC(source->SQLWhereC());
    copy->SetSQLOrderBy0(source->SQLOrderBy0());
    copy->SetSQLOrderBy(source->SQLOrderBy());
    if (isDetail) {
        copy->SetSQLWhere3(source->SQLWhere3());
    } else {
        // The master copy reads the current record again by its ERI (bound).
        const QString byEri = QStringLiteral("ERI=:KXPACKERI");
        copy->SetSQLWhere3(source->SQLWhere3().isEmpty() ? byEri : source->SQLWhere3() + QStringLiteral(" AND ") + byEri);
        copy->paramByName(QStringLiteral("KXPACKERI")).setAsString(source->fieldByName(QStringLiteral("ERI"))->asString());
    }
    try {
        copy->open();
    } catch (...) {
        delete copy;
        throw;
    }
    if (isDetail)
        m_details.append(copy);
    else
        m_master = copy;
}

QString KxnDataPacker::FieldTypeName(const kx::Field &field)
{
    switch (field.dataType()) {
    case kx::FieldType::Unknown: return QStringLiteral("ftUnknow");
    case kx::FieldType::String: return QStringLiteral("ftString");
    case kx::FieldType::Smallint: return QStringLiteral("ftSmallInt");
    case kx::FieldType::Integer: return QStringLiteral("ftInteger");
    case kx::FieldType::Word: return QStringLiteral("ftWord");
    case kx::FieldType::Boolean: return QStringLiteral("ftBoolean");
    case kx::FieldType::Float: return QStringLiteral("ftFloat");
    case kx::FieldType::Currency: return QStringLiteral("ftCurrency");
    case kx::FieldType::Date: return QStringLiteral("ftDate");
    case kx::FieldType::Time: return QStringLiteral("ftTime");
    case kx::FieldType::DateTime: return QStringLiteral("ftDateTime");
    case kx::FieldType::Bytes: return QStringLiteral("ftBlob");
    case kx::FieldType::AutoInc: return QStringLiteral("ftAutoInc");
    case kx::FieldType::Memo: return QStringLiteral("ftMemo");
    case kx::FieldType::LargeInt: return QStringLiteral("ftLargeInt");
    default: return {};
    }
}

void KxnDataPacker::AppendCData(QString &out, const QString &value)
{
    out += QLatin1String("<![CDATA[");
    if (allPlainXmlChars(value) && !value.contains(u'\r') && !value.contains(QLatin1String("]]>")))
        out += value;   // the common case: no copy of the value
    else
        out += packerCDataBody(value);
    out += QLatin1String("]]>");
}

QString KxnDataPacker::CDataText(const QString &value)
{
    QString out;
    AppendCData(out, value);
    return out;
}

QString KxnDataPacker::AttrText(const QString &value)
{
    return xmlCharsOnly(value.toHtmlEscaped());   // & < > "
}

bool KxnDataPacker::IsXmlName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_.\\-]*$"));
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive) && re.match(name).hasMatch();
}

QList<KxnDataPacker::Column> KxnDataPacker::columnsOf(const KxnQuery &query)
{
    QList<Column> columns;
    for (kx::Field *field : query.fields()) {
        if (field->isCalculated() || isBinary(*field))
            continue;
        const std::string name = field->fieldName().toStdString();
        columns.append({field, '<' + name + " FieldType=\"" + FieldTypeName(*field).toStdString(), "</" + name + ">\r\n",
                        field->isString()});
    }
    return columns;
}

void KxnDataPacker::writeRecordSet(std::string &out, const std::string &head, const QList<Column> &columns, int position,
                                   const KxnBefInsertNode &handler)
{
    // Pieces are appended one by one: no temporary text per line.
    out += head;
    char digits[16];
    out.append(digits, size_t(std::to_chars(digits, digits + sizeof digits, position).ptr - digits));
    out += "\">\r\n";
    for (const Column &c : columns) {
        out += c.open;
        const QVariant v = c.field->value();   // read once for the blank test and the text
        // A text field's text is its value, blank when empty; any other value is tested
        // and written as IsFieldBlank and asString do.
        const bool text = c.isText && v.metaType().id() == QMetaType::QString;
        if (text ? static_cast<const QString *>(v.constData())->isEmpty() : IsBlankFieldValue(v)) {
            out += "\" />\r\n";
            continue;
        }
        // Values are QStrings: a cut double-byte character cannot occur here.
        QString value = text ? *static_cast<const QString *>(v.constData()) : c.field->plainText(v);
        if (handler)
            handler(*c.field, value);
        out += "\">";
        appendCDataUtf8(out, value);
        out += c.close;
    }
    out += "</RecordSet>\r\n";
}

std::string KxnDataPacker::recordSetHead(const KxnQuery &query)
{
    return (QStringLiteral("<RecordSet LOGTBLName=\"") + AttrText(query.LogicalTableName()) + QStringLiteral("\" TBLName=\"")
            + AttrText(query.SQLFrom()) + QStringLiteral("\" RowCount=\"1\" CurrentPos=\""))
        .toStdString();
}

QByteArray KxnDataPacker::SaveToBytes()
{
    // Everything is checked before anything is written.
    QList<KxnQuery *> sets;
    if (m_master)
        sets << m_master.data();
    for (const QPointer<KxnQuery> &d : m_details)
        if (d)
            sets << d.data();
    for (KxnQuery *set : sets)
        for (kx::Field *field : set->fields())
            if (!field->isCalculated() && !isBinary(*field) && !IsXmlName(field->fieldName()))
                throw kx::EDatabaseError(QStringLiteral("Field name \"%1\" of %2 is not an XML name")
                                             .arg(field->fieldName(), set->SQLFrom()));
    if (m_master && (!m_master->active() || m_master->isEmpty()))
        throw kx::EDatabaseError(QStringLiteral("no record"));

    // Every line ends with CR LF; the UTF-8 text is built in one buffer.
    std::string out;
    out.reserve(4096);
    const auto line = [&out](const QString &text) {
        out += text.toStdString();
        out += "\r\n";
    };
    line(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    line(QStringLiteral("<KXin_TranDocument SrcPrc=\"") + AttrText(SrcPrcName) + QStringLiteral("\" DstPrc=\"")
         + AttrText(DstPrcName) + QStringLiteral("\">"));
    line(QStringLiteral("<Transfor_Data>"));
    if (m_master) {
        line(QStringLiteral("<Master>"));
        const kx::DataSet::Bookmark mark = m_master->bookmark();
        m_master->first();
        writeRecordSet(out, recordSetHead(*m_master), columnsOf(*m_master), 0, BefMasterInsNode);
        if (m_master->bookmarkValid(mark))
            m_master->gotoBookmark(mark);
        line(QStringLiteral("</Master>"));
        line(QStringLiteral("<Detail>"));
        for (const QPointer<KxnQuery> &detail : m_details) {
            if (!detail || !detail->active() || detail->isEmpty())
                continue;
            const kx::DataSet::Bookmark dmark = detail->bookmark();
            detail->disableControls();
            int position = 0;
            // The fields, their names and types and the record set's opening are taken once
            // for all the rows.
            const QList<Column> columns = columnsOf(*detail);
            const std::string head = recordSetHead(*detail);
            out.reserve(out.size() + size_t(detail->recordCount()) * (64 + 80 * size_t(columns.size())));
            for (detail->first(); !detail->eof(); detail->next())
                writeRecordSet(out, head, columns, ++position, BefDetailInsNode);
            if (detail->bookmarkValid(dmark))
                detail->gotoBookmark(dmark);
            detail->enableControls();
        }
        line(QStringLiteral("</Detail>"));
    }
    line(QStringLiteral("</Transfor_Data>"));
    line(QStringLiteral("</KXin_TranDocument>"));
    return QByteArray(out.data(), qsizetype(out.size()));
}

void KxnDataPacker::SaveToStream(QIODevice &stream)
{
    const QByteArray bytes = SaveToBytes();
    stream.write(bytes);
    if (!stream.isSequential())
        stream.seek(0);
}
