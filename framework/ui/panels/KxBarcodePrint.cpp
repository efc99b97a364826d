/*
 * Reads the barcode settings from the settings store and the local "Barcode.ini", decides whether
 * printing is offered and fully configured, writes the chosen records to a CSV file, then starts
 * the barcode program on that file. Callers use settings() first, check offeredFor and
 * missingSetting, and only then call writeCsv and pass its answer to start. writeCsv writes to a
 * temporary file and renames it over the final file only after every row is written, so a failure
 * never leaves a half-written file in place.
 */
#include "framework/ui/panels/KxBarcodePrint.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/files/KxCSV.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/CarriedText.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/PathPolicy.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <cstdio>
#include <stdexcept>

KxBarcodePrint::Settings KxBarcodePrint::settings()
{
    // The defaults (inactive, no tables, no folder, no program) are what callers get when there is
    // no active profile.
    Settings s;
    KxnProfile *profile = Profile();
    if (!profile || !profile->Active())
        return s;
    // Only the exact value 1 turns printing on; a missing entry reads as 0.
    s.active = profile->GetSysInfoInt(QStringLiteral("BARCODE_ACTIVE"), 0) == 1;
    // Runs of commas, semicolons and whitespace all separate names and empty pieces are dropped,
    // so "ab, cd;;ef" gives AB, CD and EF, upper-cased for offeredFor's comparison.
    for (const QString &t : profile->GetSysInfo(QStringLiteral("BARCODE_SUPPORT_TBLS")).split(
             QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
        s.tables << t.toUpper();
    const QString folder = PathPolicy::fromWindows(profile->GetSysInfo(QStringLiteral("BARCODE_CSV_PATH")).trimmed());
    // A relative or empty folder leaves csvFolder empty, which missingSetting then reports; a
    // usable one is cleaned and ends in "/", so "/data/./lbl" becomes "/data/lbl/".
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder))
        s.csvFolder = QDir::cleanPath(folder) + u'/';
    // Without system info the executable folder is empty, so the program stays empty.
    s.program = localProgram(SysInfo() ? SysInfo()->GetExePath() : QString());
    return s;
}

QString KxBarcodePrint::localProgram(const QString &exeFolder)
{
    if (exeFolder.isEmpty())
        return {};
    const QString file = QDir(exeFolder).filePath(QStringLiteral("Barcode.ini"));
    if (!QFileInfo::exists(file))
        return {};
    IniFile ini(file);
    const QString program = PathPolicy::fromWindows(ini.readString(QStringLiteral("Barcode"), QStringLiteral("MainExe"), {}).trimmed());
    const QFileInfo info(program);
    // The result must be an absolute path to an existing regular file; a relative path or a
    // directory gives an empty program.
    return !program.isEmpty() && info.isAbsolute() && info.isFile() ? info.absoluteFilePath() : QString();
}

bool KxBarcodePrint::offeredFor(const Settings &s, const QString &table)
{
    return s.active && !table.isEmpty() && s.tables.contains(table.toUpper());
}

QString KxBarcodePrint::missingSetting(const Settings &s)
{
    // The program is checked before the folder, so when both are missing only the program is
    // reported.
    if (s.program.isEmpty())
        return QStringLiteral("未设定条码程序（Barcode.ini 的 [Barcode] MainExe），无法打印条码！");
    if (s.csvFolder.isEmpty())
        return QStringLiteral("未设定条码档案目录（系统设定 BARCODE_CSV_PATH），无法打印条码！");
    return {};
}

