/*
 * Exercises IniFile with Qt Test against a copy of a CRLF sample that init rewrites before every
 * test function, so each test starts from the same bytes. Data-driven tests pair a _data slot,
 * which declares columns and rows, with a test that fetches them. Many tests compare the file's
 * raw bytes after an edit, which pins down that only the touched lines change. Others cover number
 * and flag parsing, GBK and UTF-8 encoding choices, file modes, failed saves, two instances
 * sharing one file, and random edit histories run through IniEditHistory.
 */
#include "platform/vcl/IniFile.h"
#include "tests/support/IniEditHistory.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A file as a Windows program leaves it: CRLF, comments, blank lines, odd spacing.
const QByteArray kSample =
    "; QuorMsg settings\r\n"
    "orphan=before any section\r\n"
    "\r\n"
    "[Server]\r\n"
    "SendUser=kx001\r\n"
    "SENDDBNAME = KX2024 \r\n"
    "Time=60000\r\n"
    "List=a,b, c\r\n"
    "Quoted=\"x\"\r\n"
    "Empty=\r\n"
    "sendpwd=first\r\n"
    "SENDPWD=second\r\n"
    "; trailing comment of Server\r\n"
    "\r\n"
    "[Other]\r\n"
    "Key=other value\r\n"
    "[server]\r\n"
    "Late=ignored duplicate section\r\n";

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// equal to empty expected bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Masks st_mode down to the nine permission bits so tests compare values such as 0600 without
// file-type bits; -1 means stat failed.
int unixMode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Creates or truncates the file and writes the bytes as given. A failing QVERIFY records the
// failure but returns only from this helper, so the calling test keeps running.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

// Each private slot is one test function; Qt Test calls init before each of them.
class TestIniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void listsSectionsAndKeys();
    void missingFile();
    void edits_data();
    void edits();
    void writeCreatesFile();
    void gbkFileStaysGbk();
    void codePage936ForNewFiles();
    void refusesLineBreaks();
    void ownerOnlyMode();
    void keepsModeOfExistingFile();
    void failedWriteLeavesFileAlone();
    void seesChangesByOthers();
    void gbkRefusesWhatItCannotHold_data();
    void gbkRefusesWhatItCannotHold();
    void largeSectionReadsEveryKey();
    void gbkWriteReadsBackAsWritten_data();
    void gbkWriteReadsBackAsWritten();
    void randomEditsReadBackAsWritten();

private:
    // Created once with the test object, so files other than the sample copy stay between test
    // functions.
    QTemporaryDir m_dir;
    // Path of the sample copy that init rewrites before each test.
    QString m_path;
};

void TestIniFile::init()
{
    m_path = m_dir.filePath(QStringLiteral("QuorMsg.ini"));
    // Rewriting the sample undoes whatever the previous test saved into it.
    writeAll(m_path, kSample);
}

void TestIniFile::readString_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Server" << "SendUser" << "kx001";
    QTest::newRow("section and key case") << "SERVER" << "senduser" << "kx001";
    QTest::newRow("blanks around key and value") << "Server" << "SendDBName" << "KX2024";
    QTest::newRow("comma kept") << "Server" << "List" << "a,b, c";
    QTest::newRow("quotes kept") << "Server" << "Quoted" << "\"x\"";
    QTest::newRow("empty value") << "Server" << "Empty" << "";
    // The sample holds sendpwd=first and then SENDPWD=second; lookups ignore case and take the
    // first line.
    QTest::newRow("first of duplicate keys") << "Server" << "SendPwd" << "first";
    // [server] repeats [Server] in another case after [Other]; its keys are never read, so Late
    // falls back to the default.
    QTest::newRow("duplicate section not read") << "Server" << "Late" << "<def>";
    // orphan stands before any section header, and an empty section name does not reach it.
    QTest::newRow("key before any section") << "" << "orphan" << "<def>";
    QTest::newRow("comment is no key") << "Server" << "; trailing comment of Server" << "<def>";
    QTest::newRow("other section") << "other" << "KEY" << "other value";
    QTest::newRow("missing key") << "Server" << "PROJ" << "<def>";
    QTest::newRow("missing section") << "Nowhere" << "Time" << "<def>";
}

