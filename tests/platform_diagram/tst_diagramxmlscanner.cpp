// The quick reader of diagram files: it takes the files this program writes, reads
// them as QXmlStreamReader does, and leaves every other form to QXmlStreamReader.
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramRegistry.h"
#include "platform/diagram/DiagramXmlScanner.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Start elements as "name(attr=value,attr=value)".
QStringList scannerElements(const QByteArray &xml, bool *scanned)
{
    QStringList out;
    // The scanner hands each start element's name and attributes to this lambda, which writes them
    // in the same "name(attr=value,...)" form that streamElements builds, so the two lists can be
    // compared directly; scan's result, stored in scanned, says whether the scanner took the
    // input.
    DiagramXmlScanner scanner(xml);
    *scanned = scanner.scan([&out](QStringView name, const DiagramXmlScanner::Attributes &attrs) {
        QStringList parts;
        for (const DiagramXmlScanner::Attribute &a : attrs)
            parts << a.name.toString() + QLatin1Char('=') + a.value.toString();
        out << name.toString() + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
        return true;
    });
    return out;
}

// This is the reference reader: it collects start elements in the same text form and skips every
// other token. wellFormed is false when QXmlStreamReader stopped on an error, and the list then
// holds only the elements read before that error.
QStringList streamElements(const QByteArray &xml, bool *wellFormed)
{
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        // atEnd also turns true after an error, so malformed input ends the loop rather than
        // spinning.
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        QStringList parts;
        for (const QXmlStreamAttribute &a : r.attributes())
            parts << a.name().toString() + QLatin1Char('=') + a.value().toString();
        out << r.name().toString() + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    *wellFormed = !r.hasError();
    return out;
}

} // namespace

// Each test compares the quick scanner against QXmlStreamReader, either on hand-made inputs or on
// files written by DiagramFile.
class TestDiagramXmlScanner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAsStreamReader_data();
    void readsAsStreamReader();
    void ownFilesTakeTheQuickWay();
    void lineBreaksInValuesReadAsSpaces();
};

// Each row pairs an input with whether the scanner must take it.
void TestDiagramXmlScanner::readsAsStreamReader_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("quick");   // whether the scanner takes it

    // This declaration prefixes only the first row; the later rows show that a declaration is
    // optional.
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    QTest::newRow("elements and attributes") << decl + "<A x=\"1\"><B y=\"2\" z=\"\"/>\n <B/></A>" << true;
    QTest::newRow("no declaration") << QByteArray("<A x=\"1\"/>") << true;
    QTest::newRow("standalone") << QByteArray("<?xml version=\"1.0\" standalone=\"yes\"?><A/>") << true;
    QTest::newRow("single quotes, spaces around =") << QByteArray("<A x = 'say \"hi\"' y='2'/>") << true;
    QTest::newRow("references") << QByteArray("<A x=\"&lt;&gt;&amp;&quot;&apos;&#10;&#x4E2D;&#20013;&#9;\"/>") << true;
    QTest::newRow("UTF-8 text") << QByteArray("<A x=\"\xe6\xad\xa5\xe9\xaa\xa4 1\"/>") << true;
    QTest::newRow("comments") << QByteArray("<!-- a --><A><!-- b --><B/></A><!-- c -->\n") << true;
    QTest::newRow("plain text in the root") << QByteArray("<A>text > more<B/></A>") << true;

    // The scanner must decline every row from here down. Some of these rows are well-formed XML
    // (line breaks, tabs, DOCTYPE, CDATA), and some are broken. For these rows only the scanner's
    // answer is checked, so they pin down what it declines, not how it reads them.
    QTest::newRow("line break in a value") << QByteArray("<A x=\"a\nb\"/>") << false;
    QTest::newRow("tab in a value") << QByteArray("<A x=\"a\tb\"/>") << false;
    QTest::newRow("document type") << QByteArray("<!DOCTYPE A><A/>") << false;
    QTest::newRow("CDATA") << QByteArray("<A><![CDATA[x]]></A>") << false;
    QTest::newRow("processing instruction") << QByteArray("<A><?p x?></A>") << false;
    QTest::newRow("reference in text") << QByteArray("<A>&amp;</A>") << false;
    QTest::newRow("unknown entity") << QByteArray("<A x=\"&foo;\"/>") << false;
    QTest::newRow("bad character reference") << QByteArray("<A x=\"&#1;\"/>") << false;
    QTest::newRow("less-than in a value") << QByteArray("<A x=\"<\"/>") << false;
    QTest::newRow("mismatched end tag") << QByteArray("<A><B></A></B>") << false;
    QTest::newRow("attribute twice") << QByteArray("<A x=\"1\" x=\"2\"/>") << false;
    QTest::newRow("no space between attributes") << QByteArray("<A x=\"1\"y=\"2\"/>") << false;
    QTest::newRow("cut short") << QByteArray("<A><B") << false;
    QTest::newRow("not closed") << QByteArray("<A><B/>") << false;
    QTest::newRow("text after the root") << QByteArray("<A/>x") << false;
    QTest::newRow("second root") << QByteArray("<A/><B/>") << false;
    QTest::newRow("declaration without version") << QByteArray("<?xml encoding=\"UTF-8\"?><A/>") << false;
    QTest::newRow("version after encoding") << QByteArray("<?xml encoding=\"UTF-8\" version=\"1.0\"?><A/>") << false;
    QTest::newRow("other encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A x=\"\xe9\"/>") << false;
    QTest::newRow("broken UTF-8") << QByteArray("<A x=\"\xe6\xad\"/>") << false;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf<A/>") << false;
    QTest::newRow("namespace prefix") << QByteArray("<p:A xmlns:p=\"u\"/>") << false;
    QTest::newRow("default namespace") << QByteArray("<A xmlns=\"u\" x=\"1\"/>") << false;
    QTest::newRow("control character") << QByteArray("<A>\x01</A>") << false;
    QTest::newRow("double hyphen in a comment") << QByteArray("<A><!-- a -- b --></A>") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// When the scanner takes an input, QXmlStreamReader must find it well formed and read the same
