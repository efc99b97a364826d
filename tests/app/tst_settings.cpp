// QuorMsg.ini, the start check and the connection settings of the data module.
#include "app/ServerSettings.h"
#include "app/dataRDB.h"
#include "platform/sql/ConnectionSettings.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

// Every slot with a matching _data slot is data driven: Qt Test runs it once for each newRow, with
// the row's columns fetched by QFETCH.
class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutFileEverythingIsDefault();
    void readsKeys_data();
    void readsKeys();
    void valuesNotTakenAsWrittenAreSaid_data();
    void valuesNotTakenAsWrittenAreSaid();
    void saveThenReadGivesTheSameValues();
    void saveCreatesAnOwnerOnlyFile();
    void interval_data();
    void interval();
    void checkSettings_data();
    void checkSettings();
    void startStopsOnAMalformedKey_data();
    void startStopsOnAMalformedKey();
    void gatewayCheck_data();
    void gatewayCheck();
    void connections_data();
    void connections();
    void valueWithSemicolonCannotAddAttributes();
    void savedOnAGbkFileReadsBackAsSaved_data();
    void savedOnAGbkFileReadsBackAsSaved();

private:
    static QString writeIni(const QTemporaryDir &dir, const QByteArray &body);
};

// Writes the bytes exactly as given, so each test controls encoding and line endings. The file is
// always named QuorMsg.ini, and qFatal aborts the whole run if it cannot be written.
QString TestSettings::writeIni(const QTemporaryDir &dir, const QByteArray &body)
{
    const QString path = dir.filePath(QStringLiteral("QuorMsg.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the INI");
    f.write(body);
    return path;
}

// Loading a path with no file yields every default. checkSettings() then reports only the first
// missing item, the SMS account.
void TestSettings::withoutFileEverythingIsDefault()
{
    QTemporaryDir dir;
    const ServerSettings s = ServerSettings::load(dir.filePath(QStringLiteral("QuorMsg.ini")));
    QVERIFY(!s.iniExists);
    QVERIFY(s.sendUser.isEmpty());
    QCOMPARE(s.interval, QStringLiteral("60000"));
    QCOMPARE(s.sendTime, QTime(10, 0));
    QCOMPARE(s.msgType, 0);
    QCOMPARE(s.serverOrLoopback(), QStringLiteral("127.0.0.1"));
    QCOMPARE(s.dbUser, QStringLiteral("SYSDBA"));
    QCOMPARE(s.dbPassword, ServerSettings::defaultDbPassword());
    QCOMPARE(s.engine, SqlEngine::SQLite);
    QCOMPARE(s.httpTimeoutMs, 30000);
    // With no DataFolder key, the data folder is "data" beside the INI path, cleaned.
    QCOMPARE(s.resolvedDataFolder(), QDir::cleanPath(dir.filePath(QStringLiteral("data"))));
    QCOMPARE(s.checkSettings(), QStringLiteral("缺少短信账户！"));
}

// Each row holds an INI body, a field name from the table built in readsKeys(), and the text that
// field is expected to show.
void TestSettings::readsKeys_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Time missing") << QByteArray("[Server]\nSendUser=u\n") << "interval" << "60000";
    QTest::newRow("SETTIME missing") << QByteArray("[Server]\n") << "sendTime" << "10:00";
    // An out-of-range SETTIME falls back to 10:00, while a one-digit hour such as 8:05 is accepted
    // as 08:05.
    QTest::newRow("SETTIME invalid") << QByteArray("[Server]\nSETTIME=25:99\n") << "sendTime" << "10:00";
    QTest::newRow("SETTIME one-digit hour") << QByteArray("[Server]\nSETTIME=8:05\n") << "sendTime" << "08:05";
    // The test formats the time as HH:mm, so seconds never show; this row checks only that a time
    // with seconds is accepted.
    QTest::newRow("SETTIME with seconds") << QByteArray("[Server]\nSETTIME=08:05:30\n") << "sendTime" << "08:05";
    QTest::newRow("MsgType non-integer") << QByteArray("[Server]\nMsgType=abc\n") << "msgType" << "-1"; // no kind: the start stops
    QTest::newRow("MsgType 1") << QByteArray("[Server]\nMsgType=1\n") << "msgType" << "1";
    // Section and key names match regardless of case.
    QTest::newRow("lower-case keys") << QByteArray("[server]\nsenduser=abc\n") << "sendUser" << "abc";
    QTest::newRow("SENDDBNAME as written") << QByteArray("[Server]\nSendDBNAME=ACC\n") << "accountDB" << "ACC";
    QTest::newRow("comma kept") << QByteArray("[Server]\nSendPwd=a,b,c\n") << "sendPwd" << "a,b,c";
    QTest::newRow("SERVER missing") << QByteArray("[Server]\n") << "server" << "127.0.0.1";
    QTest::newRow("SERVER remote") << QByteArray("[Server]\nSERVER=db1,1433\n") << "server" << "db1,1433";
    QTest::newRow("PROJ") << QByteArray("[Server]\nPROJ=LORAMI\n") << "proj" << "LORAMI";
    QTest::newRow("Gateway0") << QByteArray("[Server]\ngateway0=10.1.1.1\n") << "gateway0" << "10.1.1.1";
    QTest::newRow("HttpTimeout") << QByteArray("[Server]\nHttpTimeout=5000\n") << "httpTimeout" << "5000";
    // HttpTimeout: 0 falls back to 30000 ms, 1 is raised to the 1000 ms floor, and exactly 1000
    // stays as written.
    QTest::newRow("HttpTimeout invalid") << QByteArray("[Server]\nHttpTimeout=0\n") << "httpTimeout" << "30000";
    QTest::newRow("HttpTimeout too short") << QByteArray("[Server]\nHttpTimeout=1\n") << "httpTimeout" << "1000";
    QTest::newRow("HttpTimeout at the floor") << QByteArray("[Server]\nHttpTimeout=1000\n") << "httpTimeout" << "1000";
    QTest::newRow("engine") << QByteArray("[Server]\nDbEngine=SQLServer\n") << "engine" << "sqlserver";
    QTest::newRow("engine default") << QByteArray("[Server]\n") << "engine" << "sqlite";
    QTest::newRow("db user") << QByteArray("[Server]\nDbUser=sa\n") << "dbUser" << "sa";
    QTest::newRow("db password") << QByteArray("[Server]\nDbPassword=x;y\n") << "dbPassword" << "x;y";
    // A relative DataFolder is resolved against the INI's directory and cleaned, so "db/../store"
    // becomes "<dir>/store".
    QTest::newRow("data folder relative") << QByteArray("[Server]\nDataFolder=db/../store\n") << "dataFolder" << "<dir>/store";
    QTest::newRow("data folder absolute") << QByteArray("[Server]\nDataFolder=/srv/sms\n") << "dataFolder" << "/srv/sms";
}

