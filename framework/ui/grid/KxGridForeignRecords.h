#pragma once

// The records a grid row refers to: for every visible field of the row with a
// text and a foreign reference in its table's schema (a domain's RT element),
// an entry that opens the referenced record through the launcher. Fields hidden
// by rights are never listed.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace kx {
class DataSet;
class Field;
}

struct KxGridForeignEntry
{
    QString caption;       // "label - text", or the label alone for a text over 30 characters
    QString table;         // the referenced table; "*": open by the ERI in the field named by field
    QString field;         // the referenced field (or, for "*", the field holding the ERI)
    QPointer<kx::Field> source;

    // The menu caption of a field's entry.
    static QString captionFor(const QString &label, const QString &text);
};

namespace KxGridForeignRecords {

// The entries of the data set's current record; empty without dictionary, launcher or
// schema. Throws nothing.
QList<KxGridForeignEntry> entries(kx::DataSet *dataSet, const QStringList &hiddenByRights);
// Opens an entry's record through the launcher (nothing when it does not exist).
void open(const KxGridForeignEntry &entry);

} // namespace KxGridForeignRecords