// elements with the same decoded attribute values. For example, &#x4E2D; and &#20013; must come
// out as the same character in both readers.
void TestDiagramXmlScanner::readsAsStreamReader()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, quick);
    bool scanned = false, wellFormed = false;
    const QStringList quickElements = scannerElements(xml, &scanned);
    const QStringList reference = streamElements(xml, &wellFormed);
    QCOMPARE(scanned, quick);
    // Declined inputs get no comparison of elements.
    if (scanned) {
        QVERIFY(wellFormed);
        QCOMPARE(quickElements, reference);
    }
}

// The strings hold markup characters, quotes, a line break, a tab and Chinese text, and the hint
// holds the closers of CDATA, comments and processing instructions. Saving must still write a form
// the scanner takes, and loading must give back both values unchanged.
void TestDiagramXmlScanner::ownFilesTakeTheQuickWay()
{
    Diagram d;
    auto *b = new DiagramBlock;
    b->setName(QStringLiteral("B1"));
    b->setStrings(QStringLiteral("<a & \"b\" 'c'>\n\t步骤"));
    b->setHint(QStringLiteral("]]> -- ?>"));
    d.add(b);
    const QByteArray file = DiagramFile::save(d);
    bool scanned = false, wellFormed = false;
    const QStringList quickElements = scannerElements(file, &scanned);
    QVERIFY(scanned);
    QCOMPARE(quickElements, streamElements(file, &wellFormed));

    // Loading needs a registry of the kernel classes so that the "DiagramBlock" class named in the
    // file can be created.
    DiagramRegistry reg;
    reg.registerKernelClasses();
    Diagram loaded;
    QString error;
    QVERIFY2(DiagramFile::load(loaded, file, reg, &error), qPrintable(error));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.blocks().first()->strings(), b->strings());
    QCOMPARE(loaded.blocks().first()->hint(), b->hint());
}

void TestDiagramXmlScanner::lineBreaksInValuesReadAsSpaces()
{
    // A file edited by hand: XML turns line breaks and tabs in values into spaces.
    DiagramRegistry reg;
    reg.registerKernelClasses();
    Diagram d;
    QString error;
    // By XML's rules, CR LF is first read as a single LF, and then each LF or tab in an attribute
    // value becomes one space. So "a\r\nb\tc" loads as "a b c" and not "a  b c". The scanner
    // declines such values (see the "line break in a value" row), so this file goes through
    // QXmlStreamReader.
    QVERIFY2(DiagramFile::load(d, "<KxDiagram version=\"1\"><Object class=\"DiagramBlock\" Strings=\"a\r\nb\tc\"/></KxDiagram>",
                               reg, &error),
             qPrintable(error));
    QCOMPARE(d.blocks().first()->strings(), QStringLiteral("a b c"));
}

// QTEST_MAIN builds the application and runs the private slots in the order they are declared; a
// _data slot fills the rows for the slot of the same name.
QTEST_MAIN(TestDiagramXmlScanner)
#include "tst_diagramxmlscanner.moc"
