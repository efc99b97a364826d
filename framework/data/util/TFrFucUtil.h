#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/vcl/Query.h"

// The connection the report functions run their SQL on. It is described by the
// environment object's AccConnectionString (an ADO connection string: catalogue and
// login; the engine and the SQLite data folder are the environment's, DbSettings);
// when that is empty the connection stays closed and Query() runs nowhere.
class TFrFucUtil : public QObject
{
    Q_OBJECT
public:
    explicit TFrFucUtil(QObject *owner = nullptr);
    ~TFrFucUtil() override;

    // Connects at once when the string is not empty; a failure leaves it closed.
    void Connect(const QString &adoConnectionString);
    bool Connected() const;
    QString ConnectionName() const { return m_connectionName; }
    // A query on that connection, owned by this object.
    kx::Query *Query() const { return m_query; }

    static TFrFucUtil *Instance();

private:
    QString m_connectionName;
    QPointer<kx::Query> m_query;
    bool m_open = false;
};
