// The diagram file's writer applies the loader's rules before it replaces a file: a
// diagram it saves loads again, equal; what the loader would refuse (too long a text,
// too many objects, a number that is no coordinate) is refused when saving, with the
// cause, and the previous file stays byte for byte. A diagram that loads saves back.
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramArrowBlock.h"
#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramLine.h"
#include "platform/diagram/DiagramRegistry.h"
#include "platform/diagram/DiagramShapes.h"

#include <QFile>
#include <QFont>
#include <QMetaProperty>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

// A file that cannot be opened reads as an empty array, so a later comparison still runs instead
// of stopping here.
QByteArray readAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every saved property of every object of a and b, as the file writes them.
QString firstDifference(const Diagram &a, const Diagram &b)
{
    // The counts are compared first because the loop below walks a's indices and reads the same
    // index from b.
    if (a.count() != b.count())
        return QStringLiteral("%1 objects against %2").arg(a.count()).arg(b.count());
    // The diagram's own colour is checked once, before any object.
    if (a.color() != b.color())
        return QStringLiteral("diagram colour");
    for (qsizetype i = 0; i < a.count(); ++i) {
        const DiagramControl *x = a.objects().at(i);
        const DiagramControl *y = b.objects().at(i);
        // The class must match before properties are compared, because x's meta-object is used to
        // read the properties of y as well.
        if (x->diagramClassName() != y->diagramClassName())
            return QStringLiteral("class of object %1").arg(i + 1);
        const QMetaObject *mo = x->metaObject();
        for (int p = 0; p < mo->propertyCount(); ++p) {
            const QMetaProperty prop = mo->property(p);
            // Only properties that DiagramFile::isSaved accepts are compared, so state the file
            // never writes cannot count as a difference.
            if (!DiagramFile::isSaved(prop))
                continue;
            // Both values go through the writer's own text form, so two values count as equal
            // exactly when the file would spell them the same.
            const QString vx = DiagramFile::valueToText(prop.read(x), prop);
            const QString vy = DiagramFile::valueToText(prop.read(y), prop);
            // Values are cut to 60 characters in the message, so a row with a 5000-character text
            // still gives a readable failure.
            if (vx != vy)
                return QStringLiteral("object %1, %2: %3 against %4")
                    .arg(i + 1)
                    .arg(QString::fromLatin1(prop.name()), vx.left(60), vy.left(60));
        }
        // Attributes the block keeps beside its properties are compared as whole item lists.
        if (x->extraAttributes().items() != y->extraAttributes().items())
            return QStringLiteral("attributes kept of object %1").arg(i + 1);
    }
    // An empty string means no difference; callers test it with isEmpty.
    return QString();
}

// Builds a set of attributes holding one key, "Kept", with the given value; the attribute rows and
// the random diagrams use it.
DiagramAttributes kept(const QString &value)
{
    DiagramAttributes a;
    a.set(QStringLiteral("Kept"), value);
    return a;
}

// The block is returned so that a caller can set more on it, as the tests do with setStrings.
DiagramBlock *addBlock(Diagram &d, const QString &name, const QRectF &rect)
{
    auto *b = new DiagramBlock;
    b->setName(name);
    b->setRect(rect);
    d.add(b);
    return b;
}

} // namespace

// A block whose property keeps its code to three characters, while the block may hold a
// longer one (set by the program, not through the property): a file would read it back as
// another code.
class ShortCodeBlock : public DiagramBlock
{
    Q_OBJECT
    Q_PROPERTY(QString Code READ code WRITE setCode)

public:
    // The constructor is Q_INVOKABLE, so the class can be built through its meta-object.
    Q_INVOKABLE ShortCodeBlock() = default;
    QString code() const { return m_code; }
    // Writing through the property cuts the code to three characters: "ABCDE" becomes "ABC".
    void setCode(const QString &code) { m_code = code.left(3); }
    // holdCode bypasses that cut, so code() can return five characters that a read through setCode
    // would not give back.
    void holdCode(const QString &code) { m_code = code; }

private:
    QString m_code;
};

