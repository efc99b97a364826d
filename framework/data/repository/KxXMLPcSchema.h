#pragma once

// KxnXMLPcSchemas: the process schema, the XML definition "P_PRC" read by the
// framework's definition loader (the file P_PRC.xml in the repository folder, else the
// P_XML row of that name):
//
//   <KXN><PROCESS>
//     <ORDER NR="12" CP="订单" CL="TOrderForm" PK="ORDERPKG" .../>
//   </PROCESS></KXN>
//
// Every process is an element under PROCESS named after the process in upper case; its
// definition is held in the element's attributes.
//
// One object is the global one (GetKxnXMLPcSchemas, created on first use). It is
// registered as "KxnXMLPcSchemas" = "System" only after its schema has loaded, so a load
// that raises leaves no registration behind. On "DBCHANGED" with a new repository folder
// the global object is detached at once and goes with deleteLater (never inside the
// broadcast that delivers the message), so the next GetKxnXMLPcSchemas loads the schema
// of the new repository.

#include "framework/core/msg/KXMsgObj.h"

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QString>

class KxnXMLPcSchemas : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(QString FileName READ FileName)
    Q_PROPERTY(bool Active READ Active)

public:
    // The error raised when the schema can be read neither from its file nor from the
    // repository.
    static QString LoadErrorText();

    // Loads the schema. Raises kx::EDatabaseError with LoadErrorText() when the file is
    // missing and the repository is missing, inactive or fails (the cause goes to the
    // debug log). An empty P_XML text leaves the object inactive.
    explicit KxnXMLPcSchemas(QObject *owner = nullptr);
    ~KxnXMLPcSchemas() override;

    QObject *KxMsgObj() const;
    // The schema file of the repository folder at load time (it may not exist).
    QString FileName() const { return m_fileName; }
    // The repository folder the schema was loaded for.
    QString RepositoryFolder() const { return m_folder; }
    bool Active() const { return !m_docElement.isNull(); }
    QDomElement DocElement() const { return m_docElement; }

    // The element PROCESS/<NAME upper-cased>; null when inactive or missing.
    QDomElement GetPrcNode(const QString &prcName) const;

    // Makes the object the global one and registers it as "KxnXMLPcSchemas" = "System".
    void RegisterSingleton();

    // "SYSINFOCHANGED": the global object is re-read from the registry. "DBCHANGED":
    // a global object loaded for another repository folder (compared without regard to
    // case) is freed. Always 0.
    int DoMessage(QObject *sender, const QString &msg, const QVariant &arg);

private:
    KxnMsgObj *m_msgObj = nullptr;
    QString m_fileName;
    QString m_folder;
    QDomDocument m_document;
    QDomElement m_docElement;
};

// The global schema object, created on first use (raises as the constructor does).
KxnXMLPcSchemas *GetKxnXMLPcSchemas();
// The global schema object without creating one; null when none exists.
KxnXMLPcSchemas *KxnXMLPcSchemasIfExists();
// Frees the global schema object now (shutdown and tests).
void FreeKxnXMLPcSchemas();
