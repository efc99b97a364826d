/*
 * Checks how an inquiry table builds numbered search keys from an XML table schema. Each IX child
 * becomes a key: its text lists the fields, its QR digits give each field's mode, and FD supplies
 * the field captions. The test flattens every loaded key to "caption|field:mode" and compares that
 * list with the expected one. A second case loads a schema with neither FD nor IX and expects no
 * keys but still a caption.
 */
#include "framework/data/repository/KXDbInquiry.h"
#include "framework/data/repository/KxXMLTbSchema.h"

#include <QtTest>

class TestDbInquiry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data()
    {
        QTest::addColumn<QString>("indexes");   // the IX element's content
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QStringList>("keys");  // per key: "caption|field:mode,field:mode"
        QTest::newRow("padded with 2") << "<K1 ERI=\"E1\" QR=\"1\">CODE,NAME,AREA</K1>" << true
                                       << QStringList{"编号 + 名称 + 地区|CODE:1,NAME:2,AREA:2"};
        // With QR "0312" only the first two digits are used for the two fields. With SkipFlag this
        // key is dropped; without it, the 0 and the 3 both become mode 2.
        QTest::newRow("cut and skipped") << "<K1 QR=\"0312\">CODE,NAME</K1>" << true << QStringList{};
        QTest::newRow("0 and 3 become 2 without skipping") << "<K1 QR=\"0312\">CODE,NAME</K1>" << false
                                                           << QStringList{"编号 + 名称|CODE:2,NAME:2"};
        // With two indexes the keys are numbered in reverse: K2 becomes key 0 and K1 key 1.
        QTest::newRow("last index is key 0") << "<K1 QR=\"1\">CODE</K1><K2 QR=\"4\">NAME</K2>" << true
                                             << QStringList{"名称|NAME:4", "编号|CODE:1"};
        QTest::newRow("field missing from FD") << "<K1 QR=\"11\">GHOST,NAME</K1>" << true
                                               << QStringList{"名称|NAME:1"};
        QTest::newRow("non-digit mode is 2") << "<K1 QR=\"x9\">CODE,NAME</K1>" << true
                                             << QStringList{"编号 + 名称|CODE:2,NAME:9"};
        QTest::newRow("index without fields") << "<K1 QR=\"1\"> , </K1>" << true << QStringList{};
    }
    void keys()
    {
        QFETCH(QString, indexes);
        QFETCH(bool, skip);
        QFETCH(QStringList, keys);
        KxnXMLTbSchema schema;
        schema.LoadFromText("CUSTOMER",
                            "<CUSTOMER CP=\"客户主档\"><FD>"
                            "<CODE ERI=\"F1\" CP=\"编号\" TP=\"C\" LN=\"10\"/><NAME CP=\"名称\"/><AREA CP=\"地区\"/>"
                            "</FD><IX>" + indexes + "</IX></CUSTOMER>");
        KxnDbIqTb table;
        table.SkipFlag = skip;
        // LoadFromSchema reports true only when at least one key was loaded, yet Caption is filled
        // in either way.
        QCOMPARE(table.LoadFromSchema(schema), !keys.isEmpty());
        QCOMPARE(table.Caption, QString("客户资料查询"));
        QStringList got;
        for (int i = 0; i < table.KeyCount(); ++i) {
            const KxnDbIqKy *key = table.Key(QString::number(i));
            QStringList fields;
            for (const auto &f : key->Fields)
                fields.append(f->FieldName + ":" + QString::number(f->Mode));
            got.append(key->Caption + "|" + fields.join(","));
        }
        QCOMPARE(got, keys);
        // In every row that reaches this check, key 0 starts with CODE, so front() is CODE. Its
        // ERI, TP and LN attributes from FD must carry through to the key field.
        if (!keys.isEmpty() && table.Key(0)->FieldNames.contains("CODE")) {
            const KxnDbIqFd *code = table.Key(0)->Fields.front().get();
            QCOMPARE(code->ERI, QString("F1"));
            QCOMPARE(code->Type, QString("C"));
            QCOMPARE(code->Length, 10);
        }
    }

    void schemaWithoutIndexes()
    {
        KxnXMLTbSchema schema;
        schema.LoadFromText("AREA", "<AREA CP=\"地区资料表\"/>");
        QVERIFY(schema.NdFields().isEmpty());
        KxnDbIqTb table;
        QVERIFY(!table.LoadFromSchema(schema));
        QCOMPARE(table.Caption, QString("地区资料查询"));
        QCOMPARE(table.KeyCount(), 0);
        QCOMPARE(table.Key(0), nullptr);
    }
};

QTEST_MAIN(TestDbInquiry)
#include "tst_dbinquiry.moc"
