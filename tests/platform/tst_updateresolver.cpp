// Names the update resolver accepts into the statements it builds.

#include "platform/vcl/UpdateResolver.h"

#include <QtTest>

using namespace kx;

// A data-driven check of UpdateResolver::isValidIdentifier alone, with no database involved.
class TestUpdateResolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "ORDERART" << true;
        QTest::newRow("underscore first") << "_X1" << true;
        QTest::newRow("one letter") << "Q" << true;
        // One dot may join two names. The part after the dot follows the same first-character
        // rule, as the row "dbo.1X" shows.
        QTest::newRow("qualified") << "dbo.ORDERS" << true;
        // The length limit falls between 128 and 129 characters.
        QTest::newRow("longest") << QString(128, u'A') << true;
        QTest::newRow("too long") << QString(129, u'A') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("digit first") << "1ERI" << false;
        QTest::newRow("digit after dot") << "dbo.1X" << false;
        QTest::newRow("two dots") << "a.b.c" << false;
        QTest::newRow("leading dot") << ".ERI" << false;
        QTest::newRow("trailing dot") << "ERI." << false;
        QTest::newRow("blank inside") << "MY FIELD" << false;
        // Quotes, brackets, blanks and control characters are each refused.
        QTest::newRow("quote") << "ERI'--" << false;
        QTest::newRow("bracket") << "[ERI]" << false;
        QTest::newRow("trailing newline") << "ERI\n" << false;
        // Letters outside ASCII are refused, though they are letters.
        QTest::newRow("non-ASCII letter") << QStringLiteral("数量") << false;
    }
    void identifiers()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(UpdateResolver::isValidIdentifier(name), valid);
    }
};

QTEST_GUILESS_MAIN(TestUpdateResolver)
#include "tst_updateresolver.moc"
