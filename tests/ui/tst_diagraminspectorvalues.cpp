// What the diagram's property inspector takes and refuses, tried as a user: a value the
// diagram file cannot hold is refused when it is typed, and the warning says what the
// property takes with its limits (never a silent refusal); a number with a NUL in it is
// no number. What is taken saves and loads back equal, and a generated diagram of
// random texts and objects within the file's limits saves and loads back equal.
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/ui/diagram/KxnPropertyInspector.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramArrowBlock.h"
#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramLine.h"
#include "platform/diagram/DiagramRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/UserTextPieces.h"

namespace {

// A diagram of two blocks and a line, as the designer makes one.
struct SmallDiagram
{
    Diagram diagram;
    // The block B1 and the line L1 are kept so that object() can hand them to a test by kind.
    DiagramBlock *block = new DiagramBlock;
    DiagramLine *line = new DiagramLine;
    // Adds B1, B2 and L1 in that order, and saveAndLoadEqual later compares objects by this index.
    SmallDiagram()
    {
        block->setObjectName(QStringLiteral("B1"));
        diagram.add(block);
        auto *other = new DiagramBlock;
        other->setObjectName(QStringLiteral("B2"));
        diagram.add(other);
        line->setObjectName(QStringLiteral("L1"));
        diagram.add(line);
    }
    // Any kind other than "line" gives the block; the static_cast gives both branches the same
    // QObject pointer type.
    QObject *object(const QString &kind) { return kind == QLatin1String("line") ? static_cast<QObject *>(line) : block; }
};

// Every stored property of two objects, as the file writes them.
void compareSaved(const QObject *loaded, const QObject *original)
{
    // Compares class and name first, then each property the file saves, through its file text, so
    // two values count as equal exactly when they would be written the same.
    QCOMPARE(loaded->metaObject()->className(), original->metaObject()->className());
    QCOMPARE(loaded->objectName(), original->objectName());
    const QMetaObject *mo = original->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (DiagramFile::isSaved(p))
            QCOMPARE(DiagramFile::valueToText(p.read(loaded), p), DiagramFile::valueToText(p.read(original), p));
    }
}

// Saves the diagram, loads it into a fresh Diagram with the kernel classes registered, compares
// the object count and each object by index, then checks that the loaded diagram can itself be
// saved.
void saveAndLoadEqual(const Diagram &diagram, const QString &file)
{
    QString error;
    QVERIFY2(DiagramFile::saveToFile(diagram, file, &error), qPrintable(error));
    DiagramRegistry registry;
    registry.registerKernelClasses();
    Diagram back;
    QVERIFY2(DiagramFile::loadFromFile(back, file, registry, &error), qPrintable(error));
    QCOMPARE(back.count(), diagram.count());
    for (qsizetype i = 0; i < diagram.count(); ++i) {
        compareSaved(back.objects().at(i), diagram.objects().at(i));
        // A failed QCOMPARE returns only from compareSaved, so this check stops the loop at the
        // first object that differs.
        if (QTest::currentTestFailed())
            return;
    }
    // What loaded saves back.
    QVERIFY2(DiagramFile::saveToFile(back, file + QStringLiteral(".again"), &error), qPrintable(error));
}

} // namespace