// Every field is turned into text and placed in one hash, so a single test body can compare any
// field by name. The contains() check catches a field name misspelled in the data table.
void TestSettings::readsKeys()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const ServerSettings s = ServerSettings::load(writeIni(dir, ini));
    QVERIFY(s.iniExists);
    const QHash<QString, QString> fields{
        {QStringLiteral("interval"), s.interval},
        {QStringLiteral("sendTime"), s.sendTime.toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("msgType"), QString::number(s.msgType)},
        {QStringLiteral("sendUser"), s.sendUser},
        {QStringLiteral("sendPwd"), s.sendPwd},
        {QStringLiteral("accountDB"), s.accountDB},
        {QStringLiteral("server"), s.serverOrLoopback()},
        {QStringLiteral("proj"), s.proj},
        {QStringLiteral("gateway0"), s.gateway0},
        {QStringLiteral("httpTimeout"), QString::number(s.httpTimeoutMs)},
        {QStringLiteral("engine"), s.engine == SqlEngine::SqlServer ? QStringLiteral("sqlserver") : QStringLiteral("sqlite")},
        {QStringLiteral("dbUser"), s.dbUser},
        {QStringLiteral("dbPassword"), s.dbPassword},
        {QStringLiteral("dataFolder"), s.resolvedDataFolder()},
    };
    QVERIFY(fields.contains(field));
    // The temporary directory's path is known only at run time, so the "<dir>" placeholder is
    // filled in here.
    expected.replace(QLatin1String("<dir>"), QDir::cleanPath(dir.path()));
    QCOMPARE(fields.value(field), expected);
}