void TestIniFile::readString()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    IniFile ini(m_path);
    QCOMPARE(ini.readString(section, key, QStringLiteral("<def>")), expected);
    // valueExists must agree with readString: a key exists exactly when the default was not
    // returned. This relies on no sample value being the text <def>.
    QCOMPARE(ini.valueExists(section, key), expected != QLatin1String("<def>"));
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "60000" << 60000;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("plus") << "+7" << 7;
    // A leading $ marks hex as 0x does: $1F is 1*16+15 = 31.
    QTest::newRow("delphi hex") << "$1F" << 31;
    QTest::newRow("c hex") << "0x1f" << 31;
    // Hex wraps into 32 bits: $FFFFFFFF is 4294967295, which as a signed 32-bit int is -1.
    QTest::newRow("hex wraps like Delphi") << "$FFFFFFFF" << -1;
    // Text that is not a whole integer gives the default 42. That covers trailing text, a decimal
    // point, empty text and full-width digits.
    QTest::newRow("text") << "abc" << 42;
    QTest::newRow("number then text") << "12abc" << 42;
    QTest::newRow("decimal point") << "1.5" << 42;
    QTest::newRow("empty") << "" << 42;
    // Unlike hex, decimal text beyond the int range, such as this one above 2147483647, does not
    // wrap and gives the default.
    QTest::newRow("too large") << "99999999999" << 42;
    QTest::newRow("full-width digits") << "１２" << 42;
}

void TestIniFile::readInteger()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    IniFile ini(m_path);
    // The raw text goes in through writeString so the parser sees it as written; reading with
    // msgtype also checks that key lookup ignores case.
    ini.writeString(QStringLiteral("Server"), QStringLiteral("MsgType"), text);
    QCOMPARE(ini.readInteger(QStringLiteral("Server"), QStringLiteral("msgtype"), 42), expected);
}

void TestIniFile::readBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << "1" << false << true;
    QTest::newRow("0") << "0" << true << false;
    // Any nonzero integer reads as true.
    QTest::newRow("2 is true") << "2" << false << true;
    // Text that is not a number gives the default rather than false, as this row and the next
    // show.
    QTest::newRow("word true is no number") << "true" << false << false;
    QTest::newRow("word true, default true") << "true" << true << true;
}

void TestIniFile::readBool()
{
    QFETCH(QString, text);
    QFETCH(bool, def);
    IniFile ini(m_path);
    ini.writeString(QStringLiteral("Server"), QStringLiteral("Flag"), text);
    // QTEST fetches the expected column itself, so expected has no QFETCH above.
    QTEST(ini.readBool(QStringLiteral("Server"), QStringLiteral("Flag"), def), "expected");
}

void TestIniFile::listsSectionsAndKeys()
{
    IniFile ini(m_path);
    QVERIFY(ini.exists());
    // Sections are listed once each, in file order and with their first spelling; the later
    // [server] adds no third entry.
    QCOMPARE(ini.readSections(), QStringList({"Server", "Other"}));
    // Keys come from the first matching section in file order, as spelled in the file; the
    // duplicate SENDPWD and the comment line are not listed.
    QCOMPARE(ini.readSection(QStringLiteral("server")),
             QStringList({"SendUser", "SENDDBNAME", "Time", "List", "Quoted", "Empty", "sendpwd"}));
    QVERIFY(ini.sectionExists(QStringLiteral("OTHER")));
    QVERIFY(!ini.sectionExists(QStringLiteral("Nowhere")));
}

void TestIniFile::missingFile()
{
    IniFile ini(m_dir.filePath(QStringLiteral("none.ini")));
    QVERIFY(!ini.exists());
    QCOMPARE(ini.readString(QStringLiteral("Server"), QStringLiteral("Time"), QStringLiteral("60000")),
             QStringLiteral("60000"));
    QVERIFY(ini.readSections().isEmpty());
    // Deleting a key or section from a missing file must not create the file.
    ini.deleteKey(QStringLiteral("Server"), QStringLiteral("Time"));
    ini.eraseSection(QStringLiteral("Server"));
    QVERIFY(!ini.exists()); // deleting nothing writes nothing
}

