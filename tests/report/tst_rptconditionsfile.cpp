// The report form's query conditions file, used as a user does: conditions typed (pasted)
// into the form, saved with "储存查询条件(全部)" and loaded with "载入查询条件". Every
// value reads back exactly (blanks kept) or the save is refused with its cause and the
// old file stays byte for byte: a file larger than the reader reads is refused as it is
// saved, and a file beyond that size is not read at all.
#include "framework/core/boxes/KxnApplication.h"
#include "framework/report/form/KxRptConditions.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXEdt.h"
#include "tests/support/UserTextPieces.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Reads a whole file into memory. A file that cannot be opened, such as one removed by init, gives
// an empty array, so comparing against an earlier read also fails when the file has vanished.
QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The errors the form's commands raise, as the program's error handler receives them.
class Errors
{
public:
    // Installs a handler that records the text of each std::exception the program reports. It
    // keeps the handler that was there before, so the destructor can put it back.
    Errors()
    {
        m_previous = SetKxnAppExceptionHandler([this](QObject *, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                texts << KxnExceptionText(e);
            }
        });
    }
    // Restores the earlier handler, so each Errors object only collects during its own scope. The
    // tests close a block to stop collecting before they reload.
    ~Errors() { SetKxnAppExceptionHandler(m_previous); }
    QStringList texts;

private:
    KxnAppExceptionHandler m_previous;
};

