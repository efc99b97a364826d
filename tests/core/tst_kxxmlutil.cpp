/*
 * Tests the XML path helpers on a small document parsed once in initTestCase. GetXMLNodeAttr
 * resolves "child/.../attribute" paths below an element, GetXMLChildPath walks element paths, and
 * IsValidERI checks identifier strings. Names match exactly unless Qt::CaseInsensitive is passed,
 * and every miss yields an empty string.
 */
#include "framework/core/ids/KxERIFormat.h"
#include "framework/core/xml/KxXMLUtil.h"

#include <QDomDocument>
#include <QtTest>

class TestKxXMLUtil : public QObject
{
    Q_OBJECT

    QDomDocument m_doc;

    QDomElement root() const { return m_doc.documentElement(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The root gets an attribute whose name is 80 'A's, which the "name cut at 80" row looks
        // up.
        const QString longName = QString(80, QLatin1Char('A'));
        QVERIFY(m_doc.setContent(QStringLiteral("<KXN CP=\"根\" %1=\"long\">"
                                                "<PROCESS CP=\"作业\"><ORDER NR=\"12\" CP=\"订单\"/></PROCESS>"
                                                "</KXN>")
                                     .arg(longName)));
    }

    void nodeAttr_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own attribute") << "CP" << "根";
        QTest::newRow("child attribute") << "PROCESS/CP" << "作业";
        QTest::newRow("grandchild attribute") << "PROCESS/ORDER/NR" << "12";
        QTest::newRow("missing child") << "NOPE/CP" << "";
        QTest::newRow("missing attribute") << "PROCESS/XX" << "";
        QTest::newRow("missing own attribute") << "XX" << "";
        // A trailing slash leaves an empty attribute name, which finds nothing.
        QTest::newRow("empty attribute name") << "PROCESS/" << "";
        QTest::newRow("names are exact") << "process/cp" << "";
        // An 85-character name is cut to its first 80 characters and so matches the 80-character
        // attribute.
        QTest::newRow("name cut at 80") << QString(85, QLatin1Char('A')) << "long";
    }
    void nodeAttr()
    {
        QFETCH(QString, path);
        QTEST(GetXMLNodeAttr(root(), path), "expected");
    }

    void nullNodeGivesEmpty()
    {
        // A null element gives an empty string, both for its own attribute and for a child path.
        QCOMPARE(GetXMLNodeAttr(QDomElement(), QStringLiteral("CP")), QString());
        QCOMPARE(GetXMLNodeAttr(QDomElement(), QStringLiteral("PROCESS/CP")), QString());
    }

    void caseInsensitiveOnRequest()
    {
        QCOMPARE(GetXMLNodeAttr(root(), QStringLiteral("process/cp"), Qt::CaseInsensitive), QStringLiteral("作业"));
        QCOMPARE(GetXMLChildPath(root(), QStringLiteral("process/order"), Qt::CaseInsensitive).attribute("NR"),
                 QStringLiteral("12"));
    }

    void validERI_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("identifier") << "0080000000000001" << true;
        // Valid identifiers are exactly 16 digits or capital letters; lower case, a quote, a
        // full-width digit or any other length fail.
        QTest::newRow("letters") << "ZZZ0A0B0C0D0E0F0" << true;
        QTest::newRow("lower case") << "008000000000000a" << false;
        QTest::newRow("short") << "008000000000001" << false;
        QTest::newRow("long") << "00800000000000011" << false;
        QTest::newRow("quote") << "0080000000000'01" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("full-width digit") << "008000000000000１" << false;
    }
    void validERI()
    {
        QFETCH(QString, text);
        QTEST(IsValidERI(text), "valid");
    }
};

QTEST_GUILESS_MAIN(TestKxXMLUtil)
#include "tst_kxxmlutil.moc"