// Each row names a substring of the sample and its replacement; the expected file is the sample
// with only that substring replaced, so every other byte must stay as it was.
void TestIniFile::edits_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("before"); // replaced text of the sample
    QTest::addColumn<QByteArray>("after");

    // A replaced line is rewritten as key=value with no blanks, but the key keeps the spelling
    // found in the file, not the one passed in.
    QTest::newRow("replace keeps key spelling, other lines untouched")
        << "write" << "server" << "senddbname" << "KX2025" << QByteArray("SENDDBNAME = KX2024 \r\n")
        << QByteArray("SENDDBNAME=KX2025\r\n");
    QTest::newRow("replace first duplicate only") << "write" << "Server" << "SENDPWD" << "p,w" << QByteArray("sendpwd=first\r\n")
                                                  << QByteArray("sendpwd=p,w\r\n");
    // A new key goes right after the section's last key line, before its trailing comment and
    // blank line.
    QTest::newRow("new key after last key of section")
        << "write" << "Server" << "SETTIME" << "10:00" << QByteArray("SENDPWD=second\r\n")
        << QByteArray("SENDPWD=second\r\nSETTIME=10:00\r\n");
    QTest::newRow("new key in last section") << "write" << "Other" << "K2" << "v" << QByteArray("Key=other value\r\n")
                                             << QByteArray("Key=other value\r\nK2=v\r\n");
    // A new section goes at the end of the file, after a blank line, using the file's CRLF line
    // ends.
    QTest::newRow("new section appended") << "write" << "New" << "A" << "1"
                                          << QByteArray("Late=ignored duplicate section\r\n")
                                          << QByteArray("Late=ignored duplicate section\r\n\r\n[New]\r\nA=1\r\n");
    // The expected bytes are those of the source literal, and no other byte of the file may
    // change.
    QTest::newRow("chinese value") << "write" << "Server" << "SendUser" << "短信账户" << QByteArray("SendUser=kx001\r\n")
                                   << QByteArray("SendUser=短信账户\r\n");
    // Deleting removes the whole line, line end included.
    QTest::newRow("delete key") << "delete" << "SERVER" << "time" << "" << QByteArray("Time=60000\r\n") << QByteArray();
    // Deleting removes every line of the key in that section, not only the first.
    QTest::newRow("delete duplicate keys") << "delete" << "Server" << "SendPwd" << ""
                                           << QByteArray("sendpwd=first\r\nSENDPWD=second\r\n") << QByteArray();
    // Erasing removes the header and its key lines; the later [server] section stays.
    QTest::newRow("erase section") << "erase" << "other" << "" << ""
                                   << QByteArray("[Other]\r\nKey=other value\r\n") << QByteArray();
}

void TestIniFile::edits()
{
    QFETCH(QString, op);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // Guards the row itself: a typo in before would make replace do nothing, and the test would
    // compare the sample with itself.
    QVERIFY(kSample.contains(before));
    QByteArray expected = kSample;
    expected.replace(before, after);

    IniFile ini(m_path);
    if (op == QLatin1String("write"))
        ini.writeString(section, key, value);
    else if (op == QLatin1String("delete"))
        ini.deleteKey(section, key);
    else
        ini.eraseSection(section);
    QCOMPARE(readAll(m_path), expected);
    if (op == QLatin1String("write"))
        QCOMPARE(IniFile(m_path).readString(section, key), value);
}

void TestIniFile::codePage936ForNewFiles()
{
    // A new file, then an ASCII-only one: both take GBK text once the code page is set.
    const QString path = m_dir.filePath(QStringLiteral("cp936.ini"));
    IniFile ini(path);
    // The first write is ASCII only, so the second write is the first to need an encoding, and it
    // must use code page 936.
    ini.setCodePage936(true);
    ini.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("A"), QStringLiteral("Name"), QStringLiteral("中文"));
    QCOMPARE(readAll(path), QByteArray("[A]\r\nx=1\r\nName=\xD6\xD0\xCE\xC4\r\n"));
    IniFile reread(path);
    // The rereading instance sets the code page too, and its lookup of a and NAME ignores case.
    reread.setCodePage936(true);
    QCOMPARE(reread.readString(QStringLiteral("a"), QStringLiteral("NAME")), QStringLiteral("中文"));
}

