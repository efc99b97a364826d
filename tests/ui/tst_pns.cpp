// The process-navigation manager: the catalogue's names, files and captions, what a
// clicked object's target does, and the sidecar texts of a diagram.
#include "tests/ui/support_opener.h"
#include "tests/ui/support_pns.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "framework/ui/diagram/KxPNS.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramLine.h"

#include <QtTest>

class TestPns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Names are matched regardless of case ("#exthome", "Both", "sales"). An entry in the
    // extension catalogue overrides both the file and the caption of the same entry in the main
    // catalogue. The main catalogue's backslashed path comes out as /srv/x/main-both.pnd. A name
    // that is not in any catalogue gets a file under System/Diagrams/STD and its upper-case name
    // as the caption.
    void catalogueResolution_data()
    {
        QTest::addColumn<int>("shareMode");
        QTest::addColumn<bool>("ext");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");   // relative to the home folder, or absolute
        QTest::addColumn<QString>("caption");
        QTest::newRow("home: the shared file when the profile has none")
            << 0 << false << "MAIN" << "System/Diagrams/STD/MAIN.pnd" << "总流程";
        QTest::newRow("#EXTHOME without extension file: the main home") << 0 << false << "#EXTHOME"
                                                                         << "System/Diagrams/STD/MAIN.pnd" << "总流程";
        QTest::newRow("#EXTHOME with extension file: its home")
            << 0 << true << "#exthome" << "System/Diagrams/STD/EXTMAIN.pnd" << "扩充总图";
        QTest::newRow("item in both files: the extension's FI and CP")
            << 0 << true << "both" << "System/Diagrams/STD/BOTH.pnd" << "扩充的";
        QTest::newRow("item of the main file: its FI") << 0 << false << "Both" << "/srv/x/main-both.pnd" << "主档的";
        // The profile's copy is found even though its folder and extension are in other cases, and
        // the path keeps the case it was written with.
        QTest::newRow("the profile's file, in any case") << 0 << false << "sales" << "Profile/diagrams/std/sales.PND"
                                                          << "销售流程";
        QTest::newRow("not in the catalogue: the name is the caption")
            << 1 << false << "Nothing" << "System/Diagrams/STD/NOTHING.pnd" << "NOTHING";
        QTest::newRow("share mode 2: only a trailing Bin goes")
            << 2 << true << "#EXTHOME" << "Binaries/DIAGRAMS/Std/EXTMAIN.pnd" << "扩充总图";
        QTest::newRow("share mode 2: the profile's file first") << 2 << false << "SALES"
                                                                 << "Profile/diagrams/std/sales.PND" << "销售流程";
    }
    // After loading, the home and the current diagram are both the main catalogue's home, MAIN.
    // ExtHomeName is the extension catalogue's home when that file exists, and falls back to MAIN
    // when it does not.
    void catalogueResolution()
    {
        QFETCH(int, shareMode);
        QFETCH(bool, ext);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QString, caption);
        PnsFixture fx(shareMode);
        // Entries take the form NAME=FI|CP. An empty FI leaves the file to be worked out from the
        // folders, as the rows with relative expected files show.
        const QString main = fx.writeCatalogue("pns.xml", "MAIN",
                                               {"MAIN=|总流程", "SALES=|销售流程", "BOTH=\\srv\\x\\main-both.pnd|主档的"});
        fx.write("Profile/diagrams/std/sales.PND", "<KxDiagram version=\"1\"/>");
        // Under share mode 2 the extension catalogue sits under Binaries; in the other modes it
        // sits in the profile folder. Both names are in mixed case to show the lookup ignores
        // case.
        if (ext)
            fx.writeCatalogue(shareMode == 2 ? "Binaries/DIAGRAMS/Std/PnsExt.xml" : "Profile/diagrams/std/pnsext.XML",
                              "EXTMAIN", {"BOTH=|扩充的", "EXTMAIN=|扩充总图"});
        KxnPNS pns;
        pns.SetPnsFileName(main);
        pns.LoadPnsFiles();
        QCOMPARE(pns.HomeName, QStringLiteral("MAIN"));
        QCOMPARE(pns.CurrentName, QStringLiteral("MAIN"));
        QCOMPARE(pns.ExtHomeName, ext ? QStringLiteral("EXTMAIN") : QStringLiteral("MAIN"));
        // Absolute expected files are used as written, and the others are taken relative to the
        // fixture. cleanPath on both sides keeps separators and doubled slashes from mattering.
        const QString expected = file.startsWith('/') ? file : fx.path(file);
        QCOMPARE(QDir::cleanPath(pns.GetPnsDiagramFile(name)), QDir::cleanPath(expected));
        QCOMPARE(pns.GetPnsItemCaption(name), caption);
        pns.SetCurrentDiagram(name);
        // The current name is stored in resolved form, not as it was passed in.
        QCOMPARE(pns.CurrentName, pns.ResolvePnsName(name));
    }

    // The expected list has viewer calls first, then opened URLs, then opener calls, then "box" if
    // a message box was raised, then the current name if one is set. Process and record targets
    // first close the viewer's related form. A vetoed row and an unknown type produce no entries
    // at all.
    void targetDispatch_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("veto");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("process") << "PC" << "ORDERS" << "" << false << QStringList{"viewer:CloseRelForm", "run:ORDERS"};
        QTest::newRow("record by ERI") << "eri" << "02T0000000000001" << "" << false
                                       << QStringList{"viewer:CloseRelForm", "eri:02T0000000000001"};
        // An RC target is TABLE.FIELD=VALUE. Everything after the first = is kept as it was
        // written, including the quote and a second =. A target without a dot or without an = only
        // closes the related form.
        QTest::newRow("record by key, value as written")
            << "RC" << "CUSTOMER.CODE=O'Brien=1" << "ISDEL=0" << false
            << QStringList{"viewer:CloseRelForm", "key:CUSTOMER:CODE:ISDEL=0:O'Brien=1"};
        QTest::newRow("record by key without a dot") << "RC" << "CUSTOMER=C01" << "" << false
                                                     << QStringList{"viewer:CloseRelForm"};
        QTest::newRow("record by key without =") << "RC" << "CUSTOMER.CODE" << "" << false
                                                 << QStringList{"viewer:CloseRelForm"};
        QTest::newRow("diagram") << "DG" << "sales" << "" << false << QStringList{"viewer:CURRENT", "current:SALES"};
        // HTTP and FTP targets get a scheme when they have none. A scheme written in capitals is
        // lowered, and so is the host (Example.com), while the path keeps its case.
        QTest::newRow("web page without a scheme") << "HTTP" << "www.example.com/a b" << "" << false
                                                   << QStringList{"url:http://www.example.com/a b"};
        QTest::newRow("https keeps its scheme") << "HTTP" << "https://secure.example.com/x" << "" << false
                                                << QStringList{"url:https://secure.example.com/x"};
        QTest::newRow("HTTP:// in capitals") << "http" << "HTTP://Example.com/X" << "" << false
                                             << QStringList{"url:http://example.com/X"};
        QTest::newRow("ftp") << "FTP" << "files.example.com/pub" << "" << false
                             << QStringList{"url:ftp://files.example.com/pub"};
        QTest::newRow("mail address") << "MAILTO" << "sales@example.com" << "" << false
                                      << QStringList{"url:mailto:sales@example.com"};
        QTest::newRow("mailto: written") << "MAILTO" << "mailto:a@example.com" << "" << false
                                         << QStringList{"url:mailto:a@example.com"};
        // In a mail target only the subject and body query items are kept, and all other items are
        // dropped. An address holding an encoded ?, two addresses, or a web address raises a box
        // instead. An HTTP target refuses mail, file and other schemes.
        QTest::newRow("mail: only a subject and a body go with it")
            << "MAILTO" << "a@example.com?subject=Hi&attach=/etc/passwd&body=x&cc=z@example.com&Attachment=b" << ""
            << false << QStringList{"url:mailto:a@example.com?subject=Hi&body=x"};
        QTest::newRow("mail: an attachment alone goes") << "MAILTO" << "mailto:a@example.com?attach=%2Fetc%2Fshadow" << ""
                                                        << false << QStringList{"url:mailto:a@example.com"};
        QTest::newRow("mail: an encoded ? in the address is refused")
            << "MAILTO" << "a@example.com%3Fattach=/etc/passwd" << "" << false << QStringList{"box"};
        QTest::newRow("mail: two addresses are refused") << "MAILTO" << "a@example.com,b@example.com?subject=s" << ""
                                                          << false << QStringList{"box"};
        QTest::newRow("mail: a web address is refused") << "MAILTO" << "http://evil.example.com/x" << "" << false
                                                         << QStringList{"box"};
        QTest::newRow("web: a mail address is refused") << "HTTP" << "mailto:a@example.com" << "" << false
                                                         << QStringList{"box"};
        QTest::newRow("another scheme is refused") << "HTTP" << "javascript://alert(1)" << "" << false
                                                   << QStringList{"box"};
        QTest::newRow("a local file through a link is refused") << "HTTP" << "file:///etc/passwd" << "" << false
                                                                << QStringList{"box"};
        // An FI target opens only a file of a known document type, as a file URL. Executables,
        // scripts, Windows programs, zipped Python, Java launch files, unknown extensions and
        // missing files raise a box. A link is judged by the file it points to.
        QTest::newRow("a document") << "FI" << "$DIR/报表.pdf" << "" << false << QStringList{"url:file://$DIR/报表.pdf"};
        QTest::newRow("an executable is refused") << "FI" << "$DIR/tool" << "" << false << QStringList{"box"};
        QTest::newRow("a script is refused") << "FI" << "$DIR/setup.SH" << "" << false << QStringList{"box"};
        QTest::newRow("a Windows program is refused") << "FI" << "$DIR/setup.exe" << "" << false << QStringList{"box"};
        QTest::newRow("a zipped Python program is refused") << "FI" << "$DIR/app.pyz" << "" << false << QStringList{"box"};
        QTest::newRow("a Java launch file is refused") << "FI" << "$DIR/start.JNLP" << "" << false << QStringList{"box"};
        QTest::newRow("a file of no document type is refused") << "FI" << "$DIR/notes.xyz" << "" << false
                                                               << QStringList{"box"};
        QTest::newRow("a link named as a document to a script is refused") << "FI" << "$DIR/link.pdf" << "" << false
                                                                           << QStringList{"box"};
        QTest::newRow("a link to a document opens the document") << "FI" << "$DIR/alias.pdf" << "" << false
                                                                 << QStringList{"url:file://$DIR/报表.pdf"};
        QTest::newRow("a spreadsheet") << "FI" << "$DIR/plan.XLSX" << "" << false << QStringList{"url:file://$DIR/plan.XLSX"};
        QTest::newRow("a missing file") << "FI" << "$DIR/gone.pdf" << "" << false << QStringList{"box"};
        QTest::newRow("unknown type") << "XX" << "ORDERS" << "" << false << QStringList{};
        QTest::newRow("vetoed") << "PC" << "ORDERS" << "" << true << QStringList{};
    }
    // The folder holds one file for each FI row; tool gets an ELF header and the owner's execute
    // bit. The opener and the box recorder are never handed to pns; their records are read after
    // the call.
    void targetDispatch()
    {
        QFETCH(QString, type);
        QFETCH(QString, target);
        QFETCH(QString, option);
        QFETCH(bool, veto);
        QFETCH(QStringList, expected);
        PnsFixture fx;
        const QString dir = fx.path("docs");
        fx.write("docs/报表.pdf", "%PDF-1.4");
        fx.write("docs/setup.SH", "echo hi");
        fx.write("docs/setup.exe", "MZ");
        for (const char *name : {"docs/app.pyz", "docs/start.JNLP", "docs/notes.xyz", "docs/plan.XLSX"})
            fx.write(name, "x");
        QFile::setPermissions(fx.write("docs/tool", "\x7f" "ELF"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFile::link(dir + "/setup.SH", dir + "/link.pdf"));
        QVERIFY(QFile::link(dir + "/报表.pdf", dir + "/alias.pdf"));
        RecordingOpener opener;
        KxMsgBoxRecorder boxes;
        RecordingViewer viewer;
        KxnPNS pns;
        QStringList log;
        // URLs are logged instead of opened, and true reports success.
        pns.UrlOpener = [&log](const QUrl &url) {
            log << "url:" + url.toString();
            return true;
        };
        // On the vetoed row isDoIt comes back false, so ExecutePnsTarget does nothing and the log
        // stays empty.
        pns.OnBeforeExecute = [veto](KxnPNS *, bool &isDoIt) { isDoIt = !veto; };
        pns.SetPnsViewer(&viewer);
        // $DIR is swapped for the real folder in the target here and in the expected entries
        // below, so the rows do not depend on where the fixture lives.
        pns.Target = QString(target).replace("$DIR", dir);
        pns.TargetType = type;
        pns.TargetOption = option;
        pns.ExecutePnsTarget();
        // Prepending one entry at a time puts the viewer's calls before the URLs, in the reverse
        // of their order in viewer.log.
        for (const QString &m : viewer.log)
            log.prepend("viewer:" + m);
        log << opener.calls;
        if (!boxes.requests.isEmpty())
            log << "box";
        // Only a diagram target leaves a current name here, in resolved form: "sales" becomes
        // SALES.
        if (!pns.CurrentName.isEmpty())
            log << "current:" + pns.CurrentName;
        QStringList want;
        for (const QString &e : expected)
            want << QString(e).replace("$DIR", dir);
        QCOMPARE(log, want);
    }

    // The sidecar is the XML beside the diagram with the same base name in any case (SALES.pnd
    // beside sales.XML). Its element names match object names regardless of case (START for
    // "Start", L1 for "l1"). &#13; becomes a carriage return, and an element with no matching
    // object is ignored.
    void sidecarTextsByNameInAnyCase()
    {
        PnsFixture fx;
        const QString file = fx.write("Profile/Diagrams/STD/SALES.pnd", "");
        fx.write("Profile/Diagrams/STD/sales.XML",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Texts><START>接单&#13;确认</START><nobody>x</nobody>"
                 "<L1>是</L1></Texts>");
        Diagram d;
        auto *b = new KxnDgmProcessBlock;
        b->setName("Start");
        b->setStrings("old");
        // The block's old strings must be replaced, not appended to.
        d.add(b);
        auto *l = new DiagramLine;
        l->setName("l1");
        d.add(l);
        KxnPNS::ApplyPnsSidecar(d, file);
        QCOMPARE(b->strings(), QStringLiteral("接单\r确认"));
        QCOMPARE(l->strings(), QStringLiteral("是"));
        // No sidecar: nothing changes.
        KxnPNS::ApplyPnsSidecar(d, fx.path("Profile/Diagrams/STD/OTHER.pnd"));
        QCOMPARE(l->strings(), QStringLiteral("是"));
    }
};

QTEST_MAIN(TestPns)
#include "tst_pns.moc"
