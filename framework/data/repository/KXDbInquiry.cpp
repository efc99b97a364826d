/*
 * Builds inquiry keys for a table from its XML schema. The table walks the schema's index elements
 * from last to first, and each index becomes a key. The key turns its comma-separated field list
 * into field objects, and each field fills its caption, type and length from the schema's field
 * node. A key keeps only fields the schema knows and, when the table's SkipFlag is set, drops
 * fields whose mode digit is 0 or 3; a key left with no fields is discarded. Keys are then
 * addressed by position, either as an int or as that int's decimal text.
 */
#include "framework/data/repository/KXDbInquiry.h"

#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KxXMLTbSchema.h"

bool KxnDbIqFd::LoadFromSchema(const KxnDbIqTb &, const KxnXMLTbSchema &schema)
{
    const QDomElement node = schema.GetFieldNode(FieldName);
    if (node.isNull())
        return false;
    ERI = KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("ERI"));
    Caption = KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("CP"));
    Type = KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("TP"));
    // The text is trimmed before toInt, so " 10 " gives 10; text that is not a number gives 0.
    Length = KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("LN")).trimmed().toInt();
    return true;
}

int KxnDbIqKy::ModeOf(QChar digit)
{
    const ushort c = digit.unicode();
    // Only ASCII digits count: '7' gives 7, while 'x' or a space gives 2.
    return c >= '0' && c <= '9' ? int(c - '0') : 2;
}

bool KxnDbIqKy::LoadFromIndex(const KxnDbIqTb &table, const KxnXMLTbSchema &schema, const QDomElement &index)
{
    QStringList names;
    for (const QString &part : KxnXMLTbSchema::GetNodeAttrText(index, QStringLiteral("IT")).split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty())
            names.append(part.trimmed());
    if (names.isEmpty())
        return false;
    const int n = int(names.size());
    // Pads or cuts the mode string to one digit per field name: with three names, "1" becomes
    // "122" and "1234" becomes "123".
    if (Modes.size() < n)
        Modes += QString(n - Modes.size(), QLatin1Char('2'));
    else
        Modes.truncate(n);

    Caption.clear();
    for (int i = 0; i < n; ++i) {
        const QChar d = Modes.at(i);
        int mode;
        // Digits 0 and 3 either drop the field (SkipFlag set) or act as mode 2, so with SkipFlag
        // set Modes can end up with more digits than Fields has entries.
        if (d == QLatin1Char('0') || d == QLatin1Char('3')) {
            if (table.SkipFlag)
                continue;
            mode = 2;
        } else {
            mode = ModeOf(d);
        }
        auto field = std::make_unique<KxnDbIqFd>(names[i], mode);
        // A name the schema does not know is dropped silently instead of failing the whole key.
        if (!field->LoadFromSchema(table, schema))
            continue;
        Caption += field->Caption + QStringLiteral(" + ");
        FieldNames.append(field->FieldName);
        Fields.push_back(std::move(field));
    }
    // Removes the trailing " + " (three characters) left after the last field's caption.
    if (!Caption.isEmpty())
        Caption.chop(3);
    return !Fields.empty();
}

KxnDbIqTb::KxnDbIqTb(QObject *owner)
    : QObject(owner)
{
}

KxnDbIqTb::~KxnDbIqTb() = default;

bool KxnDbIqTb::LoadFromSchema(const KxnXMLTbSchema &schema)
{
    Caption = KxnDD::StripCaptionSuffix(schema.GetTableAttr(QStringLiteral("CP"))) + QStringLiteral("资料查询");
    // Keys are cleared before the index check, so a schema without indexes leaves no keys but
    // still sets the caption.
    m_keys.clear();
    if (!schema.HasIndexes())
        return false;
    const QList<QDomElement> indexes = schema.NdIndexes();
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
        auto key = std::make_unique<KxnDbIqKy>(KxnXMLTbSchema::GetNodeAttr(*it, QStringLiteral("ERI")),
                                               KxnXMLTbSchema::GetNodeAttr(*it, QStringLiteral("QR")));
        // An index that yields no field is skipped, so key numbers count only the keys built, not
        // the schema's indexes.
        if (key->LoadFromIndex(*this, schema, *it))
            m_keys.push_back(std::move(key));
    }
    return !m_keys.empty();
}

QStringList KxnDbIqTb::KeyNames() const
{
    QStringList names;
    for (int i = 0; i < KeyCount(); ++i)
        names.append(QString::number(i));
    return names;
}

KxnDbIqKy *KxnDbIqTb::Key(int index) const
{
    return index >= 0 && index < KeyCount() ? m_keys[size_t(index)].get() : nullptr;
}

KxnDbIqKy *KxnDbIqTb::Key(const QString &name) const
{
    bool ok = false;
    // A name that is not integer text gives null; a number out of range is turned away by
    // Key(int).
    const int index = name.toInt(&ok);
    return ok ? Key(index) : nullptr;
}