void TestIniFile::writeCreatesFile()
{
    const QString path = m_dir.filePath(QStringLiteral("new.ini"));
    IniFile ini(path);
    // Writing to a missing file creates it with one section and CRLF ends; writeInteger writes
    // decimal text and writeBool writes 1 for true.
    ini.writeString(QStringLiteral("Server"), QStringLiteral("Time"), QStringLiteral("60000"));
    ini.writeInteger(QStringLiteral("Server"), QStringLiteral("MsgType"), 1);
    ini.writeBool(QStringLiteral("Server"), QStringLiteral("Flag"), true);
    QCOMPARE(readAll(path), QByteArray("[Server]\r\nTime=60000\r\nMsgType=1\r\nFlag=1\r\n"));
    QCOMPARE(ini.readInteger(QStringLiteral("Server"), QStringLiteral("MsgType")), 1);
    QVERIFY(ini.readBool(QStringLiteral("Server"), QStringLiteral("Flag")));

    // a file with LF line ends and no final line end keeps its style
    const QString lf = m_dir.filePath(QStringLiteral("lf.ini"));
    // This file has no final line end; the save adds one after x=1 and uses LF for the new line.
    writeAll(lf, "[A]\nx=1");
    IniFile(lf).writeString(QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2"));
    QCOMPARE(readAll(lf), QByteArray("[A]\nx=1\ny=2\n"));
}

void TestIniFile::gbkFileStaysGbk()
{
    // Only the comment and one value hold non-ASCII bytes, both GBK; the value must read as GBK,
    // and the appended line must be GBK while earlier bytes stay as they were.
    QStringEncoder gbk("GBK");
    const QByteArray comment = gbk(QStringLiteral("; 短信服务器\r\n"));
    const QByteArray user = gbk(QStringLiteral("SendUser=账户\r\n"));
    writeAll(m_path, comment + "[Server]\r\n" + user);
    IniFile ini(m_path);
    QCOMPARE(ini.readString(QStringLiteral("Server"), QStringLiteral("SendUser")), QStringLiteral("账户"));
    ini.writeString(QStringLiteral("Server"), QStringLiteral("SendTd"), QStringLiteral("通道"));
    QCOMPARE(readAll(m_path), comment + "[Server]\r\n" + user + QByteArray(gbk(QStringLiteral("SendTd=通道\r\n"))));
}

void TestIniFile::refusesLineBreaks()
{
    IniFile ini(m_path);
    // A value with a line break, a key holding =, a section holding ] and an empty key each throw
    // invalid_argument.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             ini.writeString(QStringLiteral("Server"), QStringLiteral("Time"), QStringLiteral("1\r\n[Evil]")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             ini.writeString(QStringLiteral("Server"), QStringLiteral("a=b"), QStringLiteral("1")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             ini.writeString(QStringLiteral("Ser]ver"), QStringLiteral("a"), QStringLiteral("1")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             ini.writeString(QStringLiteral("Server"), QStringLiteral(""), QStringLiteral("1")));
    // No refused write touched the file.
    QCOMPARE(readAll(m_path), kSample);
}

void TestIniFile::ownerOnlyMode()
{
    ::chmod(QFile::encodeName(m_path).constData(), 0644);
    IniFile ini(m_path);
    ini.setOwnerOnly(true);
    ini.writeString(QStringLiteral("Server"), QStringLiteral("SendPwd"), QStringLiteral("secret"));
    QCOMPARE(unixMode(m_path), 0600);

    // A file created by the first write also gets 0600 when owner-only is set beforehand.
    const QString fresh = m_dir.filePath(QStringLiteral("fresh.ini"));
    IniFile created(fresh);
    created.setOwnerOnly(true);
    created.writeString(QStringLiteral("Server"), QStringLiteral("SendPwd"), QStringLiteral("secret"));
    QCOMPARE(unixMode(fresh), 0600);
}

void TestIniFile::keepsModeOfExistingFile()
{
    ::chmod(QFile::encodeName(m_path).constData(), 0640);
    IniFile(m_path).writeString(QStringLiteral("Server"), QStringLiteral("Time"), QStringLiteral("1000"));
    QCOMPARE(unixMode(m_path), 0640);
}

void TestIniFile::failedWriteLeavesFileAlone()
{
    // The parent folder does not exist, so the save throws runtime_error, and the instance must
    // not keep the value in memory either.
    IniFile ini(m_dir.filePath(QStringLiteral("missing-folder/QuorMsg.ini")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             ini.writeString(QStringLiteral("Server"), QStringLiteral("Time"), QStringLiteral("1")));
    QVERIFY(!ini.valueExists(QStringLiteral("Server"), QStringLiteral("Time")));

    // the target is a folder: the save cannot replace it and the old state stays
    IniFile onFolder(m_dir.path());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             onFolder.writeString(QStringLiteral("Server"), QStringLiteral("Time"), QStringLiteral("1")));
}

void TestIniFile::seesChangesByOthers()
{
    // Two instances on one file: each read must pick up saves made through the other instance, not
    // content it loaded earlier.
    IniFile a(m_path);
    IniFile b(m_path);
    QCOMPARE(a.readString(QStringLiteral("Server"), QStringLiteral("Time")), QStringLiteral("60000"));
    b.writeString(QStringLiteral("Server"), QStringLiteral("Time"), QStringLiteral("5000"));
    QCOMPARE(a.readString(QStringLiteral("Server"), QStringLiteral("Time")), QStringLiteral("5000"));
    // a write through a keeps b's change
    a.writeString(QStringLiteral("Server"), QStringLiteral("SETTIME"), QStringLiteral("09:00"));
    QCOMPARE(b.readString(QStringLiteral("Server"), QStringLiteral("Time")), QStringLiteral("5000"));
    QCOMPARE(b.readString(QStringLiteral("Server"), QStringLiteral("SetTime")), QStringLiteral("09:00"));
}

void TestIniFile::gbkRefusesWhatItCannotHold_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("where");   // where the first character GBK lacks stands
    // Positions count from 1: in Pässwörd the ä is character 2.
    QTest::newRow("new key, password") << QStringLiteral("SendPwd") << QStringLiteral("Pässwörd🔑")
                                       << QStringLiteral("character 2 of the value");
    QTest::newRow("existing key") << QStringLiteral("SendUser") << QStringLiteral("ä")
                                  << QStringLiteral("character 1 of the value");
    // The ü passes here and the key's tenth character is the first one refused.
    QTest::newRow("key name itself") << QStringLiteral("Schlüssel🔑") << QStringLiteral("1")
                                     << QStringLiteral("character 10 of the key");
    QTest::newRow("after characters GBK has") << QStringLiteral("SendPwd") << QStringLiteral("密码x🔑")
                                              << QStringLiteral("character 4 of the value");
}

