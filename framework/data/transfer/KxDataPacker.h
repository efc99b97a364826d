#pragma once

// KxnDataPacker: writes one document of a business process (its master record and the
// rows of its detail data sets) into a transfer document that another process reads
// (KxnDataReader). This unit owns the format; every line ends with CR LF, the text is UTF-8:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <KXin_TranDocument SrcPrc="..." DstPrc="...">
//   <Transfor_Data>
//   <Master>
//   <RecordSet LOGTBLName="..." TBLName="ORDERMST" RowCount="1" CurrentPos="0">
//   <CODE FieldType="ftString"><![CDATA[O1]]></CODE>
//   <SDATE FieldType="ftDate" />                          a blank value
//   </RecordSet>
//   </Master>
//   <Detail>
//   <RecordSet ... RowCount="1" CurrentPos="1"> ... </RecordSet>   one per detail row
//   </Detail>
//   </Transfor_Data>
//   </KXin_TranDocument>
//
// Only data fields are written (no calculated or lookup fields) and no binary (blob)
// fields, in the master as in the details. A value is written as CDATA: a "]]>" inside it
// is split over two CDATA sections and characters XML 1.0 does not allow are dropped, so
// a value can never end the section and start an element of its own; a carriage return
// stands between two sections as the character reference "&#13;", which XML readers keep
// (inside a section they would read CR LF and a lone CR as LF). Attribute texts are
// escaped. A field whose name is not an XML name is refused (kx::EDatabaseError), and so
// is a registered master without a record ("no record"); nothing is written then.
//
// A framework query with an ERI field is copied when it is added: the copy reads the
// saved rows of the same table again (the master copy only its current record, by its
// ERI bound as a parameter), so the document holds what the database holds, not the
// form's unsaved edits. The packer owns its copies.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

class QIODevice;
class KxnQuery;
namespace kx {
class DataSet;
class Field;
}

// Supplies the text written for a field (Sender, var Value).
using KxnBefInsertNode = std::function<void(kx::Field &field, QString &value)>;

class KxnDataPacker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString SrcPrcName MEMBER SrcPrcName)
    Q_PROPERTY(QString DstPrcName MEMBER DstPrcName)

public:
    explicit KxnDataPacker(QObject *owner = nullptr);
    ~KxnDataPacker() override;

    QString SrcPrcName;
    QString DstPrcName;
    KxnBefInsertNode BefMasterInsNode;
    KxnBefInsertNode BefDetailInsNode;

    // Registers the master (isDetail False; a second master is ignored) or a detail data
    // set. Data sets that are not framework queries are ignored. Errors while a copy opens
    // pass to the caller.
    void AddDataSet(kx::DataSet *dataSet, bool isDetail);

    // Writes the document into the stream and moves the stream back to position 0.
    void SaveToStream(QIODevice &stream);
    // The document's bytes.
    QByteArray SaveToBytes();

    // The type name written for a field type ("ftString", ...; empty for others).
    static QString FieldTypeName(const kx::Field &field);
    // A value as CDATA sections ("]]>" split, characters XML 1.0 forbids dropped, CR as
    // "&#13;" between two sections).
    static QString CDataText(const QString &value);
    // The same, appended to a text.
    static void AppendCData(QString &out, const QString &value);
    // Text escaped for a double-quoted attribute.
    static QString AttrText(const QString &value);
    // True for a name usable as an element name.
    static bool IsXmlName(const QString &name);

private:
    // A field written into the document, with the UTF-8 text that opens its element up to
    // the type name ("<NAME FieldType=\"ftString") and the text that closes it.
    struct Column
    {
        kx::Field *field;
        std::string open;
        std::string close;
        bool isText;
    };
    static QList<Column> columnsOf(const KxnQuery &query);
    // "<RecordSet ... CurrentPos=\"" of a record set, UTF-8.
    static std::string recordSetHead(const KxnQuery &query);
    static void writeRecordSet(std::string &out, const std::string &head, const QList<Column> &columns, int position,
                               const KxnBefInsertNode &handler);

    QPointer<KxnQuery> m_master;
    QList<QPointer<KxnQuery>> m_details;
};