// One temporary directory and one registry serve every test and row, so files such as home.pnd are
// overwritten from row to row.
class TestDiagramWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled once in initTestCase; every load below maps class names in the file through it.
    DiagramRegistry m_registry;

    // Every path lies inside m_dir and goes away with it.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Runs once before the tests, so the registry knows the kernel classes before any file is
    // loaded.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_registry.registerKernelClasses();
    }

    // A good file first; then a diagram holding the value is saved over it: it loads
    // back equal, or the save is refused with the cause and the file is as it was.
    void hostileValuesSaveOrAreRefused_data()
    {
        QTest::addColumn<QString>("where");   // text, hint, name, layer, attribute, left, width, angle, points, objects
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("count");       // objects, for "objects"
        QTest::addColumn<QString>("cause");   // empty: saved; else a part of the refusal
        // An empty cause marks a row that must save and load back equal.
        const QString noCause;
        const int text = DiagramFile::MaxTextLength;
        // A first half of a surrogate pair with no second half; the row expects it to save and
        // read back unchanged.
        QTest::newRow("half of a pair inside") << "text" << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << 0 << noCause;
        QTest::newRow("a lone second half") << "text" << QStringLiteral("a") + QChar(0xDC00) << 0 << noCause;
        QTest::newRow("U+FFFF") << "text" << QStringLiteral("x") + QChar(0xFFFF) << 0 << noCause;
        QTest::newRow("half of a pair in a layer") << "layer" << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << 0 << noCause;
        QTest::newRow("a blank") << "text" << QStringLiteral(" ") << 0 << noCause;
        QTest::newRow("a tab") << "hint" << QStringLiteral("\t") << 0 << noCause;
        QTest::newRow("an ideographic space") << "text" << QString(QChar(0x3000)) << 0 << noCause;
        QTest::newRow("quotes and markup") << "text" << QStringLiteral("\"<&>'\\u0041\\") << 0 << noCause;
        // Exactly MaxTextLength characters is accepted, so the limit is inclusive.
        QTest::newRow("a text at the limit") << "text" << QString(text, QChar(0x6D41)) << 0 << noCause;
        // Also MaxTextLength characters held; the row expects a save, so the limit counts the
        // characters held and not the longer form that the row name calls escaped.
        QTest::newRow("an escaped text at the limit") << "text" << QString(text - 1, QLatin1Char('\\')) + QChar(0xFFFF)
                                                      << 0 << noCause;
        // The expected cause is the limit written as a number, so the refusal must name the limit.
        QTest::newRow("5000 characters") << "text" << QString(5000, QChar(0x6D41)) << 0 << QString::number(text);
        QTest::newRow("a hint of 5000 characters") << "hint" << QString(5000, QLatin1Char('h')) << 0 << QString::number(text);
        QTest::newRow("a name of 10000 characters") << "name" << QString(10000, QLatin1Char('N')) << 0 << QString::number(text);
        QTest::newRow("an attribute kept of 5000 characters") << "attribute" << QString(5000, QLatin1Char('k')) << 0
                                                              << QString::number(text);
        QTest::newRow("left NaN") << "left" << "nan" << 0 << "Left";
        QTest::newRow("left infinite") << "left" << "inf" << 0 << "Left";
        // 1e308 is finite but is refused all the same; the next rows show that a coordinate at
        // MaxCoordinate itself is kept.
        QTest::newRow("left 1e308") << "left" << "1e308" << 0 << "Left";
        QTest::newRow("width 1e308") << "width" << "1e308" << 0 << "Width";
        QTest::newRow("an angle of 1e300") << "angle" << "1e300" << 0 << "Angle";
        QTest::newRow("left at the largest coordinate") << "left" << QString::number(DiagramFile::MaxCoordinate) << 0 << noCause;
        // The value column is not used for this row: the test body puts an infinite x into the
        // second point.
        QTest::newRow("a point at infinity") << "points" << "inf" << 0 << "Points";
        // Font names that Qt's font description cuts or trims load as the same font.
        QTest::newRow("a font family with a comma") << "family" << "Fira, Sans" << 0 << noCause;
        QTest::newRow("a font family after an ideographic space") << "family" << QChar(0x3000) + QStringLiteral("宋体") << 0
                                                                 << noCause;
        QTest::newRow("a font family ending in a blank") << "family" << QStringLiteral("宋体 ") << 0 << noCause;
        QTest::newRow("a font family in quotes") << "family" << QStringLiteral("\"Q\"\"R\", x") << 0 << noCause;
        QTest::newRow("a font family with a quote inside") << "family" << QStringLiteral("A\"B") << 0 << noCause;
        QTest::newRow("a font style with a comma") << "style" << QStringLiteral("Bold, Italic") << 0 << noCause;
        QTest::newRow("a font style after a blank") << "style" << QStringLiteral(" Bold") << 0 << noCause;
        // Exactly MaxObjects saves and one more is refused; the two base objects the test builds
        // count toward the total.
        QTest::newRow("20000 objects") << "objects" << QString() << DiagramFile::MaxObjects << noCause;
        QTest::newRow("20001 objects") << "objects" << QString() << DiagramFile::MaxObjects + 1
                                       << QString::number(DiagramFile::MaxObjects);
    }
    void hostileValuesSaveOrAreRefused()
    {
        QFETCH(QString, where);
        QFETCH(QString, value);
        QFETCH(int, count);
        QFETCH(QString, cause);
        // The same file serves every row; it is first written with a good diagram, so a refusal
        // can be checked against known bytes.
        const QString file = path(QStringLiteral("home.pnd"));
        {
            Diagram good;
            // A non-ASCII text makes the good file's bytes less trivial to compare.
            addBlock(good, QStringLiteral("Good"), QRectF(10, 10, 80, 40))->setStrings(QStringLiteral("好"));
            QString error;
            QVERIFY2(DiagramFile::saveToFile(good, file, &error), qPrintable(error));
        }
        // The bytes that must survive any refused save.
        const QByteArray before = readAll(file);
        Diagram d;
        // Every row starts from block B and line L, whose source block is B; the row's value is
        // put into one of them.
        DiagramBlock *b = addBlock(d, QStringLiteral("B"), QRectF(20, 30, 100, 50));
        auto *l = new DiagramLine;
        l->setName(QStringLiteral("L"));
        l->setSourceBlock(QStringLiteral("B"));
        l->setPoints({QPointF(0, 0), QPointF(50, 60)});
        d.add(l);
        // Parsed once for every row; the text rows ignore the result.
        const double number = value.toDouble();
        if (where == "text")
            b->setStrings(value);
        else if (where == "hint")
            b->setHint(value);
        else if (where == "name")
            b->setName(value);
        else if (where == "layer")
            b->setLayer(value);
        else if (where == "attribute")
            b->setExtraAttributes(kept(value));
        else if (where == "family" || where == "style") {
            // The font starts as family "Plain" at 11 points, so only the family or style named by
            // the row differs; both the block and the line get it.
            QFont f;
            f.setFamily(QStringLiteral("Plain"));
            f.setPointSize(11);
            if (where == "family")
                f.setFamily(value);
            else
                f.setStyleName(value);
            b->setFont(f);
            l->setFont(f);
        }
        else if (where == "left")
            b->setLeft(number);
        else if (where == "width")
            b->setWidth(number);
        else if (where == "angle")
            b->setAngle(number);
        else if (where == "points")
            l->setPoints({QPointF(0, 0), QPointF(std::numeric_limits<double>::infinity(), 1)});
        // Fills up to count objects with 4 by 4 blocks, 200 to a row; for example i = 450 lands at
        // x = 50 * 5 = 250, y = 2 * 5 = 10. When count is 0 the loop does nothing, since d already
        // holds two objects.
        for (int i = int(d.count()); i < count; ++i)
            addBlock(d, QStringLiteral("S%1").arg(i), QRectF(i % 200 * 5, i / 200 * 5, 4, 4));
        QString error;
        const bool saved = DiagramFile::saveToFile(d, file, &error);
        if (cause.isEmpty()) {
            QVERIFY2(saved, qPrintable(error));
            Diagram back;
            // The reloaded diagram must then equal the saved one property by property.
            QVERIFY2(DiagramFile::loadFromFile(back, file, m_registry, &error), qPrintable(error));
            const QString difference = firstDifference(d, back);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            // Fonts are checked beyond their text form, because the description may trim or cut a
            // family or style name that must still load as the same font.
            if (where == "family" || where == "style") {
                // Object 0 is block B, since it was added first.
                const auto *read = qobject_cast<const DiagramBlock *>(back.objects().at(0));
                QVERIFY(read);
                QCOMPARE(read->font().family(), b->font().family());
                QCOMPARE(read->font().styleName(), b->font().styleName());
                QCOMPARE(read->font().pointSize(), 11);
                QCOMPARE(read->font(), b->font());
            }
        } else {
            // A refused save must name the cause, must say the file was "left as it was", and must
            // leave the bytes untouched.
            QVERIFY(!saved);
            QVERIFY2(error.contains(cause), qPrintable(error));
            QVERIFY2(error.contains(QLatin1String("left as it was")), qPrintable(error));
            QCOMPARE(readAll(file), before);
        }
    }

    // A diagram that would load as another diagram is not saved: the refusal says which
    // line would read back otherwise, and the previous file stays.
    void aDiagramThatWouldReadBackOtherwiseIsRefused()
    {
        // A good file is written first, so the refused save has previous bytes to keep.
        const QString file = path(QStringLiteral("otherwise.pnd"));
        {
            Diagram good;
            addBlock(good, QStringLiteral("Good"), QRectF(10, 10, 80, 40));
            QString error;
            QVERIFY2(DiagramFile::saveToFile(good, file, &error), qPrintable(error));
        }
        const QByteArray before = readAll(file);
        Diagram d;
        auto *b = new ShortCodeBlock;
        b->setName(QStringLiteral("S"));
        // The block holds "ABCDE", while a load through setCode would give "ABC", so the saved
        // diagram would not read back the same.
        b->holdCode(QStringLiteral("ABCDE"));
        d.add(b);
        QString error;
        QVERIFY(!DiagramFile::saveToFile(d, file, &error));
        // The refusal must quote the value that would come back differently, not only say that a
        // save failed.
        QVERIFY2(error.contains(QLatin1String("would read back otherwise")) && error.contains(QLatin1String("ABCDE"))
                     && error.contains(QLatin1String("left as it was")),
                 qPrintable(error));
        QCOMPARE(readAll(file), before);
        // Held as its property keeps it, it saves.
        b->setCode(QStringLiteral("ABCDE"));
        // After setCode the block holds "ABC", which reads back as itself, so the save goes
        // through.
        QVERIFY2(DiagramFile::saveToFile(d, file, &error), qPrintable(error));
        // The attribute is written in double quotes with the cut value.
        QVERIFY(readAll(file).contains("Code=\"ABC\""));
    }

    // Random diagrams (from a fixed seed) within the limits: what is saved loads, and
    // loads equal.
    void generatedDiagramsReadBack()
    {
        // The fixed seed makes every run build the same forty diagrams, so a failing round can be
        // repeated.
        QRandomGenerator rng(5302);
        // Four pools of UTF-16 units: XML markup and quoting characters, non-ASCII letters and an
        // ideographic space, controls and noncharacters with lone surrogates, and characters that
        // spell escape sequences.
        const QList<QList<char16_t>> kinds{
            {u'a', u'Z', u'0', u'<', u'>', u'&', u'"', u'\'', u' ', u'=', u'/'},
            {0x6D41, 0x7A0B, 0x56FE, 0x00E9, 0x20AC, 0xAC00, 0x3000},
            {u'\t', u'\n', u'\r', 0x0001, 0x001F, 0xFFFE, 0xFFFF, 0xD800, 0xDFFF},
            {u'\\', u'u', u'0', u'A'},
        };
        // The length is drawn from 0 to most inclusive and counted in UTF-16 units.
        const auto randomText = [&](int most) {
            QString text;
            const int length = int(rng.bounded(0, most + 1));
            while (text.size() < length) {
                // About one step in ten adds an emoji, which is two units, and only when both fit;
                // at size 4 with length 5 the emoji is skipped, so the text never overshoots.
                if (rng.bounded(10) == 0 && text.size() + 2 <= length) {
                    text += QString::fromUcs4(U"\U0001F600");
                    continue;
                }
                // A pool is chosen evenly, then one unit from that pool.
                const QList<char16_t> &kind = kinds.at(int(rng.bounded(int(kinds.size()))));
                text += QChar(kind.at(int(rng.bounded(int(kind.size())))));
            }
            return text;
        };
        // generateDouble is in [0, 1); minus 0.5 and times 2 * MaxCoordinate gives values in
        // [-MaxCoordinate, MaxCoordinate).
        const auto coordinate = [&]() { return (rng.generateDouble() - 0.5) * 2 * DiagramFile::MaxCoordinate; };
        const QStringList shapes = DiagramShapes::names();
        for (int round = 0; round < 40; ++round) {
            Diagram d;
            d.setColor(QColor::fromRgb(rng.generate()));
            // Each diagram holds from 1 to 59 objects.
            const int objects = int(rng.bounded(1, 60));
            for (int i = 0; i < objects; ++i) {
                // 0 builds a plain block, 1 an arrow block and 2 a line.
                const int kind = int(rng.bounded(3));
                if (kind == 2) {
                    auto *l = new DiagramLine;
                    l->setName(QStringLiteral("L%1").arg(i));
                    QList<QPointF> points;
                    const int n = int(rng.bounded(0, 20));
                    for (int p = 0; p < n; ++p)
                        points << QPointF(coordinate(), rng.bounded(1000) / 7.0);
                    l->setPoints(points);
                    // Round 0 gives one line text of up to the full text limit; round 1 does the
                    // same for blocks.
                    l->setStrings(randomText(round == 0 ? DiagramFile::MaxTextLength : 200));
                    l->setSourceBlock(randomText(20));
                    l->setHint(randomText(50));
                    d.add(l);
                } else {
                    auto *b = kind == 0 ? new DiagramBlock : new DiagramArrowBlock;
                    b->setName(QStringLiteral("B%1").arg(i) + randomText(10));
                    b->setShape(shapes.at(int(rng.bounded(int(shapes.size())))));
                    // Width is 1 to 499 divided by 3, which gives fractions such as 1 / 3; height
                    // is an integer from 1 to 499.
                    b->setRect(QRectF(coordinate(), coordinate(), rng.bounded(1, 500) / 3.0, rng.bounded(1, 500)));
                    b->setAngle(rng.bounded(360));
                    b->setStrings(randomText(round == 1 ? DiagramFile::MaxTextLength : 200));
                    b->setLayer(randomText(8));
                    b->setHint(randomText(30));
                    // fromRgba keeps a random alpha as well as the colour.
                    b->setColor(QColor::fromRgba(rng.generate()));
                    if (rng.bounded(3) == 0) {
                        // The same awkward family names as the font rows of the row-driven test,
                        // now mixed with sizes, bold, styles and random suffixes.
                        static const QStringList families{QStringLiteral("Arial"), QStringLiteral("宋体"),
                                                          QStringLiteral("A,B"), QStringLiteral("\u3000宋体"),
                                                          QStringLiteral("x "), QStringLiteral("\"q\""),
                                                          QStringLiteral("a\"b,c")};
                        QFont f;
                        f.setFamily(families.at(int(rng.bounded(int(families.size())))));
                        f.setPointSize(int(rng.bounded(6, 30)));
                        f.setBold(rng.bounded(2) == 1);
                        if (rng.bounded(4) == 0)
                            f.setStyleName(rng.bounded(2) ? QStringLiteral("Bold, Oblique") : QStringLiteral("Light"));
                        if (rng.bounded(4) == 0)
                            f.setFamily(f.family() + randomText(6));
                        b->setFont(f);
                    }
                    if (rng.bounded(4) == 0)
                        b->setExtraAttributes(kept(randomText(40)));
                    d.add(b);
                }
            }
            // Each round overwrites the same file.
            const QString file = path(QStringLiteral("generated.pnd"));
            QString error;
            QVERIFY2(DiagramFile::saveToFile(d, file, &error), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error)));
            Diagram back;
            QVERIFY2(DiagramFile::loadFromFile(back, file, m_registry, &error),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error)));
            const QString difference = firstDifference(d, back);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(difference)));
            // Saved again, the file is the same.
            QCOMPARE(DiagramFile::save(back), readAll(file));
        }
    }

    // A file within the bytes a diagram file may have, whose texts the writer spells
    // longer (quotes inside single-quoted attributes become "&quot;"): it is refused as
    // it loads, saying so, rather than loaded and then saved into a file no one opens.
    // A smaller one loads and saves back.
    void aDiagramThatLoadsSavesBack_data()
    {
        // objects sets how many blocks the hand-written file holds, and loads whether it must be
        // accepted.
        QTest::addColumn<int>("objects");
        QTest::addColumn<bool>("loads");
        QTest::newRow("written within the limit") << 100 << true;
        // 3900 blocks carry 15.6 million quote bytes; written as "&quot;", six bytes each, they
        // would come to about 93.6 million.
        QTest::newRow("written beyond the limit") << 3900 << false;
    }
    void aDiagramThatLoadsSavesBack()
    {
        QFETCH(int, objects);
        QFETCH(bool, loads);
        // Attributes are single-quoted here, so the double quotes inside are legal as read but
        // must be escaped when written.
        QByteArray file = "<?xml version=\"1.0\"?><KxDiagram version=\"1\"><Diagram/>";
        const QByteArray quotes(4000, '"');
        for (int i = 0; i < objects; ++i)
            file += "<Object class=\"DiagramBlock\" Name='B" + QByteArray::number(i) + "' Strings='" + quotes + "'/>";
        file += "</KxDiagram>";
        // Precondition: the input itself is within the byte limit, so any refusal comes from the
        // length as written.
        QVERIFY(file.size() <= DiagramFile::MaxBytes);
        Diagram d;
        QString error;
        // The bytes are loaded from memory, not from a file.
        QCOMPARE(DiagramFile::load(d, file, m_registry, &error), loads);
        if (!loads) {
            // The refusal must name MaxBytes and speak of the written size.
            QVERIFY2(error.contains(QString::number(DiagramFile::MaxBytes)) && error.contains(QLatin1String("written")),
                     qPrintable(error));
            // A refused load leaves the diagram empty, not partly filled.
            QCOMPARE(d.count(), 0);
            return;
        }
        QCOMPARE(d.count(), objects);
        const QString saved = path(QStringLiteral("back.pnd"));
        // The accepted diagram must save, and the saved file must load back with every block.
        QVERIFY2(DiagramFile::saveToFile(d, saved, &error), qPrintable(error));
        Diagram back;
        QVERIFY2(DiagramFile::loadFromFile(back, saved, m_registry, &error), qPrintable(error));
        QCOMPARE(back.count(), objects);
    }
};

// The test classes are declared in this .cpp with Q_OBJECT, so its moc output is included at the
// end; QTEST_MAIN supplies main.
QTEST_MAIN(TestDiagramWriter)
#include "tst_diagramwriter.moc"