// Enters text through the clipboard and Ctrl+V as a user would, so the edit's own input handling
// applies. Selecting all first makes the paste replace the old text rather than insert it at the
// cursor.
void paste(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class TestRptConditionsFile : public QObject
{
    Q_OBJECT
    std::unique_ptr<OrdersProcess> m_process;
    std::unique_ptr<OrdersReport> m_report;
    TOrdersRptForm *m_form = nullptr;
    QString m_file;

    // The three free-text conditions, in the order generatedRoundTrip compares them against what
    // was typed.
    QList<QLineEdit *> textEdits() const { return {m_form->EdtNote, m_form->EdtCodeFrom, m_form->EdtCodeTo}; }

private slots:
    // One process, report and form serve every test function. The conditions file name is taken
    // from the form once, so every test saves to and loads from the same path.
    void initTestCase()
    {
        m_process = std::make_unique<OrdersProcess>();
        m_report = std::make_unique<OrdersReport>(*m_process);
        m_process->seedOrders(3, 2);
        m_form = m_report->openForm();
        QVERIFY(m_form);
        m_form->show();
        m_file = KxnRptConditions::FileName(m_form);
    }
    // The form pointer is dropped before the report is destroyed, and m_report is reset before
    // m_process because it was built on it.
    void cleanupTestCase()
    {
        m_form = nullptr;
        m_report.reset();
        m_process.reset();
    }
    // A max length of 32767, Qt's default, undoes the larger limits the size tests set. Removing
    // the file means each test sees only what it saved itself.
    void init()
    {
        for (QLineEdit *e : textEdits()) {
            e->setMaxLength(32767);
            e->clear();
        }
        QFile::remove(m_file);
    }

    // Each row gives a note and a code value. They cover blanks, unpaired surrogate halves,
    // noncharacters, NUL, line breaks and markup-like text that a file format could alter.
    void values_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain") << "abc" << "O001";
        QTest::newRow("one blank") << " " << " ";
        QTest::newRow("tab") << "\t" << "\t";
        QTest::newRow("ideographic blank") << codeUnits({0x3000}) << codeUnits({0x3000, 0x20});
        QTest::newRow("blanks around") << "  a  " << " b\t";
        QTest::newRow("unpaired high") << codeUnits({u'a', 0xD800, u'b'}) << codeUnits({0xD800});
        QTest::newRow("unpaired low") << codeUnits({u'a', 0xDC00}) << codeUnits({0xDC00, u'z'});
        QTest::newRow("U+FFFF U+FFFE") << codeUnits({u'x', 0xFFFF}) << codeUnits({u'x', 0xFFFE});
        QTest::newRow("5000 characters") << QString(5000, QChar(0x4E2D)) << QString(5000, u' ');
        QTest::newRow("formula after break") << "\n=1+1" << "\r\n@x";
        QTest::newRow("number words") << "-inf" << "nan";
        QTest::newRow("emoji euro hangul") << QString::fromUtf8("😀€한국어") << QString::fromUtf8("€");
        QTest::newRow("NUL") << QString::fromUtf8("5\0abc", 5) << QString::fromUtf8("\0", 1);
        QTest::newRow("markup") << "<a>&amp;\"'</a>]]>" << "\\u0041\\";
        QTest::newRow("control characters") << codeUnits({0x01, 0x1F, 0x7F}) << codeUnits({0x85, 0x2028, 0x2029});
        QTest::newRow("line ends inside") << "a\r\nb\rc\nd" << "\r\n";
    }
    // Comparing right after the paste separates what the edit accepted from what save and load
    // kept. Overwriting both edits with "other" before loading proves the loaded text comes from
    // the file.
    void values()
    {
        QFETCH(QString, note);
        QFETCH(QString, code);
        paste(m_form->EdtNote, note);
        paste(m_form->EdtCodeFrom, code);
        QCOMPARE(m_form->EdtNote->text(), note);
        QCOMPARE(m_form->EdtCodeFrom->text(), code);
        {
            Errors errors;
            m_form->ItemSaveAll->trigger();
            QCOMPARE(errors.texts, QStringList());
        }
        QVERIFY(QFile::exists(m_file));
        m_form->EdtNote->setText(QStringLiteral("other"));
        m_form->EdtCodeFrom->setText(QStringLiteral("other"));
        m_form->ItemLoadConditions->trigger();
        QCOMPARE(m_form->EdtNote->text(), note);
        QCOMPARE(m_form->EdtCodeFrom->text(), code);
    }

    // Conditions whose file would be larger than the reader reads: refused as they are
    // saved, saying so, and the old file stays as it was.
    void beyondReaderSize_data()
    {
        // The length applies to each of the three edits, so the ASCII row saves 3 × 360000
        // characters. Characters stored in more bytes, CJK or escaped, pass the limit with fewer
        // repetitions.
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("length");
        QTest::newRow("ideographic blanks, escaped") << codeUnits({0x3000}) << 60000;
        QTest::newRow("CJK") << codeUnits({0x4E2D}) << 120000;
        QTest::newRow("unpaired halves, escaped") << codeUnits({0xD800}) << 60000;
        QTest::newRow("ASCII") << "a" << 360000;
    }
    // A first save of "kept" creates the old file whose bytes must survive. The max length is
    // raised before setText because a line edit cuts text to its limit.
    void beyondReaderSize()
    {
        QFETCH(QString, character);
        QFETCH(int, length);
        m_form->EdtNote->setText(QStringLiteral("kept"));
        m_form->ItemSaveAll->trigger();
        const QByteArray old = fileBytes(m_file);
        QVERIFY(old.contains("kept"));
        for (QLineEdit *e : textEdits()) {
            e->setMaxLength(length);
            e->setText(character.repeated(length));
        }
        Errors errors;
        m_form->ItemSaveAll->trigger();
        // Exactly one error is expected, naming kMaxFileBytes and saying the original file is
        // unchanged. The first 300 characters of it are printed if the wording differs.
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts.first().contains(QStringLiteral("a conditions file may hold")), qPrintable(errors.texts.first().left(300)));
        QVERIFY(errors.texts.first().contains(QString::number(KxnRptConditions::kMaxFileBytes)));
        QVERIFY(errors.texts.first().contains(QStringLiteral("原档案未变更")));
        // Byte-for-byte equality shows the refused save wrote nothing, not even part of a file.
        QCOMPARE(fileBytes(m_file), old);
        // What is there still loads.
        m_form->ItemLoadConditions->trigger();
        QCOMPARE(m_form->EdtNote->text(), QStringLiteral("kept"));
    }

    // Just within the size the reader reads: saved and read back.
    void withinReaderSize()
    {
        // Three edits of 100000 ASCII characters each must stay under the limit, which the size
        // check after the save confirms.
        for (QLineEdit *e : textEdits()) {
            e->setMaxLength(200000);
            e->setText(QString(100000, u'a'));
        }
        Errors errors;
        m_form->ItemSaveAll->trigger();
        QCOMPARE(errors.texts, QStringList());
        QVERIFY(QFile::exists(m_file));
        QVERIFY(fileBytes(m_file).size() <= KxnRptConditions::kMaxFileBytes);
        for (QLineEdit *e : textEdits())
            e->clear();
        m_form->ItemLoadConditions->trigger();
        for (QLineEdit *e : textEdits())
            QCOMPARE(e->text(), QString(100000, u'a'));
    }

    // A 200 MB file is refused by its size, unread: the conditions stay as they are.
    void hugeFileUnread()
    {
        // The file gets small valid content and is then grown by resize to 200 MB, so only its
        // size can cause a refusal. Had it been read, the note would show "from the file".
        m_form->EdtNote->setText(QStringLiteral("as typed"));
        QFile big(m_file);
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write("<ORDERSRPTFORM>\r\n<EDTNOTE>\r\nfrom the file\r\n</EDTNOTE>\r\n</ORDERSRPTFORM>\r\n");
        QVERIFY(big.resize(200LL * 1024 * 1024));
        big.close();
        // ignoreMessage expects the warning and keeps it out of the log. QtTest fails the test if
        // the message is never emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("query conditions not read:.*more than")));
        m_form->ItemLoadConditions->trigger();
        QCOMPARE(m_form->EdtNote->text(), QStringLiteral("as typed"));
        // Removed here so the 200 MB file does not stay on disk.
        QFile::remove(m_file);
    }

    // Random conditions within the limits: what is saved loads, and loads equal.
    void generatedRoundTrip_data()
    {
        // Fixed seeds make each random row repeatable.
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 7u, 99u, 2024u, 65535u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void generatedRoundTrip()
    {
        QFETCH(quint32, seed);
        // Each of ten rounds fills the edits, saves, changes every value, loads, and then
        // compares, so each loaded value must come from the file.
        QRandomGenerator rng(seed);
        // Nothing of the characters is refused: a NUL and the end of a CDATA section too.
        const QStringList pieces = userTextPieces() + QStringList{codeUnits({0}), u"]]>"_qs};
        for (int round = 0; round < 10; ++round) {
            QStringList typed;
            for (QLineEdit *e : textEdits()) {
                e->setText(randomText(rng, pieces, 16));
                // The text is read back from the edit instead of taken from randomText, so the
                // test compares what the edit actually held when saved.
                typed << e->text();
            }
            // The check box and paper choice are saved and loaded too. Paper is an item index
            // 0..2; for example, 2 becomes (2+1)%3 = 0 before the load.
            const bool detail = rng.bounded(2) == 1;
            const int paper = rng.bounded(3);
            m_form->ChkDetail->setChecked(detail);
            m_form->RadioPaper->setItemIndex(paper);
            {
                Errors errors;
                m_form->ItemSaveAll->trigger();
                QCOMPARE(errors.texts, QStringList());
            }
            for (QLineEdit *e : textEdits())
                e->setText(QStringLiteral("changed"));
            m_form->ChkDetail->setChecked(!detail);
            m_form->RadioPaper->setItemIndex((paper + 1) % 3);
            m_form->ItemLoadConditions->trigger();
            // textEdits() builds a new list on each call, in the same order used when typed was
            // filled.
            for (qsizetype i = 0; i < textEdits().size(); ++i)
                QCOMPARE(textEdits().at(i)->text(), typed.at(i));
            QCOMPARE(m_form->ChkDetail->isChecked(), detail);
            QCOMPARE(m_form->RadioPaper->itemIndex(), paper);
        }
    }
};

// QTEST_MAIN creates the QApplication that the widgets and clipboard need and runs the slots in
// declaration order.
QTEST_MAIN(TestRptConditionsFile)
#include "tst_rptconditionsfile.moc"