// notes lists one message per key that is present but could not be used as written; absent keys
// add none.
void TestSettings::valuesNotTakenAsWrittenAreSaid_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("notes");
    QTest::newRow("all usable") << QByteArray("[Server]\nSETTIME=08:05\nHttpTimeout=5000\n") << QStringList();
    QTest::newRow("keys missing") << QByteArray("[Server]\nSendUser=u\n") << QStringList();
    QTest::newRow("SETTIME not a time")
        << QByteArray("[Server]\nSETTIME=25:99\n")
        << QStringList{QStringLiteral("发送时间SETTIME=25:99不是有效时间，按10:00执行！")};
    QTest::newRow("SETTIME empty") << QByteArray("[Server]\nSETTIME=\n")
                                   << QStringList{QStringLiteral("发送时间SETTIME=不是有效时间，按10:00执行！")};
    QTest::newRow("HttpTimeout of 1 ms")
        << QByteArray("[Server]\nHttpTimeout=1\n")
        << QStringList{QStringLiteral("HttpTimeout=1毫秒太短，网关来不及回复的短信会再次发送，按1000毫秒执行！")};
    QTest::newRow("HttpTimeout not a number") << QByteArray("[Server]\nHttpTimeout=abc\n")
                                              << QStringList{QStringLiteral("HttpTimeout=abc无效，按30000毫秒执行！")};
    // HttpTimeout is written first in the file, yet the SETTIME note comes first, so the order of
    // the notes does not follow the order of the file.
    QTest::newRow("both") << QByteArray("[Server]\nHttpTimeout=-5\nSETTIME=7\n")
                          << QStringList{QStringLiteral("发送时间SETTIME=7不是有效时间，按10:00执行！"),
                                         QStringLiteral("HttpTimeout=-5无效，按30000毫秒执行！")};
}

void TestSettings::valuesNotTakenAsWrittenAreSaid()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, notes);
    QTemporaryDir dir;
    const ServerSettings s = ServerSettings::load(writeIni(dir, ini));
    // The whole list is compared, including its order and its length.
    QCOMPARE(s.notes, notes);
}

void TestSettings::saveThenReadGivesTheSameValues()
{
    QTemporaryDir dir;
    // The leading comment line checks that saving keeps text the server did not write.
    const QString path = writeIni(dir, "; the SMS server\n[Server]\nPROJ=LORAMI\nMsgType=1\n");
    ServerSettings s = ServerSettings::load(path);
    s.sendUser = QStringLiteral("账号");
    // A password holding both a comma and a semicolon must come back unchanged.
    s.sendPwd = QStringLiteral("p,w;d");
    s.interval = QStringLiteral("30000");
    s.sendTd = QStringLiteral("7");
    s.sendTime = QTime(8, 5);
    s.accountDB = QStringLiteral("ACC01");
    s.saveEdited();
    const ServerSettings r = ServerSettings::load(path);
    QCOMPARE(r.sendUser, s.sendUser);
    QCOMPARE(r.sendPwd, s.sendPwd);
    QCOMPARE(r.interval, s.interval);
    QCOMPARE(r.sendTd, s.sendTd);
    QCOMPARE(r.sendTime, s.sendTime);
    QCOMPARE(r.accountDB, s.accountDB);
    QCOMPARE(r.proj, QStringLiteral("LORAMI"));
    QCOMPARE(r.msgType, 1);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.startsWith("; the SMS server\n"));
    // accountDB is saved under the key SendDBNAME, and SETTIME is saved zero-padded as HH:mm.
    QVERIFY(text.contains("SendDBNAME=ACC01"));
    QVERIFY(text.contains("SETTIME=08:05"));
}

