// The window layout of a form per user: the file in the user's profile folder, what a
// layout file may change, and user ids that cannot name a folder.

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxUserFiles.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/forms/KxFormLayout.h"
#include "platform/vcl/IniFile.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Registers the list type so that the screens column in clampToScreens_data can hold a list of
// screen rectangles.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// A form with two named controls placed by hand.
struct LayoutForm
{
    TKxnForm form;
    QWidget *panel;
    QLineEdit *edit;
    // The form, a named panel with a named edit inside it, and an unnamed edit. The geometries set
    // here are what the round trip must get back, and the form's height of 300 is what
    // aWindowSavedOffTheScreenComesBack expects to survive.
    LayoutForm()
    {
        form.setObjectName("LayoutForm");
        panel = new QWidget(&form);
        panel->setObjectName("PanelA");
        edit = new QLineEdit(panel);
        edit->setObjectName("EditB");
        new QLineEdit(panel);   // unnamed: not in the file
        form.setGeometry(40, 50, 420, 300);
        panel->setGeometry(5, 6, 300, 200);
        edit->setGeometry(10, 20, 150, 24);
    }
};

// Walks the folder recursively and returns every file path, so a test can prove that exactly one
// file, or none, was written anywhere in the temporary tree.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

// Each test runs in a fresh temporary tree with a Bin folder and a Profile folder; init installs a
// system-info object whose profile path points there, with the user logged in as "tom".
class TestKxFormLayout : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owned here but made global through SetSysInfo, so cleanup must unregister it before
    // destroying it.
    std::unique_ptr<KxnSystemInfo> m_sys;

    QString profile() const { return m_dir.filePath("Profile"); }

