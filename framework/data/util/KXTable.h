#pragma once

#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QPointer>

class KxnMsgObj;

// A table dataset: all rows and columns of TableName from the database.
//
// - Its message object answers "CHKRQRFLD": 0 when RequiredField (a field of this
//   table) is blank, else 1.
// - DatabaseName: any non-empty name becomes the default alias of the database
//   utilities; an empty one is kept.
// - Texts pass a simplified/traditional translation between client and database
//   when the environment's translation switch is on and their languages differ.
class KxnTable : public kx::Query
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(QString DatabaseName READ databaseName WRITE setDatabaseName)
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(QObject *RequiredField READ RequiredFieldObject WRITE SetRequiredFieldObject)

public:
    explicit KxnTable(QObject *owner = nullptr);

    QObject *KxMsgObj() const;
    void setDatabaseName(const QString &name);

    QString TableName() const { return m_tableName; }
    // Closes the table; the name is checked (letters, digits, "_", qualified names).
    void SetTableName(const QString &name);

    kx::Field *RequiredField() const { return m_requiredField; }
    void SetRequiredField(kx::Field *field) { m_requiredField = field; }
    QObject *RequiredFieldObject() const;
    void SetRequiredFieldObject(QObject *field);

    QString translate(const QString &src, bool toOem) override;

    // Traditional (Big5) to simplified (GB) characters and back; characters
    // without a counterpart stay as they are.
    static QString Big5TextToGB(const QString &text);
    static QString GBTextToBig5(const QString &text);
    // The translation rule: languages 0 traditional (Big5), 1 simplified (GB).
    static QString TranslateText(const QString &text, bool toDatabase, int clientLanguage, int databaseLanguage);

private:
    int onMsg(const QString &msg);

    KxnMsgObj *m_msgObj = nullptr;
    QString m_tableName;
    QPointer<kx::Field> m_requiredField;
};
