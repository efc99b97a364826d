/*
 * Tests KxnPathWatch, which hands out one shared watch per absolute path and a serial number that
 * moves on whenever something could change what the path names. A caller reads serial() and may
 * reuse what it learned about the path for as long as the serial stays the same. After a change,
 * rearm() sets the watch on whatever the path names now and moves the serial again. forPath
 * returns null for paths it cannot speak for, and callers must look those up in full. The helpers
 * write files and rename entries directly, so each scenario touches the path in a known way.
 */
#include "framework/core/files/KxPathWatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

class TestKxPathWatch : public QObject
{
    Q_OBJECT

    static void writeAll(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Uses the C rename because QFile::rename does not replace an existing target, and the replace
    // case needs one rename over the watched file.
    static bool move(const QString &from, const QString &to)
    {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }

private Q_SLOTS:
    // What happens near the path, and whether the watch must tell of it. Changes that do
    // not touch what the path names leave the serial as it was; every change that can
    // moves it on.
    void tellsWhatMayChangeThePath_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "none" << false;
        // Writing in place keeps the same directory entry, so a content change alone leaves the
        // serial where it was.
        QTest::newRow("the file written") << "write" << false;
        QTest::newRow("another file made beside it") << "sibling" << false;
        QTest::newRow("another entry of a parent changed") << "uncle" << false;
        QTest::newRow("the file removed") << "remove" << true;
        QTest::newRow("the file renamed") << "rename" << true;
        QTest::newRow("another file renamed over it") << "replace" << true;
        QTest::newRow("removed and made again") << "recreate" << true;
        QTest::newRow("its directory renamed") << "movedir" << true;
        QTest::newRow("a directory above renamed") << "moveupper" << true;
        // Changing the mode bits counts as a change even though the name still leads to the same
        // file.
        QTest::newRow("its attributes changed") << "chmod" << true;
    }
    void tellsWhatMayChangeThePath()
    {
        QFETCH(QString, action);
        QFETCH(bool, changed);
        QTemporaryDir tmp;
        // The canonical root has no symlinked component; forPath refuses paths that go through
        // links, as pathsWithoutAWatch shows.
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        QVERIFY(QDir().mkpath(root + "/a/b"));
        const QString file = root + "/a/b/TOVIN.seq";
        writeAll(file, "1       ");
        const auto watch = KxnPathWatch::forPath(QFile::encodeName(file));
        QVERIFY(watch);
        const quint64 before = watch->serial();
        // A live watch never reports serial 0.
        QVERIFY(before != 0);
        if (action == "write")
            writeAll(file, "2       ");
        else if (action == "sibling")
            writeAll(root + "/a/b/other.seq", "x");
        else if (action == "uncle") {
            QVERIFY(QDir().mkpath(root + "/a/c"));
            // Makes and renames a directory beside b, changing the entries of a without touching
            // a/b.
            QVERIFY(move(root + "/a/c", root + "/a/d"));
        } else if (action == "remove")
            QVERIFY(QFile::remove(file));
        else if (action == "rename")
            QVERIFY(move(file, root + "/a/b/old.seq"));
        else if (action == "replace") {
            writeAll(root + "/a/b/new.seq", "9       ");
            QVERIFY(move(root + "/a/b/new.seq", file));
        } else if (action == "recreate") {
            QVERIFY(QFile::remove(file));
            writeAll(file, "1       ");
        } else if (action == "movedir") {
            // The same path is built again with a new directory and file, yet the serial must
            // still have moved.
            QVERIFY(move(root + "/a/b", root + "/a/b2"));
            QVERIFY(QDir().mkpath(root + "/a/b"));
            writeAll(file, "1       ");
        } else if (action == "moveupper")
            QVERIFY(move(root + "/a", root + "/a2"));
        else if (action == "chmod")
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
        // Each row's action must move the serial exactly when that row's changed flag says so.
        QCOMPARE(watch->serial() != before, changed);
    }

    // After a change the watch is set again on what the path names then, and goes on
    // telling of changes; one watch serves every holder of the same path.
    void rearmedAfterAChange()
    {
        QTemporaryDir tmp;
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        const QString file = root + "/TOVIN.seq";
        writeAll(file, "1       ");
        const auto watch = KxnPathWatch::forPath(QFile::encodeName(file));
        QVERIFY(watch);
        // A second forPath call for the same path returns the same watch object.
        QCOMPARE(KxnPathWatch::forPath(QFile::encodeName(file)), watch);
        writeAll(root + "/new.seq", "2       ");
        QVERIFY(move(root + "/new.seq", file));
        const quint64 seen = watch->serial();
        // The file was just replaced by a rename, so rearm sets the watch on the replacement.
        watch->rearm();
        const quint64 armed = watch->serial();
        QVERIFY(armed != seen);   // set again: whoever read before looks the path up in full
        // With nothing changed a second read returns the same serial, so readers can rely on an
        // unchanged value.
        QCOMPARE(watch->serial(), armed);
        QVERIFY(QFile::remove(file));
        // Removing the replacement moves the serial, which shows the watch now follows the new
        // file.
        QVERIFY(watch->serial() != armed);
    }

    // Paths the watch cannot speak for get none: the caller looks them up in full.
    void pathsWithoutAWatch()
    {
        QTemporaryDir tmp;
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        QVERIFY(QDir().mkpath(root + "/real"));
        writeAll(root + "/real/TOVIN.seq", "1       ");
        QVERIFY(QFile::link(root + "/real", root + "/link"));
        // The file reached through the symlink exists, but a path through a link still gets no
        // watch.
        QVERIFY(!KxnPathWatch::forPath(QFile::encodeName(root + "/link/TOVIN.seq")));
        // forPath does not normalise paths: ".." components and doubled slashes are refused
        // instead of resolved.
        QVERIFY(!KxnPathWatch::forPath(QFile::encodeName(root + "/real/../real/TOVIN.seq")));
        QVERIFY(!KxnPathWatch::forPath(QFile::encodeName(root + "//real/TOVIN.seq")));
        QVERIFY(!KxnPathWatch::forPath("real/TOVIN.seq"));
        // A missing file gets no watch; only the plain canonical path of an existing file does.
        QVERIFY(!KxnPathWatch::forPath(QFile::encodeName(root + "/real/missing.seq")));
        QVERIFY(KxnPathWatch::forPath(QFile::encodeName(root + "/real/TOVIN.seq")));
    }
};

QTEST_GUILESS_MAIN(TestKxPathWatch)
#include "tst_kxpathwatch.moc"