void TestIniFile::gbkRefusesWhatItCannotHold()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, where);
    QStringEncoder gbk("GBK");
    const QByteArray before = QByteArray(gbk(QStringLiteral("[Server]\r\nSendUser=账户\r\n")));
    writeAll(m_path, before);
    IniFile ini(m_path);
    try {
        ini.writeString(QStringLiteral("Server"), key, value);
        QFAIL("a value the code page cannot hold was written");
    } catch (const std::invalid_argument &e) {
        const QString text = QString::fromUtf8(e.what());
        QVERIFY2(text.contains(key), qPrintable(text));
        QVERIFY2(text.contains(where), qPrintable(text));
        QVERIFY2(!text.contains(value) || value == QStringLiteral("1"), qPrintable(text)); // never the value
    }
    // A refused write leaves both the file bytes and this instance's readings unchanged.
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(ini.readString(QStringLiteral("Server"), QStringLiteral("SendUser")), QStringLiteral("账户"));
    // what GBK holds is still written
    ini.writeString(QStringLiteral("Server"), QStringLiteral("SendPwd"), QStringLiteral("密码x"));
    QCOMPARE(IniFile(m_path).readString(QStringLiteral("Server"), QStringLiteral("SendPwd")), QStringLiteral("密码x"));
}

void TestIniFile::largeSectionReadsEveryKey()
{
    QByteArray text = "[Alias]\r\n";
    // Keys Key0 to Key3999 with values V0 to V3999, then a later [alias] duplicate and a [Tail]
    // section that both hold Key7, to check that lookups stay inside the first matching section.
    for (int i = 0; i < 4000; ++i)
        text += "Key" + QByteArray::number(i) + "=V" + QByteArray::number(i) + "\r\n";
    text += "[alias]\r\nKey7=late duplicate\r\n[Tail]\r\nKey7=tail\r\n";
    writeAll(m_path, text);
    IniFile ini(m_path);
    const QStringList keys = ini.readSection(QStringLiteral("ALIAS"));
    QCOMPARE(keys.size(), 4000);
    for (const QString &k : keys)
        QCOMPARE(ini.readString(QStringLiteral("alias"), k), QLatin1Char('V') + k.mid(3));
    QCOMPARE(ini.readString(QStringLiteral("Tail"), QStringLiteral("key7")), QStringLiteral("tail"));
    // the index follows a write and a deletion
    ini.writeString(QStringLiteral("Alias"), QStringLiteral("Key4000"), QStringLiteral("new"));
    ini.deleteKey(QStringLiteral("Alias"), QStringLiteral("Key0"));
    QCOMPARE(ini.readString(QStringLiteral("Alias"), QStringLiteral("Key4000")), QStringLiteral("new"));
    QCOMPARE(ini.readString(QStringLiteral("Alias"), QStringLiteral("Key0"), QStringLiteral("gone")), QStringLiteral("gone"));
    QCOMPARE(ini.readString(QStringLiteral("Alias"), QStringLiteral("Key3999")), QStringLiteral("V3999"));
    // Tail's Key7 must still resolve after the write and the deletion shifted the lines before it.
    QCOMPARE(ini.readString(QStringLiteral("Tail"), QStringLiteral("Key7")), QStringLiteral("tail"));
}

