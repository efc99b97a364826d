#pragma once

// KxnRIChecker: answers two questions from the referential-integrity definition
// P_CHKRI. Before an edit: which fields of the current record do other tables refer
// to (those fields become read-only)? Before a delete: does another table refer to
// the record, and which one?
//
// The definition is read when the checker is made, by the one XML-definition loader
// (P_CHKRI.xml in the repository folder, else the P_XML row), and read again before a
// check when the file appeared, went, or changed size or modification time:
//
//   <P_CHKRI>
//     <CUSTOMER>                       the table
//       <CODE>                         a field other tables refer to
//         <CHKRDFLD>                   one referring place (repeated)
//           <RI_FLDNAME>CUSTCODE</RI_FLDNAME>
//           <RI_TBLNAME>ORDERS</RI_TBLNAME>
//           <RI_TBLCAPTION>订单</RI_TBLCAPTION>
//           <RI_CONDITION>ISDEL=0</RI_CONDITION>
//
// A place is tested with one existence query on the default database; the record's
// value and every ERI are bound. Table and field names of the definition must be plain
// SQL identifiers; the condition is the administrator's SQL text and stays literal
// (parenthesised).
//
// One checker is the global one (bag entry "KxnRIChecker" = "System"). "DBCHANGED"
// frees it with deleteLater so that the next use reads the definition of the new
// database; callers hold it through a QPointer, and a check running while it happens
// finishes on the definition it started with.

#include <QDateTime>
#include <QDomDocument>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class KxnMsgObj;

namespace kx {
class DataSet;
class Field;
}

// OnCheckRecInUse(Sender, DataSet, Field, TableName, RmtTableName, RmtFieldName,
// isExists, isDoDefault). isDoDefault is preset False when a handler is given: a
// handler either answers isExists itself or sets isDoDefault to run the default test.
// The checker passes a null sender.
using KxnRecInUseEvent =
    std::function<void(QObject *sender, kx::DataSet *dataSet, kx::Field *field, const QString &tableName,
                       const QString &rmtTableName, const QString &rmtFieldName, bool &isExists, bool &isDoDefault)>;

class KxnRIChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(bool isHasXMLFile READ isHasXMLFile)
    Q_PROPERTY(bool isStop MEMBER isStop)

public:
    // Reads the definition and becomes the global checker.
    explicit KxnRIChecker(QObject *owner = nullptr);
    ~KxnRIChecker() override;

    QObject *KxMsgObj() const;
    // The definition was loaded (it has a document element).
    bool isHasXMLFile() const { return m_loaded; }
    // Why a definition that exists could not be read or parsed; empty when it was loaded
    // or does not exist. While it is set every delete check refuses (GetRecUsedBy).
    QString LoadError() const { return m_loadError; }
    // Reads the definition again when its file appeared, went, or changed size or
    // modification time since it was read (the checks do it themselves).
    void ReloadIfChanged();
    bool isStop = false; // kept for forms that set it; the checks do not read it

    // The upper-cased names of the fields of the data set's current record that other
    // tables refer to, once each, CR LF between them; each such field (and the control
    // bound to it) becomes read-only. Nothing without an open data set, a definition
    // or ActiveRI. An empty table name means the data set's table.
    void GetInUseFields(kx::DataSet *dataSet, const QString &tableName, QString &fieldList,
                        const KxnRecInUseEvent &onCheckRecInUse = {});
    // The caption of the first table, in definition order, that refers to the record;
    // tableCaption is left as given when none does. An empty table name means the table
    // of the record's ERI. A definition that exists but could not be read raises
    // kx::EDatabaseError naming it (while ActiveRI is on): no delete goes unchecked.
    void GetRecUsedBy(const QString &recERI, const QString &tableName, QString &tableCaption,
                      const KxnRecInUseEvent &onCheckRecInUse = {});

    // "SYSINFOCHANGED" re-reads the global checker from the bag; "DBCHANGED" frees it.
    int DoMessage(QObject *sender, const QString &msg, const QVariant &arg);

    static void SetAsGlobal(KxnRIChecker *checker);

private:
    struct Place
    {
        QString fieldName, tableName, caption, condition;
    };
    struct FieldPlaces
    {
        QString fieldName;
        QList<Place> places;
    };
    // The field elements of a table with their places, in document order.
    QList<FieldPlaces> placesOf(const QString &tableName) const;
    static bool testPlace(kx::DataSet *dataSet, kx::Field *field, const QString &tableName, const Place &place,
                          const KxnRecInUseEvent &onCheck);

    // What the definition file was when it was read: its name, absent, or its size and time.
    struct FileStamp
    {
        QString fileName;
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp definitionFileStamp();
    void load();

    KxnMsgObj *m_msgObj = nullptr;
    FileStamp m_stamp;
    QDomDocument m_document;
    bool m_loaded = false;
    QString m_loadError;
};

// The global checker, made (with the application as owner) on first use.
KxnRIChecker *GetKxnRIChecker();
// The global checker when one exists; never makes one.
KxnRIChecker *KxnRICheckerIfAny();

// True when a referring row exists: "SELECT TOP 1 1 FROM <table> WHERE (<condition>)
// AND <field>=:VALUE" on the default database. Table and field must be plain
// identifiers (raises kx::EDatabaseError otherwise); the value is bound.
bool KxReferringRowExists(const QString &tableName, const QString &fieldName, const QString &condition,
                          const QVariant &value);

// Makes a field read-only together with the first component, walking up the field's
// owners (nearest first), that has a published Field equal to it: that component's
// published ReadOnly becomes True.
void KxSetFieldInUse(kx::Field *field);