// Saving to a path with no file creates the file, with no read or write permission for the group
// or for others.
void TestSettings::saveCreatesAnOwnerOnlyFile()
{
    QTemporaryDir dir;
    ServerSettings s = ServerSettings::load(dir.filePath(QStringLiteral("QuorMsg.ini")));
    s.sendUser = QStringLiteral("u");
    s.saveEdited();
    QFile f(s.iniPath);
    QVERIFY(f.exists());
    QCOMPARE(f.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QCOMPARE(ServerSettings::load(s.iniPath).sendUser, QStringLiteral("u"));
}

// parseInterval returns an optional; value_or(0) maps a refusal to 0 in the comparison.
// Surrounding blanks are trimmed, and "99999999999" is refused because it is beyond the int range.
void TestSettings::interval_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms"); // 0: refused
    QTest::newRow("default") << "60000" << 60000;
    QTest::newRow("blanks") << " 5000 " << 5000;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("text") << "abc" << 0;
    QTest::newRow("decimal") << "1.5" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("too large") << "99999999999" << 0;
}

void TestSettings::interval()
{
    QFETCH(QString, text);
    QFETCH(int, ms);
    QCOMPARE(ServerSettings::parseInterval(text).value_or(0), ms);
}

// logged is the message checkSettings() returns, empty when every setting is usable. In the "no
// user" row everything is empty, yet only the account is reported, so checks run in order: user,
// password, account set, interval, kind and channel.
void TestSettings::checkSettings_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("td");
    QTest::addColumn<QString>("logged");
    QTest::newRow("all set") << "u" << "p" << "A" << "60000" << 0 << "" << "";
    QTest::newRow("no user") << "" << "" << "" << "" << 0 << "" << "缺少短信账户！";
    QTest::newRow("no password") << "u" << "" << "" << "" << 0 << "" << "缺少账户密码！";
    QTest::newRow("no account set") << "u" << "p" << "" << "" << 0 << "" << "缺少用户装套！";
    QTest::newRow("no interval") << "u" << "p" << "A" << "" << 0 << "" << "缺少发送间隔！";
    // An interval of blanks only counts as missing, not as an invalid number.
    QTest::newRow("interval blank") << "u" << "p" << "A" << "  " << 0 << "" << "缺少发送间隔！";
    QTest::newRow("interval 0") << "u" << "p" << "A" << "0" << 0 << ""
                                << "发送间隔Time=0不是有效的间隔（须为大于0的整数毫秒），请检查QuorMsg.ini！";
    QTest::newRow("interval text") << "u" << "p" << "A" << "x1" << 0 << ""
                                   << "发送间隔Time=x1不是有效的间隔（须为大于0的整数毫秒），请检查QuorMsg.ini！";
    // MsgType 1 needs an SMS channel in SendTd, while MsgType 0 starts without one.
    QTest::newRow("kind 1 no channel") << "u" << "p" << "A" << "60000" << 1 << "" << "营销类短信模式，缺少短信通道！";
    QTest::newRow("kind 1 channel") << "u" << "p" << "A" << "60000" << 1 << "9" << "";
    QTest::newRow("kind 0 no channel") << "u" << "p" << "A" << "60000" << 0 << "" << "";
    QTest::newRow("kind 2") << "u" << "p" << "A" << "60000" << 2 << "9" << "短信类型MsgType只能是0或1，请检查QuorMsg.ini！";
    QTest::newRow("kind -1") << "u" << "p" << "A" << "60000" << -1 << "9" << "短信类型MsgType只能是0或1，请检查QuorMsg.ini！";
}