private Q_SLOTS:
    void init()
    {
        // Wiping the temporary folder first keeps files from an earlier test out of what
        // filesBelow reports.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.filePath("Bin"));
        QDir().mkpath(profile());
        KxnSystemInfoOptions options;
        options.exePath = m_dir.filePath("Bin");
        options.runAsDaemon = true;
        options.runUpdater = false;
        m_sys = std::make_unique<KxnSystemInfo>(options);
        SetSysInfo(m_sys.get());
        m_sys->SetProfilePath(profile());
        m_sys->LoginUserId = "tom";
    }
    void cleanup()
    {
        // Clears the global pointer before the reset, so nothing can reach the destroyed object.
        SetSysInfo(nullptr);
        m_sys.reset();
    }

    void roundTripRestoresTheFourKeysOnly()
    {
        LayoutForm f;
        // The user's folder does not exist yet, so SaveLayout itself must create it.
        QVERIFY(!QDir(profile() + "/tom").exists());
        f.form.SaveLayout();
        const QString file = profile() + "/tom/LayoutForm.ini";
        QCOMPARE(f.form.LayoutFileName(), file);
        QVERIFY(QFile::exists(file));   // the user's folder was made
        IniFile ini(file);
        // The unnamed edit has no section, and each named widget's section holds only the four
        // geometry keys.
        QCOMPARE(ini.readSections(), (QStringList{"LayoutForm", "PanelA", "EditB"}));
        QCOMPARE(ini.readSection("EditB"), (QStringList{"Left", "Top", "Width", "Height"}));

        // Keys added by hand, and a component that is gone.
        ini.writeString("EditB", "Enabled", "0");
        ini.writeString("EditB", "Visible", "0");
        ini.writeString("EditB", "ReadOnly", "1");
        // A section for a component the form lacks must load without error.
        ini.writeString("Gone", "Left", "3");
        // Keeps the saved geometries, then moves everything so that LoadLayout has to restore
        // them.
        const QRect form = f.form.geometry(), panel = f.panel->geometry(), edit = f.edit->geometry();
        f.form.setGeometry(10, 10, 200, 150);
        f.panel->setGeometry(0, 0, 10, 10);
        f.edit->setGeometry(1, 1, 20, 20);

        f.form.LoadLayout();
        QCOMPARE(f.form.geometry(), form);
        QCOMPARE(f.panel->geometry(), panel);
        QCOMPARE(f.edit->geometry(), edit);
        QVERIFY(f.edit->isEnabled());
        QVERIFY(!f.edit->isHidden());
        // The hand-written Enabled, Visible and ReadOnly keys must be ignored.
        QVERIFY(!f.edit->isReadOnly());
    }

    void aWindowSavedOffTheScreenComesBack()
    {
        LayoutForm f;
        f.form.SaveLayout();
        IniFile ini(f.form.LayoutFileName());
        // Puts the form far off any screen and makes it wider than any screen; Height is left
        // alone.
        ini.writeInteger("LayoutForm", "Left", 5000);
        ini.writeInteger("LayoutForm", "Top", -4000);
        ini.writeInteger("LayoutForm", "Width", 9000);
        f.form.LoadLayout();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The failure message prints the geometry the form actually got.
        QVERIFY2(screen.contains(f.form.geometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                  .arg(f.form.x())
                                                                  .arg(f.form.y())
                                                                  .arg(f.form.width())
                                                                  .arg(f.form.height())));
        QCOMPARE(f.form.height(), 300);
    }

    // ClampToScreens cases. Past the right edge: 900 + 400 = 1300 is beyond 1024, so left becomes
    // 1024 - 400 = 624. A frame larger than the screen shrinks to the screen. In "mostly on the
    // second" the frame covers 124 pixels of the first screen and 276 of the second, so it moves
    // onto the second at 1024. With no screens the frame stays unchanged.
    void clampToScreens_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QList<QRect> one{QRect(0, 0, 1024, 768)};
        const QList<QRect> two{QRect(0, 0, 1024, 768), QRect(1024, 0, 1280, 1024)};
        QTest::newRow("inside stays") << QRect(100, 100, 400, 300) << one << QRect(100, 100, 400, 300);
        QTest::newRow("past the right edge") << QRect(900, 100, 400, 300) << one << QRect(624, 100, 400, 300);
        QTest::newRow("above the top") << QRect(100, -50, 400, 300) << one << QRect(100, 0, 400, 300);
        QTest::newRow("larger than the screen") << QRect(-10, -10, 2000, 900) << one << QRect(0, 0, 1024, 768);
        QTest::newRow("on the second screen") << QRect(1500, 200, 400, 300) << two << QRect(1500, 200, 400, 300);
        QTest::newRow("second screen gone") << QRect(1500, 200, 400, 300) << one << QRect(624, 200, 400, 300);
        QTest::newRow("mostly on the second") << QRect(900, 100, 400, 300) << two << QRect(1024, 100, 400, 300);
        QTest::newRow("no screens") << QRect(5000, 0, 10, 10) << QList<QRect>() << QRect(5000, 0, 10, 10);
    }
    void clampToScreens()
    {
        QFETCH(QRect, frame);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // Called as a static function on rectangles alone, with no form or real screen involved.
        QCOMPARE(KxnFormLayout::ClampToScreens(frame, screens), expected);
    }

    // User ids that must be refused as the name of a single folder: parent references, separators,
    // drive letters, wildcards, control characters, trailing dots or blanks, and empty ids.
    // Non-Latin letters and an inner dot are allowed.
    void userIdMustNameOneFolder_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "tom" << true;
        QTest::newRow("Chinese") << "王小明" << true;
        QTest::newRow("with a dot") << "t.wang" << true;
        QTest::newRow("parent folder") << ".." << false;
        QTest::newRow("climbing") << "../../etc" << false;
        QTest::newRow("dots inside") << "a..b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("drive") << "c:" << false;
        QTest::newRow("wildcard") << "a*" << false;
        QTest::newRow("control character") << "a\tb" << false;
        QTest::newRow("trailing dot") << "tom." << false;
        QTest::newRow("trailing blank") << "tom " << false;
        QTest::newRow("empty") << "" << false;
    }
    void userIdMustNameOneFolder()
    {
        QFETCH(QString, user);
        QFETCH(bool, accepted);
        m_sys->LoginUserId = user;
        // With daemon mode off, a refused save is expected to raise exactly one message box
        // request, which the recorder captures.
        m_sys->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        LayoutForm f;
        bool refused = false;
        try {
            // For a refused id, LayoutFileName throws KxnRuntimeError instead of returning a path.
            QCOMPARE(f.form.LayoutFileName(), profile() + "/" + user + "/LayoutForm.ini");
        } catch (const KxnRuntimeError &e) {
            refused = true;
            QVERIFY(e.text().contains("不能作为资料夹名称"));
        }
        QCOMPARE(refused, !accepted);
        // Saving must not throw even for a refused id; any refusal shows up only as a recorded
        // box, and no file is written.
        f.form.SaveLayout();
        if (accepted) {
            QVERIFY(boxes.requests.isEmpty());
            QCOMPARE(filesBelow(m_dir.path()), QStringList{profile() + "/" + user + "/LayoutForm.ini"});
        } else {
            QCOMPARE(boxes.requests.size(), 1);
            QCOMPARE(boxes.requests.first().kind, 2);
            QVERIFY(filesBelow(m_dir.path()).isEmpty());
            f.form.LoadLayout();   // nothing to read, nothing raised
        }
    }

    void theCaptionButtonMenuSavesTheLayout()
    {
        LayoutForm f;
        // The navigator is parented to the form, so the form owns and deletes it; Loaded is called
        // before the caption button's menu is read.
        auto *bar = new KxnNavigator(&f.form);
        f.form.Loaded();
        QMenu *menu = bar->captionButton()->processMenu();
        QAction *item = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == "储存视窗位置")
                item = a;
        QVERIFY(item);
        // The item is found by its caption text, and its data value must be 21.
        QCOMPARE(item->data().toInt(), 21);
        item->trigger();
        QVERIFY(QFile::exists(profile() + "/tom/LayoutForm.ini"));
    }

    void aShownFormTakesItsLayoutWhenAsked()
    {
        {
            // Saves a layout with a changed edit; the form is destroyed at the end of the block,
            // so only the file remains.
            LayoutForm saved;
            saved.edit->setGeometry(30, 40, 222, 24);
            saved.form.SaveLayout();
        }
        LayoutForm plain;
        plain.form.show();
        QCOMPARE(plain.edit->width(), 150);   // restoring layouts is off by default
        // Turning restore on before the next form is shown makes that form take the saved
        // geometry.
        m_sys->IsRestoreFormLayout = true;
        LayoutForm restored;
        restored.form.show();
        QCOMPARE(restored.edit->geometry(), QRect(30, 40, 222, 24));
    }
};

// Generates main, which creates the application object that the widgets and primaryScreen need.
QTEST_MAIN(TestKxFormLayout)
#include "tst_kxformlayout.moc"