void TestIniFile::gbkWriteReadsBackAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asKey");
    QTest::addColumn<bool>("otherGbkText"); // the file keeps GBK text whose bytes are not UTF-8
    // Their GBK bytes are valid UTF-8 (通知: CD A8 D6 AA reads as two other characters).
    for (const QString &text : {QStringLiteral("通知"), QStringLiteral("一"), QStringLiteral("品"),
                                QStringLiteral("实业谢要")}) {
        QTest::addRow("%s as the only value", qPrintable(text)) << text << false << false;
        QTest::addRow("%s as the only key", qPrintable(text)) << text << true << false;
        QTest::addRow("%s beside other GBK text", qPrintable(text)) << text << false << true;
    }
    // The GBK bytes of 账户 are not valid UTF-8, so no byte check is made for it at the end.
    QTest::newRow("账户 as the only value (GBK bytes not UTF-8)") << QStringLiteral("账户") << false << false;
}

// A GBK file whose only text other than ASCII is one value (营销). Writing another value
// over it, or writing a new key after it went, leaves a file that must still read back as
// written, every other key and line as before.
void TestIniFile::gbkWriteReadsBackAsWritten()
{
    QFETCH(QString, text);
    QFETCH(bool, asKey);
    QFETCH(bool, otherGbkText);
    QStringEncoder gbk("GBK");
    // With otherGbkText the comment adds GBK bytes that are not UTF-8; otherwise the SendTd value
    // is the file's only non-ASCII text.
    const QByteArray comment = otherGbkText ? QByteArray(gbk(QStringLiteral("; 短信服务器\r\n"))) : QByteArray("; QuorMsg\r\n");
    writeAll(m_path, comment + "[Server]\r\nSendUser=u\r\n" + QByteArray(gbk(QStringLiteral("SendTd=营销\r\n")))
                         + "Time=60000\r\n\r\n[Other]\r\nKey=1\r\n");
    IniFile ini(m_path);
    QCOMPARE(ini.readString(QStringLiteral("Server"), QStringLiteral("SendTd")), QStringLiteral("营销"));
    // As a key: SendTd is first overwritten with ASCII so 营销 is gone, then the text is written as
    // a new key name.
    if (asKey) {
        ini.writeString(QStringLiteral("Server"), QStringLiteral("SendTd"), QStringLiteral("7"));
        ini.writeString(QStringLiteral("Server"), text, QStringLiteral("v"));
    } else {
        ini.writeString(QStringLiteral("Server"), QStringLiteral("SendTd"), text);
    }
    // The next start of the program reads what was written.
    const IniFile next(m_path);
    if (asKey) {
        QCOMPARE(next.readString(QStringLiteral("Server"), text), QStringLiteral("v"));
        QCOMPARE(next.readString(QStringLiteral("Server"), QStringLiteral("SendTd")), QStringLiteral("7"));
        // The new key is listed last, after the section's existing keys.
        QCOMPARE(next.readSection(QStringLiteral("Server")),
                 QStringList({QStringLiteral("SendUser"), QStringLiteral("SendTd"), QStringLiteral("Time"), text}));
    } else {
        QCOMPARE(next.readString(QStringLiteral("Server"), QStringLiteral("SendTd")), text);
    }
    QCOMPARE(next.readString(QStringLiteral("Server"), QStringLiteral("SendUser")), QStringLiteral("u"));
    QCOMPARE(next.readString(QStringLiteral("Server"), QStringLiteral("Time")), QStringLiteral("60000"));
    QCOMPARE(next.readString(QStringLiteral("Other"), QStringLiteral("Key")), QStringLiteral("1"));
    QCOMPARE(next.readSections(), QStringList({QStringLiteral("Server"), QStringLiteral("Other")}));
    // So does the object that wrote, and further writes keep it so.
    QCOMPARE(ini.readString(QStringLiteral("Server"), asKey ? text : QStringLiteral("SendTd")),
             asKey ? QStringLiteral("v") : text);
    // A further write of the same text, in another section, must read back too.
    ini.writeString(QStringLiteral("Other"), QStringLiteral("More"), text);
    QCOMPARE(IniFile(m_path).readString(QStringLiteral("Other"), QStringLiteral("More")), text);
    QCOMPARE(IniFile(m_path).readString(QStringLiteral("Server"), QStringLiteral("SendUser")), QStringLiteral("u"));
    const QByteArray bytes = readAll(m_path);
    if (otherGbkText) {
        // Still GBK, byte for byte where nothing was written.
        QVERIFY(bytes.startsWith(comment + "[Server]\r\nSendUser=u\r\n"));
        QVERIFY(bytes.contains(QByteArray(gbk(QStringLiteral("SendTd=") + text + QStringLiteral("\r\n")))));
    } else if (text != QStringLiteral("账户")) {
        // Saved whole as UTF-8 with its mark, the comment and line ends as they were.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF; QuorMsg\r\n[Server]\r\nSendUser=u\r\n"));
    }
}

// Random histories of writes, deletions and erased sections on GBK and UTF-8 files, checked
// after every step against a model of what each key must read as (any seed: bench_inifile_edits).
void TestIniFile::randomEditsReadBackAsWritten()
{
    // Sums over 40 seeds, each running 30 steps on history.ini; any failure message from a run
    // fails the test and is shown.
    int switched = 0;
    int refused = 0;
    for (quint32 seed = 1; seed <= 40; ++seed) {
        const IniEditHistory::Result r = IniEditHistory::run(m_dir.filePath(QStringLiteral("history.ini")), seed, 30);
        QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
        switched += r.gbkSavedAsUtf8;
        refused += r.refusals;
    }
    // The histories reach the case: GBK files that would have read back as other text.
    QVERIFY(switched > 0);
    // At least one history must also reach a write the code page refuses.
    QVERIFY(refused > 0);
}

// Runs the tests without a GUI application object; the moc include supplies the meta-object code
// for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
