/*
 * Builds and runs the report settings dialog. The constructor lays out the fields and points the
 * folder edit's button at a folder chooser. InitDialog must run first: it reads the user's
 * settings row, picks the folder and calls FillTemplateList. FillTemplateList lists the folder's
 * matching templates into the list and into m_files in the same order, so one index names both.
 * Folder changes from the button or Enter go through useFolder, which refills the list, or
 * restores the edit and warns when the folder cannot be listed.
 */
#include "framework/report/form/fmRptDlgInfo.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/report/form/KxOkCancelBar.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/report/design/KxRptClientPaths.h"
#include "framework/report/form/KxRptSettings.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXSpinEdt.h"
#include "framework/ui/edits/KxImgEdt.h"
#include "platform/win/PathPolicy.h"

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

KxnLabel *dlgInfoLabel(QWidget *parent, const char *name, const QString &caption)
{
    auto *l = new KxnLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setText(caption);
    return l;
}

QString dlgInfoLoginUser()
{
    return KxEnv::current().loginUserId;
}

// The template file's base name: everything up to its extension ("SALES.v2").
QString dlgTemplateBaseName(const QString &fileName)
{
    return QFileInfo(PathPolicy::fromWindows(fileName)).completeBaseName();
}

} // namespace

TKxnRptDlgInfo::TKxnRptDlgInfo(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KxnRptDlgInfo"));
    setWindowTitle(QStringLiteral("报表设定"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    KxnLabel1 = dlgInfoLabel(this, "KxnLabel1", QStringLiteral("表尾条文代码"));
    KxnBtnEditBtnArt = new KxnBtnEdit(this);
    KxnBtnEditBtnArt->setObjectName(QStringLiteral("KxnBtnEditBtnArt"));
    KxnLabel2 = dlgInfoLabel(this, "KxnLabel2", QStringLiteral("表尾条文行数"));
    KxnSpinEditBtnLineCount = new KxnSpinEdit(this);
    KxnSpinEditBtnLineCount->setObjectName(QStringLiteral("KxnSpinEditBtnLineCount"));
    // The footer line count is limited to 0..99.
    KxnSpinEditBtnLineCount->setRange(0, 99);
    KxnLabel3 = dlgInfoLabel(this, "KxnLabel3", QStringLiteral("报表格式选择"));
    KxnImgEditRptList = new KxnImgEdit(this);
    KxnImgEditRptList->setObjectName(QStringLiteral("KxnImgEditRptList"));
    KxnLabel4 = dlgInfoLabel(this, "KxnLabel4", QStringLiteral("路径设定"));
    KxnBtnEditDir = new KxnBtnEdit(this);
    KxnBtnEditDir->setObjectName(QStringLiteral("KxnBtnEditDir"));
    KxnBtnEditDir->setMinimumWidth(420);
    // The edit's own button chooses the folder instead of a lookup.
    QAction *browse = KxnBtnEditDir->actions().value(0);
    if (browse) {
        // Drops every connection from the button's triggered signal to the edit itself, so
        // pressing it no longer runs the edit's own handler; the connection made after the toolbar
        // sends it to the folder chooser instead.
        disconnect(browse, &QAction::triggered, KxnBtnEditDir, nullptr);
        browse->setToolTip(QStringLiteral("选择路径"));
    }
    KxnChkboxHyperForeigner = new KxnChkbox(this);
    KxnChkboxHyperForeigner->setObjectName(QStringLiteral("KxnChkboxHyperForeigner"));
    KxnChkboxHyperForeigner->setText(QStringLiteral("标示外键查询栏位"));
    grid->addWidget(KxnLabel1, 0, 0);
    grid->addWidget(KxnBtnEditBtnArt, 0, 1);
    grid->addWidget(KxnLabel2, 1, 0);
    grid->addWidget(KxnSpinEditBtnLineCount, 1, 1);
    // The folder row (row 2) sits above the template list it fills (row 3), even though their
    // labels are numbered the other way round.
    grid->addWidget(KxnLabel4, 2, 0);
    grid->addWidget(KxnBtnEditDir, 2, 1);
    grid->addWidget(KxnLabel3, 3, 0);
    grid->addWidget(KxnImgEditRptList, 3, 1);
    grid->addWidget(KxnChkboxHyperForeigner, 4, 1);
    layout->addLayout(grid);

    KxnNavigator1 = KxAddOkCancelBar(this, layout);

    connect(KxnNavigator1, &KxnNavigator::OnBtnClick, this, &TKxnRptDlgInfo::KxnNavigator1BtnClick);
    if (browse)
        connect(browse, &QAction::triggered, this, &TKxnRptDlgInfo::KxnBtnEditDirButtonClick);
    connect(KxnBtnEditDir, &QLineEdit::returnPressed, this, &TKxnRptDlgInfo::KxnBtnEditDirReturn);
}

QString TKxnRptDlgInfo::Folder() const
{
    return m_folder;
}

QString TKxnRptDlgInfo::SelectedTemplate() const
{
    // The index is -1 after FillTemplateList until a template is selected, and that gives an empty
    // name.
    return KxnImgEditRptList->currentIndex() >= 0 ? KxnImgEditRptList->currentText() : QString();
}

QString TKxnRptDlgInfo::SelectedTemplateFile() const
{
    // QStringList::value gives an empty string for index -1, and m_files is in list order, so the
    // list's index names the file directly.
    return m_files.value(KxnImgEditRptList->currentIndex());
}

bool TKxnRptDlgInfo::ArticleCodeChanged() const
{
    // Compared with the snapshot InitDialog took after loading the settings row, so a code retyped
    // to the same text counts as unchanged.
    return KxnBtnEditBtnArt->text() != m_shownArtCode;
}

bool TKxnRptDlgInfo::LineCountChanged() const
{
    return KxnSpinEditBtnLineCount->value() != m_shownLineCount;
}

void TKxnRptDlgInfo::InitDialog(int prcNr, const QString &prcName, bool useArticle, const QString &folder,
                                const QString &fileName)
{
    m_useArticle = useArticle;
    m_prcNr = prcNr;
    m_prcName = prcName;
    // The settings row for this process and the logged-in user; its article code, line count and
    // stored template feed the fields below.
    const KxnRptSettings::ReportRow row = KxnRptSettings::FindReportRow(prcNr, dlgInfoLoginUser());
    if (useArticle) {
        KxnBtnEditBtnArt->setText(row.ArtCode);
        // The line count is read only with a non-blank code; otherwise the spin edit keeps its
        // value. A non-numeric ArtMode reads as 0.
        if (!row.ArtCode.trimmed().isEmpty())
            KxnSpinEditBtnLineCount->setValue(row.ArtMode.trimmed().toInt());
    }
    for (QWidget *w : {static_cast<QWidget *>(KxnLabel1), static_cast<QWidget *>(KxnBtnEditBtnArt),
                       static_cast<QWidget *>(KxnLabel2), static_cast<QWidget *>(KxnSpinEditBtnLineCount)})
        w->setVisible(useArticle);
    QString dir = folder;
    // With no folder given, the folder of the stored template file is tried.
    if (dir.isEmpty() && !row.TempFile.isEmpty()) {
        const QString stored = PathPolicy::fromWindows(row.TempFile);
        // Only a path with a '/' after its first character has a folder part; a bare name such as
        // "SALES.frf" leaves dir empty, so the system's report folder is used below.
        if (stored.indexOf(QLatin1Char('/'), 1) > 0)
            dir = QFileInfo(stored).path();
    }
    if (!dir.isEmpty()) {
        dir = PathPolicy::folder(PathPolicy::fromWindows(dir));
    } else {
        KxnSystemInfo *info = SysInfo();
        // Without system info, the folder falls back to "Reports/" under the environment's system
        // path.
        dir = info ? info->GetReportsPath() : PathPolicy::join(KxEnv::current().systemPath, QStringLiteral("Reports/"));
    }
    // Snapshot of what the article fields show after the settings row was applied, for
    // ArticleCodeChanged and LineCountChanged.
    m_shownArtCode = KxnBtnEditBtnArt->text();
    m_shownLineCount = KxnSpinEditBtnLineCount->value();
    m_folder = dir;
    KxnBtnEditDir->setText(dir);
    // A missing folder makes FillTemplateList throw, and InitDialog lets that error pass to its
    // caller.
    FillTemplateList(fileName);
}

void TKxnRptDlgInfo::FillTemplateList(const QString &fileName)
{
    QString folder = PathPolicy::folder(PathPolicy::fromWindows(KxnBtnEditDir->text()));
    KxnSystemInfo *info = SysInfo();
    if (info && info->ShareMode == 2) {
        // A folder of the system folder is read from this client's own copy.
        folder = PathPolicy::folder(
            KxnRptClientPaths::localFilePath(folder, info->GetSystemPath(), info->GetExePath()));
        // The edit shows the mapped folder, so later reads of the edit use the same folder.
        KxnBtnEditDir->setText(folder);
    }
    // This check runs before anything is cleared, so on a missing folder the list, m_files and
    // m_folder keep their previous contents.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw KxnRuntimeError(MissingFolderText());
    KxnImgEditRptList->SetItems({});
    m_files.clear();
    m_folder = folder;
    QDir dir(folder);
    // Matches every .frf file whose name contains the process name: with prcName "SALES", both
    // "SALES02.frf" and "XSALES.frf" match; an empty prcName lists every .frf file.
    dir.setNameFilters({QStringLiteral("*") + m_prcName + QStringLiteral("*.frf")});
    // Without QDir::CaseSensitive the filter takes ".FRF" as well.
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    QStringList files = dir.entryList();
    QCollator byName;
    byName.setNumericMode(true);
    byName.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric, case-insensitive order: "SALES2" sorts before "SALES10", and "sales3" falls between
    // them.
    std::sort(files.begin(), files.end(), byName);
    QList<KxnSelectValue> items;
    QStringList descriptions;
    for (int i = 0; i < files.size(); ++i) {
        descriptions << dlgTemplateBaseName(files[i]);
        // Each item's value is its index as text, the same position the file has in m_files.
        items.append({QString::number(i), 0, descriptions.last()});
    }
    m_files = files;
    KxnImgEditRptList->SetItems(items);
    // Nothing is chosen until select finds a name.
    KxnImgEditRptList->setCurrentIndex(-1);
    // Takes the last description equal to name, ignoring case. When none matches and
    // firstWhenMissing is set, the first template is chosen instead.
    auto select = [&](const QString &name, bool firstWhenMissing) {
        int at = -1;
        for (int i = 0; i < descriptions.size(); ++i)
            if (descriptions[i].compare(name, Qt::CaseInsensitive) == 0)
                at = i;
        if (at < 0 && firstWhenMissing && !descriptions.isEmpty())
            at = 0;
        if (at >= 0)
            KxnImgEditRptList->setCurrentIndex(at);
    };
    const KxnRptSettings::ReportRow row = KxnRptSettings::FindReportRow(m_prcNr, dlgInfoLoginUser());
    // With a settings row, a given fileName wins over the stored template, and a name missing from
    // the folder falls back to the first template. Without a row, only a given fileName is
    // selected, and nothing is chosen when it is absent.
    if (row.found) {
        const QString name = fileName.isEmpty() ? dlgTemplateBaseName(row.TempFile) : dlgTemplateBaseName(fileName);
        if (!name.isEmpty())
            select(name, true);
    } else if (!fileName.isEmpty()) {
        select(dlgTemplateBaseName(fileName), false);
    }
}

bool TKxnRptDlgInfo::useFolder(const QString &folder)
{
    const QString shown = KxnBtnEditDir->text();
    // FillTemplateList reads the folder from the edit, so the new folder is put there first.
    KxnBtnEditDir->setText(folder);
    try {
        // With no file name, the settings row's stored template, if any, is selected again in the
        // new folder.
        FillTemplateList(QString());
        return true;
    } catch (const KxnRuntimeError &e) {
        // The window stays as it was: the folder it had and its list.
        KxnBtnEditDir->setText(shown.isEmpty() ? m_folder : shown);
        ShowKxnWarning(QStringLiteral("~~") + e.text());
        return false;
    }
}

void TKxnRptDlgInfo::KxnNavigator1BtnClick(QObject *, const QString &name)
{
    // Case-insensitive: "OK" or "ok" accepts; every other button name rejects.
    if (name.toUpper() == QLatin1String("OK"))
        accept();
    else
        reject();
}

void TKxnRptDlgInfo::KxnBtnEditDirButtonClick()
{
    const QString chosen = OnBrowseFolder ? OnBrowseFolder(m_folder)
                                          : QFileDialog::getExistingDirectory(this, QStringLiteral("路径设定"), m_folder);
    // An empty result, such as a cancelled chooser, changes nothing.
    if (!chosen.isEmpty())
        useFolder(PathPolicy::folder(chosen));
}

void TKxnRptDlgInfo::KxnBtnEditDirReturn()
{
    const QString typed = PathPolicy::folder(PathPolicy::fromWindows(KxnBtnEditDir->text().trimmed()));
    // Checked here so a bad typed folder is reverted without touching the list; useFolder checks
    // again after any mapping FillTemplateList applies.
    if (typed.isEmpty() || !QFileInfo(typed).isDir()) {
        KxnBtnEditDir->setText(m_folder);
        ShowKxnWarning(MissingFolderText());
        return;
    }
    useFolder(typed);
}