// m_dir holds the files written by each test; each test reuses one fixed file name, overwriting it
// on every data row.
class TestDiagramInspectorValues : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Typed into the inspector's text editor (pasted and committed with Enter).
    void typed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");   // empty: taken
        // Every refused Points or LinkPoints row expects this same message, which states the
        // accepted form and the ±1000000000 limit.
        const QString points = QStringLiteral("不是座标清单 (x,y x,y ...)，或座标超出范围 (最多 ±1000000000)");
        QTest::newRow("points beyond 1e9") << "line" << "Points" << "0,0 1e10,0" << points;
        QTest::newRow("points infinite") << "line" << "Points" << "0,0 inf,0" << points;
        QTest::newRow("points nan") << "line" << "Points" << "0,0 nan,5" << points;
        // The explicit size of 11 bytes keeps the NUL and the "abc" after it inside the string.
        QTest::newRow("points NUL") << "line" << "Points" << QString::fromUtf8("0,0 5\0abc,1", 11) << points;
        QTest::newRow("points no number") << "line" << "Points" << "a,b" << points;
        QTest::newRow("link points beyond") << "block" << "LinkPoints" << "0,0 -1e10,0" << points;
        // 1e308 is a finite double, yet it is far beyond the 1e9 limit.
        QTest::newRow("link points 1e308") << "block" << "LinkPoints" << "1e308,0" << points;
        QTest::newRow("colour word") << "block" << "Color" << "abc" << "不是 Color 的有效值";
        // Four bytes, so the NUL ends the colour text.
        QTest::newRow("colour NUL") << "block" << "Color" << QString::fromUtf8("#FF\0", 4) << "不是 Color 的有效值";
        // 5000 characters against a 4096-character limit; the message names both numbers.
        QTest::newRow("text too long") << "block" << "Hint" << QString(5000, u'x')
                                       << "文字过长 (5000 个字符，最多 4096 个字符)";
        // Coordinates of exactly ±1e9 are taken, so the limit is inclusive.
        QTest::newRow("points at the limit") << "line" << "Points" << "0,0 1e9,-1e9" << "";
        // codeUnits builds the text from raw UTF-16 units, here a lone high surrogate between two
        // letters.
        QTest::newRow("hint surrogate") << "block" << "Hint" << codeUnits({u'a', 0xD800, u'b'}) << "";
        QTest::newRow("hint U+FFFF") << "line" << "Hint" << codeUnits({u'x', 0xFFFF}) << "";
        QTest::newRow("hint emoji") << "block" << "Hint" << QString::fromUtf8("😀€한국어") << "";
        // A leading "=" is kept as plain text.
        QTest::newRow("hint formula") << "block" << "Hint" << "=1+1" << "";
        QTest::newRow("colour") << "block" << "Color" << "#ff102030" << "";
    }
    // Reads the property's file text, commits the row's text through the inspector's line editor,
    // then expects either no warning and a changed value, or exactly the row's warning and the
    // value unchanged; the diagram must round-trip in both cases.
    void typed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, property);
        QFETCH(QString, text);
        QFETCH(QString, warning);
        SmallDiagram d;
        QObject *object = d.object(kind);
        // The property is looked up by name on the object's own meta-object, so block and line
        // rows resolve to their own classes.
        const QMetaProperty p = object->metaObject()->property(object->metaObject()->indexOfProperty(property.toLatin1()));
        const QString before = DiagramFile::valueToText(p.read(object), p);
        KxnPropertyInspector inspector;
        inspector.AddObject(object);
        inspector.resize(400, 600);
        inspector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inspector));
        const QList<QTreeWidgetItem *> items = inspector.findItems(property, Qt::MatchExactly | Qt::MatchRecursive, 0);
        QCOMPARE(items.size(), 1);
        QStringList warnings;
        // Message boxes go to this sink instead of opening a dialog; each text is recorded and 1
        // is returned as the answer, and the previous sink is restored once the edit is over.
        const KxMsgBoxSink previous = SetKxnMsgBoxSink([&warnings](const KxMsgBoxRequest &r) {
            warnings << r.text;
            return 1;
        });
        // Column 1 is the value column; opening its editor there is what creates the QLineEdit
        // found under the viewport.
        inspector.setCurrentItem(items.first(), 1);
        inspector.editItem(items.first(), 1);
        auto *editor = inspector.viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        // Pasting puts the whole string, NUL and lone surrogates included, into the editor in one
        // step, replacing the selected old value.
        QApplication::clipboard()->setText(text);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        // The commit is over once the editor is gone or hidden.
        QTRY_VERIFY(!inspector.viewport()->findChild<QLineEdit *>() || !editor->isVisible());
        // Lets any queued warning be shown while the recording sink is still installed.
        QCoreApplication::processEvents();
        SetKxnMsgBoxSink(previous);
        const QString after = DiagramFile::valueToText(p.read(object), p);
        if (warning.isEmpty()) {
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'|')));
            QVERIFY(after != before);
        } else {
            QCOMPARE(warnings, QStringList{warning});
            QCOMPARE(after, before);
        }
        // Refused rows round-trip the old value and taken rows the new one.
        saveAndLoadEqual(d.diagram, m_dir.filePath(QStringLiteral("typed.pnd")));
    }

    // Through the inspector's property text (what its editors and a program set by
    // name pass): integers with a NUL or beyond an integer are refused saying so.
    void integerText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        // Five bytes, so the NUL sits between a digit and letters.
        const QString nul = QString::fromUtf8("5\0abc", 5);
        // Each block integer property gets five rows: NUL inside, NUL at the end, beyond 32 bits,
        // a fraction, and a plain 3 that is taken.
        for (const char *p : {"PenWidth", "ShadowOffsetX", "ShadowOffsetY", "Cursor"}) {
            QTest::newRow(qPrintable(QStringLiteral("block %1 NUL").arg(QLatin1String(p)))) << "block" << p << nul << false;
            QTest::newRow(qPrintable(QStringLiteral("block %1 NUL end").arg(QLatin1String(p))))
                << "block" << p << QString::fromUtf8("7\0", 2) << false;
            // 99999999999 is larger than 2147483647, the top of the range named in the message.
            QTest::newRow(qPrintable(QStringLiteral("block %1 beyond").arg(QLatin1String(p)))) << "block" << p << "99999999999" << false;
            QTest::newRow(qPrintable(QStringLiteral("block %1 float").arg(QLatin1String(p)))) << "block" << p << "1.5" << false;
            QTest::newRow(qPrintable(QStringLiteral("block %1 ok").arg(QLatin1String(p)))) << "block" << p << "3" << true;
        }
        // Each line integer property gets a NUL row, an "inf" row and a plain 2 that is taken.
        for (const char *p : {"PenWidth", "SourceLinkIndex", "TargetLinkIndex", "SourceArrowSize", "TargetArrowSize"}) {
            QTest::newRow(qPrintable(QStringLiteral("line %1 NUL").arg(QLatin1String(p)))) << "line" << p << nul << false;
            QTest::newRow(qPrintable(QStringLiteral("line %1 inf").arg(QLatin1String(p)))) << "line" << p << "inf" << false;
            QTest::newRow(qPrintable(QStringLiteral("line %1 ok").arg(QLatin1String(p)))) << "line" << p << "2" << true;
        }
    }
    // Sets the text through SetPropertyText with no editor; a taken value must read back as
    // exactly the same text, and a refused one must leave the cause message and the previous
    // QVariant.
    void integerText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, property);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        SmallDiagram d;
        QObject *object = d.object(kind);
        const QVariant before = object->property(property.toLatin1());
        KxnPropertyInspector inspector;
        inspector.AddObject(object);
        QString cause;
        QCOMPARE(inspector.SetPropertyText(property, text, &cause), taken);
        if (taken) {
            QCOMPARE(object->property(property.toLatin1()).toString(), text);
        } else {
            QCOMPARE(cause, QStringLiteral("不是整数，或超出范围 (-2147483648 至 2147483647)"));
            QCOMPARE(object->property(property.toLatin1()), before);
        }
        saveAndLoadEqual(d.diagram, m_dir.filePath(QStringLiteral("integer.pnd")));
    }

    // Random diagrams within the file's limits: what is saved loads, and loads equal.
    void generatedRoundTrip_data()
    {
        // Fixed seeds make each generated diagram the same on every run.
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 17u, 4242u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void generatedRoundTrip()
    {
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);
        const QStringList pieces = userTextPieces();
        // Builds random text from the pieces, in one case out of eight pads it with a run of one
        // random lowercase letter up to most-1 long, and then cuts it to at most most characters.
        const auto textOf = [&](int most) {
            QString t = randomText(rng, pieces, 12);
            if (rng.bounded(8) == 0)
                t += QString(rng.bounded(most), QChar(u'a' + rng.bounded(26)));
            return t.left(most);
        };
        // generateDouble is in [0,1), so the value lies in [-scale, scale), where scale is 1e9 one
        // time in three and 1000 otherwise; this keeps every coordinate inside the ±1e9 limit.
        const auto coordinate = [&] { return (rng.generateDouble() * 2 - 1) * (rng.bounded(3) == 0 ? 1e9 : 1000); };
        Diagram diagram;
        // Between 1 and 60 objects.
        const int count = 1 + rng.bounded(60);
        for (int i = 0; i < count; ++i) {
            DiagramControl *o = nullptr;
            // Block, arrow block and line are equally likely.
            switch (rng.bounded(3)) {
            case 0: o = new DiagramBlock; break;
            case 1: o = new DiagramArrowBlock; break;
            default: {
                auto *line = new DiagramLine;
                QList<QPointF> points;
                // Between 0 and 19 points, so a line may have none.
                const int n = rng.bounded(20);
                for (int k = 0; k < n; ++k)
                    points << QPointF(coordinate(), coordinate());
                line->setProperty("Points", QVariant::fromValue(points));
                line->setProperty("SourceBlock", textOf(40));
                o = line;
            }
            }
            // Names start with O and the index, followed by up to 20 random characters.
            o->setObjectName(QStringLiteral("O%1").arg(i) + textOf(20));
            o->setProperty("Hint", textOf(DiagramFile::MaxTextLength));
            o->setProperty("Layer", textOf(30));
            o->setProperty("Strings", textOf(DiagramFile::MaxTextLength));
            if (auto *block = qobject_cast<DiagramBlock *>(o)) {
                block->setProperty("Left", coordinate());
                block->setProperty("Top", coordinate());
                // Adding 1 to the absolute value keeps width and height at least 1.
                block->setProperty("Width", std::abs(coordinate()) + 1);
                block->setProperty("Height", std::abs(coordinate()) + 1);
                block->setProperty("Angle", double(rng.bounded(360)));
                // Whole offsets from -1000 to 999.
                block->setProperty("ShadowOffsetX", int(rng.bounded(2000)) - 1000);
            }
            diagram.add(o);
        }
        saveAndLoadEqual(diagram, m_dir.filePath(QStringLiteral("generated.pnd")));
    }
};

QTEST_MAIN(TestDiagramInspectorValues)
#include "tst_diagraminspectorvalues.moc"
