#pragma once

// KxnTrDocScanner: reads the records of a transfer document laid out exactly as
// KxnDataPacker writes it, in one pass over its text without an XML parser.
//
// Anything the packer does not write (other line ends, other attributes or their order,
// comments, entities other than the five predefined ones in attributes, character
// references other than the packer's "&#13;" between two CDATA sections, a carriage
// return or a character XML 1.0 forbids inside a section, names that are not plain ASCII,
// text after the root, bytes that are not UTF-8) makes Scan answer false, and the caller
// reads the document with a general XML reader. What Scan accepts is well-formed XML and
// gives the records that reader gives: the RecordSet elements of the Master and Detail
// parts, each with its TBLName and LOGTBLName and its fields' text (the CDATA sections of
// a field joined, with a carriage return for each "&#13;" between them; an empty element
// gives an empty text). A record whose table name is empty is left out.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One record of a transfer document.
struct KxnTrRecord
{
    QString table;
    QString logicalTable;
    QList<QPair<QString, QString>> fields;   // field name, text
    bool master = false;
};

class KxnTrDocScanner
{
public:
    // The records of the Master part (when readMaster) and of the Detail part (when
    // readDetail), in document order; false, with `records` left as it was, when the
    // document is not in the packer's layout.
    static bool Scan(const QByteArray &bytes, bool readMaster, bool readDetail, QList<KxnTrRecord> &records);
};
