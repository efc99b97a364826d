// Another program on a catalogue file: the tests' second process.
//   kx_sql_peer <data folder> <catalogue>
// It opens the catalogue as the framework's programs do (WAL, busy time-out) and runs
// one statement per line read from its input: a JSON object {"sql": text, "bind": [values]}.
// Each statement is answered by one JSON line: {"ok": true, "rows": rows changed,
// "values": the first row read} or {"ok": false, "error": the driver's text}.
// "BEGIN IMMEDIATE" holds the write lock until "COMMIT" or "ROLLBACK" comes.
// End of input ends the program.

#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlError.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QJsonObject run(QSqlDatabase &db, const QJsonObject &request)
{
    QSqlQuery q(db);
    if (!q.prepare(request.value(QStringLiteral("sql")).toString()))
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), q.lastError().text()}};
    for (const QJsonValue &v : request.value(QStringLiteral("bind")).toArray())
        q.addBindValue(v.isNull() ? QVariant() : v.toVariant());
    if (!q.exec())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), q.lastError().text()}};
    QJsonArray values;
    if (q.isSelect() && q.next())
        for (int i = 0; i < q.record().count(); ++i)
            values.append(QJsonValue::fromVariant(q.value(i)));
    return {{QStringLiteral("ok"), true}, {QStringLiteral("rows"), q.numRowsAffected()},
            {QStringLiteral("values"), values}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kx_sql_peer <data folder> <catalogue>\n");
        return 2;
    }
    ConnectionSettings settings;
    settings.dataFolder = QString::fromLocal8Bit(argv[1]);
    settings.catalogue = QString::fromLocal8Bit(argv[2]);
    settings.busyTimeoutMs = 5000;
    QSqlDatabase db;
    try {
        db = SqlConnection::open(QStringLiteral("PEER"), settings);
    } catch (const SqlError &e) {
        std::fprintf(stderr, "kx_sql_peer: %s\n", e.what());
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const QJsonObject answer = run(db, request);
        std::cout << QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    }
    db = QSqlDatabase();
    SqlConnection::close(QStringLiteral("PEER"));
    return 0;
}