void TestSettings::checkSettings()
{
    QFETCH(QString, user);
    QFETCH(QString, pwd);
    QFETCH(QString, account);
    QFETCH(QString, interval);
    QFETCH(int, msgType);
    QFETCH(QString, td);
    QFETCH(QString, logged);
    // Default-constructed, with only the row's fields set, so gateway defaults cannot add a
    // message of their own.
    ServerSettings s;
    s.sendUser = user;
    s.sendPwd = pwd;
    s.accountDB = account;
    s.interval = interval;
    s.msgType = msgType;
    s.sendTd = td;
    QCOMPARE(s.checkSettings(), logged);
}

// A key written with a value the server cannot take stops the start with a line naming it;
// it never runs quietly on a default instead.
void TestSettings::startStopsOnAMalformedKey_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("logged");
    const QString badKind = QStringLiteral("短信类型MsgType只能是0或1，请检查QuorMsg.ini！");
    const auto badInterval = [](const char *v) {
        return QStringLiteral("发送间隔Time=%1不是有效的间隔（须为大于0的整数毫秒），请检查QuorMsg.ini！").arg(QLatin1String(v));
    };
    const auto badEngine = [](const char *v) {
        return QStringLiteral("数据库类型DbEngine=%1无效，只能是SQLite、SqlServer或OdbcSQLite，请检查QuorMsg.ini！")
            .arg(QLatin1String(v));
    };
    QTest::newRow("all usable") << QByteArray("MsgType=0\nDbEngine=SQLite\nTime=1000\n") << QString();
    QTest::newRow("keys left out") << QByteArray() << QString();
    // An empty MsgType counts as left out and starts, but "0x" and "1.0" are refused. DbEngine
    // "SQL Server" with a space is accepted, and an empty Time reports a missing interval rather
    // than an invalid one.
    QTest::newRow("MsgType empty") << QByteArray("MsgType=\n") << QString();
    QTest::newRow("MsgType 1") << QByteArray("MsgType=1\nSendTd=9\n") << QString();
    QTest::newRow("MsgType abc") << QByteArray("MsgType=abc\n") << badKind;
    QTest::newRow("MsgType 0x") << QByteArray("MsgType=0x\n") << badKind;
    QTest::newRow("MsgType 1.0") << QByteArray("MsgType=1.0\nSendTd=9\n") << badKind;
    QTest::newRow("DbEngine sql server") << QByteArray("DbEngine=SQL Server\n") << QString();
    QTest::newRow("DbEngine Oracle") << QByteArray("DbEngine=Oracle\n") << badEngine("Oracle");
    QTest::newRow("DbEngine typo") << QByteArray("DbEngine=SQLlite\n") << badEngine("SQLlite");
    QTest::newRow("Time abc") << QByteArray("Time=abc\n") << badInterval("abc");
    QTest::newRow("Time 0") << QByteArray("Time=0\n") << badInterval("0");
    QTest::newRow("Time 1.5") << QByteArray("Time=1.5\n") << badInterval("1.5");
    QTest::newRow("Time empty") << QByteArray("Time=\n") << QStringLiteral("缺少发送间隔！");
}

void TestSettings::startStopsOnAMalformedKey()
{
    QFETCH(QByteArray, keys);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    // The row's keys come after the three required keys, so only the row's keys can produce a
    // message.
    const ServerSettings s
        = ServerSettings::load(writeIni(dir, "[Server]\nSendUser=u\nSendPwd=p\nSENDDBNAME=ACC01\n" + keys));
    QCOMPARE(s.checkSettings(), logged);
}

