/*
 * Ties the report settings window to a report form. Prepare adds the settings button to the form's
 * toolbar and hooks ApplyChoices to the form's settings-loaded callback. A click on the button
 * reaches ShowSettings through HandleBtnClick; ShowSettings fills and runs the window, and
 * TakeChoices keeps what the user confirmed in the member strings. The chosen template, article
 * code and line count live only in this object and are pushed into the form's settings on every
 * later load. Each hook (OnCreateForm, OnExecWindow, OnInitRptInfo) replaces its step when set.
 */
#include "framework/report/form/KXRptDlgInfo.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/report/form/fmKxRptForm.h"
#include "framework/report/form/fmRptDlgInfo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXSpinEdt.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "platform/win/PathPolicy.h"

#include <QFileInfo>

namespace {

// The name of a toolbar line "NAME=Caption".
QString toolbarLineName(const QString &line)
{
    // Text before the first '=', trimmed; a line without '=' is taken whole, so "CLOSE" and "
    // CLOSE = Close" both give "CLOSE".
    return line.section(QLatin1Char('='), 0, 0).trimmed();
}

} // namespace

KxnRptDialogInfo::KxnRptDialogInfo(QObject *owner)
    : QObject(owner)
    , m_form(qobject_cast<TKxnRptForm *>(owner))
{
}

KxnRptDialogInfo::~KxnRptDialogInfo() = default;

void KxnRptDialogInfo::Register()
{
    KxClassRegistry::RegisterClass(QStringLiteral("KxnRptDialogInfo"),
                                   [](QObject *owner) { return new KxnRptDialogInfo(owner); });
}

void KxnRptDialogInfo::Prepare()
{
    auto *toolbar = qobject_cast<KxnNavigator *>(m_navigator.data());
    if (!toolbar)
        return;
    QStringList lines = toolbar->useButtons();
    // Without a CLOSE line, the new buttons go at the end of the list.
    int close = int(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        if (toolbarLineName(lines[i]).compare(QLatin1String("CLOSE"), Qt::CaseInsensitive) == 0) {
            close = i;
            break;
        }
    QStringList added{QStringLiteral("SETTING=设定")};
    if (CreateSeparate)
        added << QStringLiteral("SEPARATER=-");
    // Inserting at close + i keeps the added lines in order ahead of CLOSE, e.g. {PRINT, CLOSE}
    // becomes {PRINT, SETTING, SEPARATER, CLOSE}.
    for (int i = 0; i < added.size(); ++i)
        lines.insert(close + i, added[i]);
    toolbar->setUseButtons(lines);
    if (m_form) {
        m_form->OnRptSettingsLoaded = [this](TKxnRptForm *form) { ApplyChoices(form); };
        // Widens the form by one default button width plus 30 to make room for the added button.
        m_form->resize(m_form->width() + toolbar->defaultBtnWidth() + 30, m_form->height());
    }
}

void KxnRptDialogInfo::HandleBtnClick(QObject *, const QString &btnName)
{
    if (btnName.toUpper() == QLatin1String("SETTING"))
        ShowSettings();
}

void KxnRptDialogInfo::ShowSettings()
{
    if (OnCreateForm) {
        OnCreateForm(this);
        return;
    }
    int prcNr = 0;
    QString prcName;
    if (m_form) {
        m_artCode = m_form->Settings.Value(QStringLiteral("ARTCODE"));
        m_lineCount = m_form->Settings.Value(QStringLiteral("ARTMODE"));
        // A template chosen earlier wins over the one in the settings.
        if (m_template.isEmpty())
            m_template = m_form->Settings.Value(QStringLiteral("TEMPFILE"));
        if (KxnProcess *process = m_form->Process()) {
            prcNr = process->Nr();
            prcName = process->Name();
        }
    }
    const QString chosen = PathPolicy::fromWindows(m_template);
    // A folder only when the name holds one after its first character.
    const QString folder = chosen.indexOf(QLatin1Char('/'), 1) > 0 ? QFileInfo(chosen).path() : QString();
    TKxnRptDlgInfo window(m_form);
    try {
        window.InitDialog(prcNr, prcName, isUseRptArticle, folder, QFileInfo(chosen).fileName());
    } catch (const KxnRuntimeError &e) {
        // The folder of an earlier choice is gone: the window opens on the report folder.
        ShowKxnWarning(QStringLiteral("~~") + e.text());
        // The second attempt has no folder or file; an error thrown here is not caught.
        window.InitDialog(prcNr, prcName, isUseRptArticle, QString(), QString());
    }
    window.KxnChkboxHyperForeigner->setChecked(isHyperForeigner);
    int result = QDialog::Rejected;
    {
        // The nested-loop guard lives only while the window runs.
        KxnNestedLoop nested;
        result = OnExecWindow ? OnExecWindow(window) : window.exec();
    }
    if (result == QDialog::Accepted)
        TakeChoices(window);
}

void KxnRptDialogInfo::TakeChoices(const TKxnRptDlgInfo &window)
{
    const QString selected = window.SelectedTemplateFile();
    if (!selected.isEmpty()) {
        const QString folder = PathPolicy::folder(window.Folder());
        m_template = folder + selected; // the file's own name, its extension as it is
        if (m_form)
            m_form->ChosenTemplateFolder = folder;
    }
    // Only what the user changed is a choice: an article code or line count left as
    // shown keeps the value the report has (an untouched or hidden line count is no 0).
    if (window.ArticleCodeChanged())
        m_artCode = window.KxnBtnEditBtnArt->text();
    if (window.LineCountChanged())
        m_lineCount = QString::number(window.KxnSpinEditBtnLineCount->value());
    // The drill-down box is always taken, whether or not it was changed.
    isHyperForeigner = window.KxnChkboxHyperForeigner->isChecked();
}

void KxnRptDialogInfo::ApplyChoices(TKxnRptForm *form)
{
    if (!form)
        return;
    if (OnInitRptInfo) {
        OnInitRptInfo(form);
        return;
    }
    // Empty values are skipped, so the form keeps its own setting for anything not chosen.
    if (!m_artCode.isEmpty())
        form->Settings.Set(QStringLiteral("ARTCODE"), m_artCode);
    if (!m_lineCount.isEmpty())
        form->Settings.Set(QStringLiteral("ARTMODE"), m_lineCount);
    if (!m_template.isEmpty())
        form->Settings.Set(QStringLiteral("TEMPFILE"), m_template);
}
