// The picture object of report templates: where a picture lies in its object, its
// stored form in the template, pictures from fields and files, metafiles, the
// decoder's limit, the designer's pop-up items and the editor.
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/report/component/FR_G2Edit.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/component/frAdvPicture.h"
#include "framework/report/form/TLSImg.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PageRenderer.h"
#include "platform/vcl/Query.h"
#include "tests/support/TempCatalogue.h"
#include "tests/support/process/report/RptTemplateBuilder.h"

#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

QByteArray imageBytes(const QSize &size, const char *format, const QColor &color = Qt::red)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

// A placeable metafile header and a few records: enough to be known as a WMF.
QByteArray wmfBytes()
{
    QByteArray b = QByteArray::fromHex("d7cdc69a0000000000006400640060000000000000000000");
    b += QByteArray::fromHex("010009000003220000000000");
    b += QByteArray(40, '\0');
    return b;
}

} // namespace

class TestAdvPicture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TfrAdvPictureObject::Register(); }

    void newObject()
    {
        TfrAdvPictureView v;
        QCOMPARE(v.kind(), QStringLiteral("AdvPicture"));
        QVERIFY(v.Stretched());
        QVERIFY(v.KeepAspect());
        QVERIFY(!v.Center());
        QVERIFY(v.IsEmpty());
        v.setProp(QStringLiteral("CENTER"), true);
        v.setProp(QStringLiteral("keepaspect"), false);
        QCOMPARE(v.Flags, TfrAdvPictureView::flStretched | TfrAdvPictureView::flCenter);
        QCOMPARE(v.prop(QStringLiteral("Center")), QVariant(true));
    }

    // Where a picture is drawn: a 200 x 100 object with a square picture.
    void geometry_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("target");
        const int st = TfrAdvPictureView::flStretched, ce = TfrAdvPictureView::flCenter,
                  ka = TfrAdvPictureView::flKeepAspect;
        const QSize square(50, 50);
        QTest::newRow("stretched") << st << square << QRect(10, 20, 200, 100);
        QTest::newRow("stretched, keep aspect") << (st | ka) << square << QRect(10, 20, 100, 100);
        QTest::newRow("stretched, keep aspect, centred") << (st | ka | ce) << square << QRect(60, 20, 100, 100);
        QTest::newRow("keep aspect, a wide picture") << (st | ka) << QSize(400, 100) << QRect(10, 20, 200, 50);
        QTest::newRow("keep aspect, wide, centred") << (st | ka | ce) << QSize(400, 100) << QRect(10, 45, 200, 50);
        QTest::newRow("own size") << 0 << square << QRect(10, 20, 50, 50);
        QTest::newRow("own size, centred") << ce << square << QRect(85, 45, 50, 50);
        QTest::newRow("keep aspect alone is own size") << ka << square << QRect(10, 20, 50, 50);
    }
    void geometry()
    {
        QFETCH(int, flags);
        QFETCH(QSize, picture);
        QTEST(TfrAdvPictureView::TargetRect(QRect(10, 20, 200, 100), picture, flags), "target");
    }

    void scaledOwnSize()
    {
        QCOMPARE(TfrAdvPictureView::TargetRect(QRect(0, 0, 200, 100), QSize(50, 40), 0, 1.5, 2.0), QRect(0, 0, 75, 80));
    }

    // An empty picture stores the flag byte 0 and the end right after the header; a
    // picture stores its format, length and bytes, and comes back as it was.
    void storedForm()
    {
        TfrAdvPictureView empty;
        const QByteArray e = empty.StoredForm();
        QCOMPARE(e.size(), 5);
        QCOMPARE(int(e.at(0)), 0);
        QCOMPARE(qFromLittleEndian<quint32>(e.constData() + 1), 5u);

        const QByteArray jpeg = imageBytes(QSize(30, 20), "JPEG");
        TfrAdvPictureView v;
        QVERIFY(v.SetPictureData(jpeg));
        QCOMPARE(v.FormatTag(), QByteArray("JPEG"));
        const QByteArray stored = v.StoredForm();
        QCOMPARE(int(stored.at(0)), 1);
        QCOMPARE(qFromLittleEndian<quint32>(stored.constData() + 1), quint32(stored.size()));
        TfrAdvPictureView back;
        back.SetStoredForm(stored);
        QCOMPARE(TfrAdvPictureView::StreamBytes(back.PictureStream()), jpeg);
        QCOMPARE(back.Image().size(), QSize(30, 20));
        back.SetStoredForm(e);
        QVERIFY(back.IsEmpty());
    }

    void brokenStoredForm_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("cut short") << QByteArray::fromHex("0105");
        QTest::newRow("end beyond the data") << QByteArray::fromHex("01ff000000");
        QTest::newRow("stream without length") << QByteArray::fromHex("010a00000050") + QByteArray("NG  ");
    }
    void brokenStoredForm()
    {
        QFETCH(QByteArray, stored);
        TfrAdvPictureView v;
        v.setName(QStringLiteral("Pic1"));
        QVERIFY_THROWS_EXCEPTION(kx::ReportError, v.SetStoredForm(stored));
    }

    // A template keeps its picture and flags through a save and a load.
    void templateRoundTrip()
    {
        KxnReport report;
        RptTemplateBuilder t(report);
        auto *v = new TfrAdvPictureView(t.page());
        v->setName(QStringLiteral("Logo"));
        v->setGeometry(0, 0, 100, 50);
        v->SetCenter(true);
        v->SetStretched(false);
        v->DataField = QStringLiteral("QryMain.\"PIC\"");
        QVERIFY(v->SetPictureData(imageBytes(QSize(10, 10), "BMP")));
        const QByteArray xml = report.toXml();
        KxnReport again;
        again.loadFromXml(xml);
        auto *back = qobject_cast<TfrAdvPictureView *>(again.findObject(QStringLiteral("Logo")));
        QVERIFY(back);
        QCOMPARE(back->Flags, TfrAdvPictureView::flCenter | TfrAdvPictureView::flKeepAspect);
        QCOMPARE(back->DataField, v->DataField);
        QCOMPARE(back->PictureStream(), v->PictureStream());
        QCOMPARE(again.toXml(), xml);
    }

    // Every format Qt reads is taken; bytes that are no picture are not.
    void formats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("tag");
        QTest::newRow("bmp") << imageBytes(QSize(4, 4), "BMP") << QByteArray("BMP ");
        QTest::newRow("jpeg") << imageBytes(QSize(4, 4), "JPEG") << QByteArray("JPEG");
        QTest::newRow("png") << imageBytes(QSize(4, 4), "PNG") << QByteArray("PNG ");
        QTest::newRow("ico") << imageBytes(QSize(16, 16), "ICO") << QByteArray("ICO ");
        QTest::newRow("wmf") << wmfBytes() << QByteArray("WMF ");
        QTest::newRow("text") << QByteArray("just text, no picture") << QByteArray();
    }
    void formats()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, tag);
        TfrAdvPictureView v;
        QCOMPARE(v.SetPictureData(bytes), !tag.isEmpty());
        QCOMPARE(v.FormatTag(), tag);
    }

    // A picture whose header claims more pixels than the decoder may allocate is not
    // decoded.
    void allocationLimit()
    {
        QByteArray bmp = imageBytes(QSize(4, 4), "BMP");
        qToLittleEndian<qint32>(40000, bmp.data() + 18);  // width
        qToLittleEndian<qint32>(40000, bmp.data() + 22);  // height
        QVERIFY(TfrAdvPictureView::Decode(bmp).isNull());
        QVERIFY(!TfrAdvPictureView::Decode(imageBytes(QSize(4, 4), "BMP")).isNull());
    }

    // Filled from a blob field, a picture shows the field's picture; a null field
    // shows none. A metafile prints a marked placeholder, not a wrong picture.
    void fromFieldAndDrawn()
    {
        TempCatalogue cat;
        QSqlDatabase db = cat.open(QStringLiteral("PIC"), QStringLiteral("pic"));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE P (ID INTEGER, PIC BLOB)")));
        q.prepare(QStringLiteral("INSERT INTO P VALUES (?, ?)"));
        q.addBindValue(1);
        q.addBindValue(imageBytes(QSize(20, 20), "PNG", Qt::green));
        QVERIFY(q.exec());
        q.addBindValue(2);
        q.addBindValue(QVariant(QMetaType::fromType<QByteArray>()));
        QVERIFY(q.exec());
        q.addBindValue(3);
        q.addBindValue(wmfBytes());
        QVERIFY(q.exec());
        QObject form;
        auto *pics = new kx::Query(&form);
        pics->setObjectName(QStringLiteral("QryPics"));
        pics->setDatabaseName(QStringLiteral("pic"));
        pics->setSql({QStringLiteral("SELECT ID, PIC FROM P ORDER BY ID")});
        KxnReport report(&form);
        RptTemplateBuilder t(report, 0, 0);
        t.band(kx::BandType::MasterData, 0, 40, QStringLiteral("Rows"), QStringLiteral("QryPics"));
        auto *v = new TfrAdvPictureView(t.page());
        v->setName(QStringLiteral("Pic"));
        v->setGeometry(0, 0, 40, 40);
        v->DataField = QStringLiteral("QryPics.\"PIC\"");
        const kx::PreparedReport &r = report.PrepareReport();
        QList<const kx::PreparedObject *> objects;
        for (const kx::PreparedObject &o : r.pages[0].objects)
            if (o.name == QLatin1String("Pic"))
                objects << &o;
        QCOMPARE(objects.size(), 3);
        QCOMPARE(TfrAdvPictureView::Decode(objects[0]->picture).size(), QSize(20, 20));
        QVERIFY(objects[1]->picture.isEmpty());
        QCOMPARE(objects[2]->data.value(QStringLiteral("Format")).toString(), QStringLiteral("WMF"));

        // Drawn: the green picture stretched over its object with keep aspect.
        QImage page(200, 200, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter p(&page);
            kx::PageRenderer::drawObject(p, *objects[0]);
            kx::PageRenderer::drawObject(p, *objects[2]);
        }
        const int top0 = objects[0]->top;
        QCOMPARE(page.pixelColor(20, top0 + 20), QColor(Qt::green));
        QCOMPARE(page.pixelColor(45, top0 + 20), QColor(Qt::white));
        bool marked = false;
        for (int x = 0; x < 40 && !marked; ++x)
            marked = page.pixelColor(x, objects[2]->top) != QColor(Qt::white);
        QVERIFY(marked);
    }

    // In a designer an empty picture shows its mark and "[图片]".
    void emptyInDesign()
    {
        QImage img(120, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            TfrAdvPictureObject::DrawEmptyInDesign(p, QRect(0, 0, 120, 40));
        }
        auto inked = [&img](const QRect &r) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (img.pixelColor(x, y) != QColor(Qt::white))
                        return true;
            return false;
        };
        QVERIFY(inked(QRect(1, 2, 16, 14)));     // the mark
        QVERIFY(inked(QRect(20, 3, 60, 14)));    // the text
        QVERIFY(!inked(QRect(0, 25, 120, 15)));  // nothing below
    }

    // The designer's pop-up: keep aspect only for a stretched picture; each choice
    // changes every selected picture between the designer's notifications.
    void popupItems()
    {
        TfrAdvPictureView a, b;
        b.SetCenter(true);
        QStringList notes;
        QMenu menu;
        TfrAdvPictureView::AddPopupItems(menu, {&a, &b}, [&] { notes << "before"; }, [&] { notes << "after"; });
        const QList<QAction *> items = menu.actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->text(), QStringLiteral("图片中心化"));
        QCOMPARE(items[1]->text(), QStringLiteral("保持纵横比"));
        QCOMPARE(items[2]->text(), QStringLiteral("清除(&C)"));
        QVERIFY(!items[0]->isChecked());
        QVERIFY(items[1]->isEnabled());
        items[0]->trigger();
        QVERIFY(a.Center());
        QVERIFY(b.Center());
        QCOMPARE(notes, (QStringList{"before", "after"}));

        a.SetStretched(false);
        QMenu second;
        TfrAdvPictureView::AddPopupItems(second, {&a}, {}, {});
        QVERIFY(!second.actions()[1]->isEnabled());
    }

    // The editor hands its picture to the object only on "确认".
    void editor()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.gif"));
        QImage img(12, 6, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(dir.filePath(QStringLiteral("p.png"))));
        QFile::rename(dir.filePath(QStringLiteral("p.png")), file); // a PNG with another extension is read as what it is
        TfrAdvPictureView view;
        KxMsgBoxRecorder boxes;
        {
            TfrAdvPictureEditorForm editor(&view);
            QCOMPARE(editor.windowTitle(), QStringLiteral("图片"));
            QCOMPARE(editor.Button3->text(), QStringLiteral("装入(&L)..."));
            QVERIFY(editor.LoadFile(file));
            QVERIFY(!editor.LoadFile(dir.filePath(QStringLiteral("missing.png"))));
            editor.Button2->click();
            QVERIFY(view.IsEmpty());
        }
        int notified = 0;
        {
            TfrAdvPictureEditorForm editor(&view);
            editor.BeforeChange = [&] { ++notified; };
            editor.LoadFile(file);
            editor.Button1->click();
        }
        QCOMPARE(notified, 1);
        QCOMPARE(view.Image().size(), QSize(12, 6));
        {
            TfrAdvPictureEditorForm editor(&view);
            QVERIFY(!editor.EditedPicture().isEmpty());
            editor.Button4->click();
            editor.Button1->click();
        }
        QVERIFY(view.IsEmpty());
        QVERIFY(TfrAdvPictureEditorForm::FileFilter().startsWith(QStringLiteral("图片文件 (*.bmp *.jpg *.gif *.ico *.wmf *.emf)")));
    }

    // A file the editor cannot load is said, with its name and why; the picture the
    // editor holds stays.
    void badPictureFilesAreSaid_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-": no file
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << QByteArray("-") << "档案不存在";
        QTest::newRow("text") << QByteArray("just some words") << "不是图片档";
        QTest::newRow("empty") << QByteArray() << "不是图片档";
    }
    void badPictureFilesAreSaid()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.png"));
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(good));
        const QString bad = dir.filePath(QStringLiteral("bad.jpg"));
        if (content != "-") {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        TfrAdvPictureView view;
        KxMsgBoxRecorder boxes;
        TfrAdvPictureEditorForm editor(&view);
        QVERIFY(editor.LoadFile(good));
        const QByteArray held = editor.EditedPicture();
        QVERIFY(boxes.requests.isEmpty());
        QVERIFY(!editor.LoadFile(bad));
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY2(boxes.requests[0].text.contains(bad) && boxes.requests[0].text.contains(why),
                 qPrintable(boxes.requests[0].text));
        QCOMPARE(editor.EditedPicture(), held);
    }

    // The company logo blob: a kind byte, four bytes, then the picture; the kind must
    // say what the picture is.
    void logoBlob_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("picture");
        auto blob = [](char kind, const QByteArray &bytes) { return QByteArray(1, kind) + QByteArray(4, 'x') + bytes; };
        QTest::newRow("bitmap") << blob(0, imageBytes(QSize(4, 4), "BMP")) << 0 << true;
        QTest::newRow("jpeg") << blob(1, imageBytes(QSize(4, 4), "JPEG")) << 1 << true;
        QTest::newRow("icon") << blob(2, imageBytes(QSize(16, 16), "ICO")) << 2 << true;
        QTest::newRow("metafile") << blob(3, wmfBytes()) << 3 << true;
        QTest::newRow("kind 9") << blob(9, imageBytes(QSize(4, 4), "BMP")) << 9 << false;
        QTest::newRow("kind says bitmap, bytes are jpeg") << blob(0, imageBytes(QSize(4, 4), "JPEG")) << 0 << false;
        QTest::newRow("too short") << QByteArray("\0\0", 2) << -1 << false;
    }
    void logoBlob()
    {
        QFETCH(QByteArray, blob);
        TLSImg img;
        QTEST(img.Load(blob), "kind");
        QTEST(!img.IsEmpty(), "picture");
    }
};

QTEST_MAIN(TestAdvPicture)
#include "tst_advpicture.moc"