// Only the gateway for the chosen kind is checked: the kind 1 row passes with "a b" in Gateway0.
// An empty Gateway0 passes for kind 0, while a path and query, a port above 65535, or an ftp
// scheme are refused.
void TestSettings::gatewayCheck_data()
{
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("gateway0");
    QTest::addColumn<QString>("gateway1");
    QTest::addColumn<QString>("fault");
    QTest::newRow("kind 0 good") << 0 << "gw.example.com:8081" << "" << "";
    QTest::newRow("kind 0 empty") << 0 << "" << "" << "";
    QTest::newRow("kind 0 path") << 0 << "gw/x?y" << "" << "短信网关地址Gateway0无效，请检查QuorMsg.ini！";
    QTest::newRow("kind 0 bad port") << 0 << "gw:70000" << "" << "短信网关地址Gateway0无效，请检查QuorMsg.ini！";
    QTest::newRow("kind 1 good, kind 0 bad") << 1 << "a b" << "https://gw" << "";
    QTest::newRow("kind 1 other scheme") << 1 << "" << "ftp://gw" << "短信网关地址Gateway1无效，请检查QuorMsg.ini！";
    QTest::newRow("kind 3") << 3 << "gw" << "gw" << "短信类型MsgType只能是0或1，请检查QuorMsg.ini！";
}

// Both calls must return the same text, so checkSettings() reports the gateway fault when every
// other setting is usable.
void TestSettings::gatewayCheck()
{
    QFETCH(int, msgType);
    QFETCH(QString, gateway0);
    QFETCH(QString, gateway1);
    QFETCH(QString, fault);
    ServerSettings s;
    s.sendUser = QStringLiteral("u");
    s.sendPwd = QStringLiteral("p");
    s.accountDB = QStringLiteral("A");
    s.sendTd = QStringLiteral("9");
    s.msgType = msgType;
    s.gateway0 = gateway0;
    s.gateway1 = gateway1;
    QCOMPARE(s.checkGateway(), fault);
    QCOMPARE(s.checkSettings(), fault);
}

void TestSettings::connections_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("con1");
    QTest::addColumn<QString>("con2");
    // head is the prefix shared by every expected string for a default-constructed ServerSettings.
    const QString head = QStringLiteral("Provider=SQLOLEDB.1;Password=\"plumbtide\";Persist Security Info=True;User ID=SYSDBA;");
    QTest::newRow("server missing") << "" << "ACC01" << head + "Initial Catalog=TOVIN;Data Source=127.0.0.1"
                                    << head + "Initial Catalog=ACC01;Data Source=127.0.0.1";
    QTest::newRow("remote") << "db1" << "ACC01" << head + "Initial Catalog=TOVIN;Data Source=db1"
                            << head + "Initial Catalog=ACC01;Data Source=db1";
    // An empty account set is kept as an empty "Initial Catalog=" rather than being dropped or
    // defaulted, while con1's catalogue is TOVIN in every row.
    QTest::newRow("empty account set") << "db1" << "" << head + "Initial Catalog=TOVIN;Data Source=db1"
                                       << head + "Initial Catalog=;Data Source=db1";
}

void TestSettings::connections()
{
    QFETCH(QString, server);
    QFETCH(QString, account);
    QFETCH(QString, con1);
    QFETCH(QString, con2);
    ServerSettings s;
    s.server = server;
    s.accountDB = account;
    TRDBFrm rdb(s, nullptr, QStringLiteral("conn_"));
    QCOMPARE(rdb.con1Settings().toAdoString(), con1);
    QCOMPARE(rdb.con2Settings().toAdoString(), con2);
    QCOMPARE(rdb.con1Settings().catalogue, QStringLiteral("TOVIN"));
    // A remote server stays the account set's server after a reconnect.
    s.accountDB = QStringLiteral("ACC02");
    rdb.reconnectAccountDB(s);
    QCOMPARE(rdb.con2Settings().server, s.serverOrLoopback());
    QCOMPARE(rdb.con2Settings().catalogue, QStringLiteral("ACC02"));
}