QString KxBarcodePrint::writeCsv(kx::DataSet *dataSet, const QStringList &fieldNames, const QList<quint64> &bookmarks,
                                 const QString &folder, const QString &table, int copies)
{
    if (!dataSet || !dataSet->active())
        throw std::runtime_error("barcode: no open data set");
    // The table name becomes the file name, so it must be a plain identifier without a dot.
    if (!IsSqlIdentifier(table) || table.contains(u'.'))
        throw std::runtime_error(QStringLiteral("条码档案名称不合法：%1").arg(table).toStdString());
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("无法建立条码档案目录：%1").arg(folder).toStdString());
    const QString fileName = QDir(folder).filePath(table + QStringLiteral(".csv"));
    // Written beside the file and put in its place once whole: a refused or failed write
    // leaves the previous file as it was.
    const QString temp = fileName + QStringLiteral(".part");
    // The guard deletes the temporary file on every way out; it is dismissed only after the rename
    // succeeds. The next line removes anything left over from an earlier run.
    auto dropTemp = qScopeGuard([&temp] { QFile::remove(temp); });
    QFile::remove(temp);
    KxnCSVFile csv;
    csv.SetFileName(temp);
    csv.SetIsQuoted(false);          // the barcode program's format: escapes, no quotes
    csv.SetCodePage936Only(true);    // and its code page: GBK, the euro sign as 0x80
    if (!csv.OpenCreateAlways())
        throw std::runtime_error(QStringLiteral("无法写入条码档案：%1").arg(fileName).toStdString());
    // Columns follow the data set's field order, not the order of fieldNames; a requested name the
    // data set lacks is skipped.
    QList<kx::Field *> fields;
    for (kx::Field *f : dataSet->fields())
        if (fieldNames.contains(f->fieldName(), Qt::CaseInsensitive))
            fields << f;
    for (kx::Field *f : std::as_const(fields))
        csv.AddField(f->fieldName());
    // The copies column comes after the data fields, so its index is fields.size().
    csv.AddField(QStringLiteral("份数"));
    try {
        csv.WriteHeader();
    } catch (const EKxnStreamError &e) {
        throw std::runtime_error(QStringLiteral("条码档案未写入：栏位名称含有条码档案 (GBK) 无法储存的字符 (%1)")
                                     .arg(e.message())
                                     .toStdString());
    }
    const kx::DataSet::Bookmark at = dataSet->bookmark();
    // Controls are disabled while the data set jumps from record to record; the cleanup returns to
    // the saved bookmark, when it is still valid, and re-enables them.
    dataSet->disableControls();
    auto restore = kx::Cleanup("position after printing labels", [dataSet, at] {
        if (at && dataSet->bookmarkValid(at))
            dataSet->gotoBookmark(at);
        dataSet->enableControls();
    });
    int row = 0;
    for (quint64 b : bookmarks) {
        // Stale bookmarks are skipped before row is incremented, so for [b1, gone, b3] the error
        // messages number the rows 1 and 2.
        if (!dataSet->bookmarkValid(b))
            continue;
        ++row;
        dataSet->gotoBookmark(b);
        for (int i = 0; i < fields.size(); ++i)
            csv.Fields(i)->Text = fields.at(i)->asString();
        csv.Fields(fields.size())->Text = QString::number(copies);
        bool written = false;
        try {
            written = csv.WriteRecord();
        } catch (const EKxnStreamError &) {
            // Which value of the row it is, for the user to correct.
            for (int i = 0; i < fields.size(); ++i) {
                const QString text = csv.Fields(i)->Text;
                // After an encoding error, each field is searched for the first character GBK
                // lacks; if no field holds one, the general message with only the row is raised.
                const qsizetype bad = kx::CarriedText::firstNotInEncoding(text, "GBK");
                if (bad >= 0)
                    throw std::runtime_error(QStringLiteral("条码档案未写入：第 %1 笔资料的 %2 含有条码档案 (GBK) 无法储存的字符 %3")
                                                 .arg(row)
                                                 .arg(fields.at(i)->fieldName(), kx::CarriedText::describe(text, bad))
                                                 .toStdString());
            }
            throw std::runtime_error(
                QStringLiteral("条码档案未写入：第 %1 笔资料含有条码档案 (GBK) 无法储存的字符").arg(row).toStdString());
        }
        // A false answer is a plain write failure, which is different from the encoding exception
        // caught above.
        if (!written)
            throw std::runtime_error(QStringLiteral("无法写入条码档案：%1").arg(fileName).toStdString());
    }
    // The file is closed before the rename, so the renamed file holds every row.
    csv.Close();
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(fileName).constData()) != 0)
        throw std::runtime_error(QStringLiteral("无法写入条码档案：%1").arg(fileName).toStdString());
    dropTemp.dismiss();
    return fileName;
}

QStringList KxBarcodePrint::arguments(const QString &csvFile, Command command)
{
    // Print gets "/TOVINING"; Design, and any other value, gets "/TOVIN".
    return {csvFile, command == Print ? QStringLiteral("/TOVINING") : QStringLiteral("/TOVIN")};
}

bool KxBarcodePrint::start(const QString &program, const QString &csvFile, Command command)
{
    // An empty program returns false without trying; the file and switch are passed as separate
    // arguments, with no shell.
    return !program.isEmpty() && QProcess::startDetached(program, arguments(csvFile, command));
}
