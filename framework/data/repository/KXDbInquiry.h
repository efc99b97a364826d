#pragma once

// Inquiry keys: from a table's XML schema, the keys by which a user looks records of
// that table up. One key per index (IX) of the schema, each a list of fields with a
// mode digit (the index's QR attribute, one digit per field).
//
// KxnDbIqTb holds the definition of a table, KxnDbIqKy one key, KxnDbIqFd one field
// of a key.

#include <QDomElement>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class KxnXMLTbSchema;
class KxnDbIqTb;

class KxnDbIqFd
{
public:
    KxnDbIqFd(const QString &fieldName, int mode) : FieldName(fieldName), Mode(mode) {}

    QString ERI;
    QString FieldName;
    QString Caption;   // CP
    QString Type;      // TP
    int Length = 0;    // LN
    int Mode = 2;

    // Reads ERI, CP, TP and LN of "FD/<field>"; false when the schema has no such field.
    bool LoadFromSchema(const KxnDbIqTb &table, const KxnXMLTbSchema &schema);
};

class KxnDbIqKy
{
public:
    KxnDbIqKy(const QString &eri, const QString &modes) : ERI(eri), Modes(modes) {}

    QString ERI;
    QString Caption;   // the fields' captions joined by " + "
    QString Modes;     // one digit per field after LoadFromIndex
    QStringList FieldNames;
    std::vector<std::unique_ptr<KxnDbIqFd>> Fields;

    // Builds the key from the index element's text (comma-separated field names);
    // true when it has at least one field.
    bool LoadFromIndex(const KxnDbIqTb &table, const KxnXMLTbSchema &schema, const QDomElement &index);
    // The mode of a mode character: its digit value, 2 for anything outside 0-9.
    static int ModeOf(QChar digit);
};

class KxnDbIqTb : public QObject
{
    Q_OBJECT

public:
    explicit KxnDbIqTb(QObject *owner = nullptr);
    ~KxnDbIqTb() override;

    QString Caption;         // short table caption + "资料查询"
    bool SkipFlag = true;    // fields of mode digit 0 or 3 are left out

    // Rebuilds caption and keys; true when at least one key was built. The last index
    // of the schema becomes key "0".
    bool LoadFromSchema(const KxnXMLTbSchema &schema);

    int KeyCount() const { return int(m_keys.size()); }
    // Key names are "0", "1", ... in the order the keys were added.
    QStringList KeyNames() const;
    KxnDbIqKy *Key(int index) const;
    KxnDbIqKy *Key(const QString &name) const;

private:
    std::vector<std::unique_ptr<KxnDbIqKy>> m_keys;
};