// Values holding ';' and '=' must survive a round trip through toAdoString and fromAdoString
// unchanged, so they cannot become attributes of their own.
void TestSettings::valueWithSemicolonCannotAddAttributes()
{
    ServerSettings s;
    s.server = QStringLiteral("db1;Trusted_Connection=yes");
    s.accountDB = QStringLiteral("ACC;Data Source=evil");
    TRDBFrm rdb(s, nullptr, QStringLiteral("semi_"));
    const ConnectionSettings back = ConnectionSettings::fromAdoString(rdb.con2Settings().toAdoString());
    QCOMPARE(back.catalogue, s.accountDB);
    QCOMPARE(back.server, s.server);
    const QString odbc = rdb.con2Settings().odbcConnectString();
    // The ODBC string either lacks the inserted text or holds it whole inside braces as a single
    // value.
    QVERIFY(!odbc.contains(QLatin1String(";Data Source=evil")) || odbc.contains(QLatin1String("{ACC;Data Source=evil}")));
}

void TestSettings::savedOnAGbkFileReadsBackAsSaved_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // GBK bytes that are valid UTF-8 as well, and a text whose GBK bytes are not.
    for (const char *field : {"SendUser", "SendPwd", "SendTd", "SENDDBNAME"})
        for (const QString &text : {QStringLiteral("通知"), QStringLiteral("一"), QStringLiteral("品"), QStringLiteral("账户")})
            QTest::addRow("%s=%s", field, qPrintable(text)) << QString::fromLatin1(field) << text;
}

// QuorMsg.ini as a Windows editor leaves it, in GBK, its only Chinese text one value: the
// window saves a value over it; the next start reads every key as saved.
void TestSettings::savedOnAGbkFileReadsBackAsSaved()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QTemporaryDir dir;
    // Only the SendTd line is encoded in GBK; every other line is ASCII, ending in CRLF as a
    // Windows editor writes it.
    QStringEncoder gbk("GBK");
    const QString path = writeIni(dir, "[Server]\r\nSendUser=u\r\nSendPwd=p\r\n" + QByteArray(gbk(QStringLiteral("SendTd=营销\r\n")))
                                           + "SENDDBNAME=ACC01\r\nPROJ=LORAMI\r\nMsgType=1\r\nGateway1=127.0.0.1:9\r\n");
    ServerSettings s = ServerSettings::load(path);
    QCOMPARE(s.sendTd, QStringLiteral("营销"));
    // SendTd is set to "7" first, so after these lines SendTd holds the row's text only when it is
    // the chosen field, and the original GBK value is gone either way.
    s.sendTd = QStringLiteral("7");
    // Picks the field the row writes; any name other than the first three selects accountDB, the
    // SendDBNAME key.
    QString *value = field == QLatin1String("SendUser") ? &s.sendUser
                     : field == QLatin1String("SendPwd") ? &s.sendPwd
                     : field == QLatin1String("SendTd")  ? &s.sendTd
                                                         : &s.accountDB;
    *value = text;
    s.saveEdited();
    // Every key is read back, including those the window never touched, so a save that garbles any
    // other line fails here.
    const ServerSettings r = ServerSettings::load(path);
    QCOMPARE(r.sendUser, s.sendUser);
    QCOMPARE(r.sendPwd, s.sendPwd);
    QCOMPARE(r.sendTd, s.sendTd);
    QCOMPARE(r.accountDB, s.accountDB);
    QCOMPARE(r.interval, s.interval);
    QCOMPARE(r.sendTime, s.sendTime);
    QCOMPARE(r.proj, QStringLiteral("LORAMI"));
    QCOMPARE(r.msgType, 1);
    QCOMPARE(r.gateway1, QStringLiteral("127.0.0.1:9"));
}

// QTEST_GUILESS_MAIN starts without a GUI application, because nothing here opens a window.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
