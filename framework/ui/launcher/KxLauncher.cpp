#include "framework/ui/launcher/KxLauncher.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KXVerInfo.h"
#include "framework/core/env/KXWinUtil.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/core/runtime/KXPackage.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxPD.h"
#include "framework/data/repository/KxXMLPcSchema.h"
#include "framework/data/rights/KxActLog.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/rights/KxRowRestriction.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/ui/launcher/KxRedrawGuard.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/sql/SqlError.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/ScopeCleanup.h"
#include "platform/win/PathPolicy.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace {

QPointer<KxnLauncher> g_launcher;
// The host window whose close the launcher hears first (KxnLauncher::CloseQuery).
QPointer<QWidget> g_watchedHost;

// The host: the program's main form, else the window holding the MDI area.
QWidget *hostWindow(const QMdiArea *area)
{
    QWidget *host = MainForm();
    if (!host && area)
        host = area->window();
    return host;
}

// The host's close (by the user, by CloseMainForm) comes to the launcher first: the forms
// are asked before the host goes. Only the host's own events are watched.
void watchHost(QObject *launcher, const QMdiArea *area)
{
    QWidget *host = hostWindow(area);
    if (!host || host == g_watchedHost)
        return;
    if (g_watchedHost)
        g_watchedHost->removeEventFilter(launcher);
    g_watchedHost = host;
    host->installEventFilter(launcher);
}

QString fieldText(kx::Query *q, const char *name)
{
    kx::Field *f = q ? q->findField(QLatin1String(name)) : nullptr;
    return f ? f->asString().trimmed() : QString();
}

QString attr(const QDomElement &node, const char *name)
{
    return node.attribute(QLatin1String(name)).trimmed();
}

// A plain identifier (table or field name of the dictionary).
bool plainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

std::atomic<int> g_dataModuleCounter{0};

} // namespace

struct KxnLauncher::BusyFlag
{
    explicit BusyFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }
    bool &m_flag;
};

KxnLauncher *Launcher()
{
    return g_launcher;
}

namespace {
// The rights hook a launcher starts with: the rights object, by the process's number.
bool defaultPrcPermitted(const QString &, int prcNr, const QString &action)
{
    return ::IsPrcNrPermitted(prcNr, action);
}
} // namespace

KxnLauncher::KxnLauncher(QObject *owner)
    : QObject(owner)
{
    g_launcher = this;
    KxSetTransferHost(this);
    // The framework's own objects answer until a host puts something else in.
    Services.GetPrcNode = [](const QString &prcName) -> QDomElement {
        if (!Repository() || prcName.isEmpty())
            return {};
        try {
            return GetKxnXMLPcSchemas()->GetPrcNode(prcName);
        } catch (const std::exception &e) {
            qWarning().noquote() << "KxnLauncher: process schema not read:" << KxnExceptionText(e);
        }
        return {};
    };
    Services.IsPrcPermitted = &defaultPrcPermitted;
    Services.OpenLog = [](int prcNr) { return ActLog() ? ActLog()->OpenLog(prcNr) : QString(); };
    Services.CloseLog = [](const QString &logERI) {
        if (ActLog())
            ActLog()->CloseLog(logERI);
    };
    Services.LogAction = [](const QString &logERI, const QString &action, const QString &content) {
        if (ActLog())
            ActLog()->LogAction(logERI, action, content);
    };
    if (KxnSystemInfo *info = SysInfo())
        info->RegisterSingleton(QLatin1String(KxReg::KXNLAUNCHER), this);
    // Every door of a process it runs asks what the process's record navigator asks.
    SetPrcRightsSource([this](const QString &prcName, const QString &letter) -> std::optional<bool> {
        // Without a hook of the host's own, the rights object answers by the number the
        // process registry gives, as before.
        using Hook = bool (*)(const QString &, int, const QString &);
        if (!Services.IsPrcPermitted
            || (Services.IsPrcPermitted.target<Hook>() && *Services.IsPrcPermitted.target<Hook>() == &defaultPrcPermitted))
            return std::nullopt;
        KxnProcess *process = FindProcess(prcName);
        if (!process || process->Launcher() != this)
            return std::nullopt;
        return process->IsPermitted(letter);
    });
}

KxnLauncher::~KxnLauncher()
{
    if (g_watchedHost)
        g_watchedHost->removeEventFilter(this);
    g_watchedHost = nullptr;
    if (KxTransferHost() == this)
        KxSetTransferHost(nullptr);
    if (g_launcher == this)
        SetPrcRightsSource({});
    // The processes go first (their log entries close), then the packages.
    const QList<QPointer<KxnProcess>> processes = m_processes;
    m_processes.clear();
    for (const QPointer<KxnProcess> &p : processes)
        delete p.data();
    for (auto it = m_packages.crbegin(); it != m_packages.crend(); ++it)
        delete it->data();
    if (KxnSystemInfo *info = SysInfo())
        info->UnregisterSingleton(QLatin1String(KxReg::KXNLAUNCHER), this);
}

QMdiArea *KxnLauncher::MdiArea() const
{
    return m_mdiArea;
}

void KxnLauncher::SetMdiArea(QMdiArea *area)
{
    if (m_mdiArea)
        disconnect(m_mdiArea, nullptr, this, nullptr);
    m_mdiArea = area;
    if (area)
        connect(area, &QMdiArea::subWindowActivated, this, &KxnLauncher::onSubWindowActivated);
    watchHost(this, area);
}

qint64 KxnLauncher::ElapsedSinceLastRequest() const
{
    return m_started.isValid() ? m_started.elapsed() : -1;
}

QList<KxnProcess *> KxnLauncher::Processes() const
{
    QList<KxnProcess *> list;
    for (const QPointer<KxnProcess> &p : m_processes)
        if (p)
            list.append(p);
    return list;
}

int KxnLauncher::ProcessCount() const
{
    return int(Processes().size());
}

KxnProcess *KxnLauncher::CurrentProcess() const
{
    return m_current;
}

QList<KxnPackage *> KxnLauncher::Packages() const
{
    QList<KxnPackage *> list;
    for (const QPointer<KxnPackage> &p : m_packages)
        if (p)
            list.append(p);
    return list;
}

void KxnLauncher::error(const QString &text) const
{
    if (m_silent) {
        qWarning().noquote() << "KxnLauncher:" << text;
        return;
    }
    ShowKxnError(text, QString(), 0, 10000);
}

QString KxnLauncher::prcERIByName(const QString &name) const
{
    if (KxnPDInfo *pd = PDInfo()) {
        const QString eri = pd->GetPrcERIByName(name.trimmed()).toString();
        if (!eri.isEmpty())
            return eri;
    }
    KxnRepository *rps = Repository();
    if (!rps || name.trimmed().isEmpty())
        return {};
    return rps->GetSQLValue(QStringLiteral("SELECT ERI FROM P_PRC WHERE UPPER(NAME)=:NAME"), {name.trimmed().toUpper()})
        .trimmed();
}

QString KxnLauncher::prcNameByERI(const QString &eri) const
{
    if (KxnPDInfo *pd = PDInfo()) {
        const QString name = pd->GetPrcNameByERI(eri);
        if (!name.isEmpty())
            return name;
    }
    KxnRepository *rps = Repository();
    if (!rps)
        return {};
    return rps->GetSQLValue(QStringLiteral("SELECT NAME FROM P_PRC WHERE ERI=:ERI"), {eri}).trimmed();
}

bool KxnLauncher::IsPrcActionPermitted(const QString &prcERI, const QString &action)
{
    const QString eri = prcERI.trimmed();
    if (eri.isEmpty())
        return false;
    const QString name = prcNameByERI(eri);
    const QDomElement node = Services.GetPrcNode ? Services.GetPrcNode(name) : QDomElement();
    int nr = 0;
    if (!node.isNull()) {
        nr = attr(node, "NR").toInt();
    } else {
        std::unique_ptr<kx::Query> row = Repository()
            ? Repository()->OpenSQL(QStringLiteral("SELECT WEIGHT FROM P_PRC WHERE ERI=:ERI"), {eri})
            : nullptr;
        if (!row || row->eof())
            return false;
        nr = fieldText(row.get(), "WEIGHT").toInt();
    }
    return !Services.IsPrcPermitted || Services.IsPrcPermitted(name, nr, action);
}

KxnPackage *KxnLauncher::FindPackage(const QString &fileName) const
{
    for (const QPointer<KxnPackage> &p : m_packages)
        if (p && p->FileName() == fileName)
            return p;
    return nullptr;
}

KxnProcess *KxnLauncher::FindProcess(const QString &name) const
{
    for (const QPointer<KxnProcess> &p : m_processes)
        if (p && p->Name() == name)
            return p;
    return nullptr;
}

KxnProcess *KxnLauncher::RunProcess(const QString &name, bool transporting, bool modal)
{
    if (!Repository()) {
        error(QStringLiteral("找不到系统定义."));
        return nullptr;
    }
    try {
        return ExecProcess(prcERIByName(name), transporting, modal);
    } catch (const std::exception &e) {
        error(QStringLiteral("%1 无法执行.&(%2)").arg(name, KxnExceptionText(e)));
    }
    return nullptr;
}

KxnProcess *KxnLauncher::ExecProcess(const QString &prcERI, bool transporting, bool modal)
{
    m_started.start();
    if (m_busy || prcERI.trimmed().isEmpty())
        return nullptr;
    const QString eri = prcERI.trimmed();
    QString name = prcNameByERI(eri);
    const QDomElement node = Services.GetPrcNode ? Services.GetPrcNode(name) : QDomElement();

    bool isModal = modal;
    if (!isModal) {
        if (!node.isNull())
            isModal = attr(node, "AT").contains(QLatin1Char('M'));
        else if (Services.IsPrcModal)
            isModal = Services.IsPrcModal(eri);
    }
    if (m_current && m_current->Modal() && !isModal)
        return nullptr;

    BusyFlag busy(m_busy);
    KxnProcess::Definition def;
    def.ERI = eri;
    QString className, package;
    if (!node.isNull()) {
        def.Nr = attr(node, "NR").toInt();
        def.Caption = attr(node, "CP");
        className = attr(node, "CL");
        package = attr(node, "PK");
        def.PM = attr(node, "PM");
        def.Name = name;
    } else {
        std::unique_ptr<kx::Query> row = Repository()
            ? Repository()->OpenSQL(QStringLiteral("SELECT * FROM P_PRC WHERE ERI=:ERI"), {eri})
            : nullptr;
        if (!row || row->eof())
            throw KxnRuntimeError(QStringLiteral("无此作业资讯 [") + eri + QStringLiteral("]."));
        def.Nr = fieldText(row.get(), "WEIGHT").toInt();
        def.Name = name = fieldText(row.get(), "NAME");
        def.Caption = fieldText(row.get(), "CAPTION");
        className = fieldText(row.get(), "CLASSNAME");
        package = fieldText(row.get(), "MAPPKG");
    }
    m_lastERI = eri;
    m_lastNr = def.Nr;
    m_lastName = name;

    if (Services.IsPrcPermitted && !Services.IsPrcPermitted(name, def.Nr, QStringLiteral("X"))) {
        if (m_silent)
            qWarning().noquote() << "KxnLauncher: run of" << name << "refused";
        else
            ShowKxnError(QStringLiteral("您无执行此作业的权限，请洽系统管理者！"), QStringLiteral("权限控管"), 0, 0);
        return nullptr;
    }

    if (KxnProcess *open = FindProcess(name)) {
        if (open->Modal()) {
            error(QStringLiteral("需先关闭上层视窗才能回到 [%1] !").arg(def.Caption));
            return nullptr;
        }
        ActivateProcess(open, isModal);
        return open;
    }

    if (OnBeforeRun)
        OnBeforeRun(this, eri, name);

    if (className.isEmpty()) {
        error(def.Caption + QStringLiteral("&[") + name + QStringLiteral("]&&作业资讯不全(ClassName), 无法执行."));
        return nullptr;
    }
    if (package.contains(QLatin1String(".EXE"), Qt::CaseInsensitive)) {
        RunExternal(package, isModal);
        return nullptr;
    }
    if (!KxClassRegistry::HasClass(className) && !package.isEmpty() && SysInfo() && SysInfo()->AutoLoadPackages
        && !FindPackage(KxnPackage::BaseName(package) + QStringLiteral(".BPL"))) {
        LoadPackages(package, def.Caption);
    }
    if (!KxClassRegistry::HasClass(className)) {
        error(def.Caption + QStringLiteral("&(") + name + QStringLiteral(" : ") + className
              + QStringLiteral(")&&此作业未注册, 无法执行."));
        return nullptr;
    }

    QString cause;
    QObject *form = createForm(className, name, def.Caption, cause);
    if (!form) {
        QString text = def.Caption + QStringLiteral("&(") + name + QStringLiteral(")&&无法开启.");
        if (!cause.isEmpty())
            text += QStringLiteral("&") + cause;
        error(text);
        return nullptr;
    }

    auto *process = new KxnProcess(this, def, form);
    m_processes.append(process);
    trackForm(process, form);
    QPointer<KxnProcess> guard(process);
    process->AttachForm();
    if (!guard)
        return nullptr;
    process->SetTransporting(transporting);
    if (OnProcessCreated)
        OnProcessCreated(this, process);
    if (!guard)
        return nullptr;
    SetCurrentProcess(process);
    ActivateProcess(process, isModal);
    return guard.data();
}

QObject *KxnLauncher::createForm(const QString &className, const QString &prcName, const QString &caption,
                                 QString &cause)
{
    KxRedrawGuard redraw(m_mdiArea);
    QObject *form = nullptr;
    try {
        form = KxClassRegistry::CreateObject(className, nullptr);
        if (form) {
            // The base form publishes its process name; any other form gets it as a plain property.
            if (!SetStrPropValue(form, QStringLiteral("PrcName"), prcName))
                form->setProperty("PrcName", prcName);
            if (auto *w = qobject_cast<QWidget *>(form)) {
                if (w->windowTitle().isEmpty())
                    w->setWindowTitle(caption);
                if (m_mdiArea) {
                    QMdiSubWindow *sub = m_mdiArea->addSubWindow(w);
                    sub->setAttribute(Qt::WA_DeleteOnClose);
                } else {
                    w->setAttribute(Qt::WA_DeleteOnClose);
                }
            }
        }
    } catch (const SqlConnectionError &e) {
        // The database is gone: the error keeps its type (whoever decides ends the
        // program), with the framework's text and the driver's failure as its cause.
        delete form;
        std::throw_with_nested(SqlConnectionError(QStringLiteral("数据库连接失败，请重新登陆系统。"), e.statement(),
                                                  e.nativeCode()));
    } catch (const std::exception &e) {
        delete form;
        form = nullptr;
        cause = KxnExceptionText(e);
    }
    return form;
}

void KxnLauncher::trackForm(KxnProcess *process, QObject *form)
{
    // The process closes with its form.
    QPointer<KxnProcess> p(process);
    // Runs while the form is destroyed: a failure of the close is logged, never let out.
    connect(form, &QObject::destroyed, process, [p] {
        if (p)
            kx::RunCleanupQuietly("closing a process with its form", [&p] { p->DoClose(); });
    });
}

void KxnLauncher::onSubWindowActivated(QMdiSubWindow *window)
{
    if (!window)
        return;
    for (const QPointer<KxnProcess> &p : m_processes)
        if (p && p->Form() && p->Form() == window->widget()) {
            p->DoActivate();
            return;
        }
}

QObject *KxnLauncher::CreateDataModule(const QString &prcName)
{
    const QDomElement node = Services.GetPrcNode ? Services.GetPrcNode(prcName) : QDomElement();
    QString caption, package, boName;
    if (!node.isNull()) {
        caption = attr(node, "CP");
        package = attr(node, "PK");
        boName = attr(node, "BO");
    } else {
        std::unique_ptr<kx::Query> row = Repository()
            ? Repository()->OpenSQL(QStringLiteral("SELECT * FROM P_PRC WHERE NAME=:NAME"), {prcName})
            : nullptr;
        if (!row || row->eof())
            throw KxnRuntimeError(QStringLiteral("无此作业资讯 [") + prcName + QStringLiteral("]."));
        caption = fieldText(row.get(), "CAPTION");
        package = fieldText(row.get(), "MAPPKG");
        boName = fieldText(row.get(), "BONAME");
    }
    const QString base = KxnPackage::BaseName(package);
    const QString dataPackage = base.isEmpty() ? QString() : base.left(2) + QStringLiteral("DATA") + base.mid(2);
    if (!KxClassRegistry::HasClass(boName) && !dataPackage.isEmpty()
        && !FindPackage(dataPackage + QStringLiteral(".BPL")))
        LoadPackages(dataPackage, caption);
    if (!KxClassRegistry::HasClass(boName)) {
        error(boName + QStringLiteral(" 此资料作业未注册, 无法执行."));
        return nullptr;
    }
    QObject *module = KxClassRegistry::CreateObject(boName, qApp);
    if (!module) {
        error(boName + QStringLiteral(" 无法开启."));
        return nullptr;
    }
    // A counter keeps two modules made in the same millisecond apart.
    module->setObjectName(QStringLiteral("DM") + Clock::now().toString(QStringLiteral("yyyyMMddhhmmsszzz"))
                          + QLatin1Char('_') + QString::number(++g_dataModuleCounter));
    return module;
}

QObject *KxnLauncher::FindProcessForm(const QString &prcName)
{
    KxnProcess *process = FindProcess(prcName);
    return process ? process->Form() : nullptr;
}

QObject *KxnLauncher::NewProcessDataModule(const QString &prcName)
{
    return CreateDataModule(prcName);
}

QString KxnLauncher::InfoFileName(const QString &program)
{
    KxnSystemInfo *info = SysInfo();
    const QString folder = PathPolicy::folder(
        (info ? info->GetProfilePath() : QString()) + PathPolicy::safeFileComponent(info ? info->LoginUserId : QString()));
    QDir().mkpath(folder);
    QString base = QFileInfo(PathPolicy::fromWindows(program)).fileName();
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    return folder + PathPolicy::safeFileComponent(base) + QStringLiteral(".ini");
}

void KxnLauncher::WriteInfoFile(const QString &fileName)
{
    KxnSystemInfo *info = SysInfo();
    if (!info)
        return;
    QFile::remove(fileName);
    IniFile ini(fileName);
    ini.setCodePage936(true);
    ini.setOwnerOnly(true);
    const QString date = QStringLiteral("yyyy/MM/dd");
    const QString S = QStringLiteral("SYSTEM"), A = QStringLiteral("ACCOUNT"), P = QStringLiteral("PATH");
    ini.writeString(S, QStringLiteral("ExeName"), QCoreApplication::applicationFilePath());
    ini.writeString(S, QStringLiteral("Computer"), info->Computer);
    ini.writeString(S, QStringLiteral("CurrentDate"), info->CurrentDate.toString(date));
    ini.writeString(S, QStringLiteral("CloseDate"), info->CloseDate.toString(date));
    ini.writeInteger(S, QStringLiteral("CloseMode"), info->CloseMode);
    ini.writeInteger(S, QStringLiteral("RunAsDaemon"), info->RunAsDaemon ? 1 : 0);
    ini.writeString(A, QStringLiteral("CompanyNr"), info->CompanyNr);
    ini.writeString(A, QStringLiteral("CompanyName"), info->CompanyName);
    ini.writeString(A, QStringLiteral("Database"), DBUtil() ? DBUtil()->GetDatabaseUNC() : QString());
    ini.writeString(A, QStringLiteral("LoginUserId"), info->LoginUserId);
    ini.writeString(A, QStringLiteral("LoginUserName"), info->LoginUserName);
    ini.writeString(A, QStringLiteral("LoginUserEName"), info->LoginUserEName);
    ini.writeInteger(A, QStringLiteral("LoginUserSecurityLevel"), info->LoginUserSecurityLevel);
    ini.writeString(P, QStringLiteral("SystemPath"), info->GetSystemPath());
    ini.writeString(P, QStringLiteral("RepositoryPath"), info->GetRepositoryPath());
    ini.writeString(P, QStringLiteral("ProfilePath"), info->GetProfilePath());
    ini.writeString(P, QStringLiteral("HtmlPath"), info->GetHtmlPath());
}

QStringList KxnLauncher::ExpandCommand(const QString &commandLine, const QString &infoFile)
{
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty())
        throw KxnRuntimeError(QStringLiteral("无执行程序."));
    KxnSystemInfo *info = SysInfo();
    const QString systemPath = info ? info->GetSystemPath() : QString();

    // The program: a bare name runs from the system's bin folder; a named folder must be
    // one of the install's own. A ".exe" ending names the Linux program without it.
    QString program = PathPolicy::fromWindows(parts.takeFirst());
    if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        program.chop(4);
    if (!program.contains(QLatin1Char('/'))) {
        program = PathPolicy::childFolder(systemPath, QStringLiteral("bin")) + program;
    } else {
        const QString clean = QDir::cleanPath(QFileInfo(program).absoluteFilePath());
        const bool inside = !systemPath.isEmpty() && (PathPolicy::isUnder(clean, systemPath)
                                                      || (info && PathPolicy::isUnder(clean, info->InstallRoot())));
        if (!inside || program.contains(QLatin1String("..")))
            throw KxnRuntimeError(QStringLiteral("程序 ") + program + QStringLiteral(" 不在系统目录中, 不予执行."));
        program = clean;
    }

    const QString version = VersionInfo() ? VersionInfo()->VersionText() : QString();
    const QList<QPair<QString, QString>> macros{
        {QStringLiteral("[I]"), infoFile},
        {QStringLiteral("[S]"), info ? info->System : QString()},
        {QStringLiteral("[U]"), info ? info->LoginUserId : QString()},
        {QStringLiteral("[C]"), info ? info->CompanyNr : QString()},
        {QStringLiteral("[D]"), DBUtil() ? DBUtil()->GetDatabaseUNC() : QString()},
        {QStringLiteral("[P]"), systemPath},
        {QStringLiteral("[V]"), version},
    };
    for (QString &arg : parts)
        for (const auto &[macro, value] : macros)
            arg.replace(macro, value, Qt::CaseInsensitive);
    parts.prepend(program);
    return parts;
}

bool KxnLauncher::RunExternal(const QString &commandLine, bool wait)
{
    try {
        const QStringList first = QProcess::splitCommand(commandLine);
        if (first.isEmpty())
            return false;
        const QString infoFile = InfoFileName(first.first());
        WriteInfoFile(infoFile);
        QStringList command = ExpandCommand(commandLine, infoFile);
        const QString program = command.takeFirst();
        return RunCommand(program, command, false, wait, QDir::currentPath());
    } catch (const std::exception &e) {
        error(KxnExceptionText(e));
    }
    return false;
}

void KxnLauncher::ActivateProcess(KxnProcess *process, bool modal)
{
    if (!process)
        return;
    watchHost(this, m_mdiArea);
    QPointer<KxnProcess> p(process);
    if (OnProcessActivate)
        OnProcessActivate(this, process);
    // A modal process's window keeps the others from input until it closes; the
    // modality of a window is set before it appears.
    auto *window = p ? qobject_cast<QWidget *>(p->Form()) : nullptr;
    if (modal && window && window->isWindow() && !window->isVisible())
        window->setWindowModality(Qt::ApplicationModal);
    if (p)
        p->ShowForm();
    if (p && modal)
        p->SetModal(true);
}

void KxnLauncher::LoadPackages(const QString &packageName, const QString &caption)
{
    const QString base = KxnPackage::BaseName(packageName);
    if (base.isEmpty() || FindPackage(base + QStringLiteral(".BPL")))
        return;
    if (!KxnPackage::IsValidPackageName(base))
        throw KxnRuntimeError(QStringLiteral("模组名称 \"%1\" 不合法 !").arg(packageName));
    QStringList entries;
    bool hasRow = false;
    QString preload;
    if (KxnRepository *rps = Repository()) {
        try {
            std::unique_ptr<kx::Query> row =
                rps->OpenSQL(QStringLiteral("SELECT ERI,PRELOADPKGS FROM P_PKG WHERE NAME=:NAME"), {base});
            if (row && !row->eof()) {
                hasRow = true;
                preload = fieldText(row.get(), "PRELOADPKGS");
            }
        } catch (const std::exception &e) {
            qWarning().noquote() << "KxnLauncher: P_PKG not readable:" << KxnExceptionText(e);
        }
    }
    // Without a P_PKG row the package itself is loaded.
    if (hasRow)
        for (const QString &e : preload.split(QLatin1Char(';')))
            entries.append(e.trimmed());
    entries.removeAll(QString());
    if (entries.isEmpty())
        entries.append(base);

    struct ProgressGuard
    {
        ~ProgressGuard() { CloseKxnProgress(); }
    } progressGuard;
    KxnMsgBox *box = ShowKxnProgress(caption + QStringLiteral(" 模组载入中..."), QStringLiteral("TOVIN"));
    auto gauge = [box](int percent) {
        if (QProgressBar *bar = (box && box->form()) ? box->form()->findChild<QProgressBar *>() : nullptr)
            bar->setValue(percent);
    };
    gauge(0);
    const int count = int(entries.size());
    for (int i = count - 1; i >= 0; --i) {
        gauge(int(std::floor(double(i + 1) / count * 100)));
        QCoreApplication::processEvents();
        const QString name = KxnPackage::BaseName(entries.at(i));
        if (name.isEmpty() || FindPackage(name + QStringLiteral(".BPL")))
            continue;
        auto *pkg = new KxnPackage(this);
        pkg->SetFileName(name + QStringLiteral(".BPL"));
        try {
            pkg->Load();
        } catch (...) {
            delete pkg;
            throw;
        }
        m_packages.append(pkg);
    }
}

void KxnLauncher::SetCurrentProcess(KxnProcess *process)
{
    if (process == m_current)
        return;
    m_current = process;
    if (OnCurrentChanged)
        OnCurrentChanged(this, process);
}

void KxnLauncher::RemoveProcess(KxnProcess *process)
{
    if (!process)
        return;
    QPointer<KxnProcess> caller;
    {
        const bool wasBusy = m_busy;
        m_busy = true;
        m_processes.removeAll(QPointer<KxnProcess>(process));
        m_processes.removeAll(QPointer<KxnProcess>());
        if (m_current == process)
            m_current = nullptr;
        caller = process->Caller();
        if (OnProcessClosed)
            OnProcessClosed(this, process);
        delete process;
        m_busy = wasBusy;
    }
    if (m_processes.isEmpty()) {
        m_current = nullptr;
    } else if (!m_current && !m_closingAll && caller && m_processes.contains(caller)) {
        caller->ShowForm();
    }
}

bool KxnLauncher::SendProcessMsg(QObject *sender, const QString &prcName, const QString &msg, const QVariant &arg,
                                 int &result)
{
    if (!prcName.isEmpty()) {
        KxnProcess *p = FindProcess(prcName);
        if (!p)
            return false;
        p->SendFormMsg(sender, msg, result, arg);
        return true;
    }
    // A snapshot: a handler may close processes meanwhile; closed ones are skipped.
    const QList<QPointer<KxnProcess>> snapshot = m_processes;
    for (auto it = snapshot.crbegin(); it != snapshot.crend(); ++it)
        if (KxnProcess *p = it->data())
            p->SendFormMsg(sender, msg, result, arg);
    return true;
}

bool KxnLauncher::IsValidERI(const QString &eri)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Z]{16}$"));
    return re.match(eri).hasMatch();
}

KxnProcess *KxnLauncher::OpenRecordByERI(const QString &eri)
{
    if (eri.isEmpty())
        return nullptr;
    if (!IsValidERI(eri)) {
        qWarning().noquote() << "KxnLauncher: not a record identifier:" << eri.left(40);
        return nullptr;
    }
    KxnDD *dd = DD();
    KxnDBUtil *db = DBUtil();
    if (!dd || !db)
        return nullptr;
    // The flag stays set when a process opened; otherwise it is cleared on the way out.
    struct OpeningFlag
    {
        bool &flag;
        bool keep = false;
        ~OpeningFlag()
        {
            if (!keep)
                flag = false;
        }
    } opening{m_openingRecord};
    m_openingRecord = true;

    const QString tableName = dd->GetTblNameOfRecERI(eri);
    if (tableName.isEmpty() || !plainName(tableName))
        return nullptr;
    QString physical = dd->GetTblAttr(tableName, QStringLiteral("TB")).toString();
    if (!plainName(physical))
        physical = tableName;

    // A detail record opens as its document: the form shows the master record.
    QString target = eri;
    QString targetTable = tableName;
    if (!dd->GetFldERI(tableName, QStringLiteral("MASTERI")).isEmpty()) {
        try {
            const QString master = db->GetDBSQLStr(
                QStringLiteral("SELECT MASTERI FROM ") + physical + QStringLiteral(" WHERE ERI=:ERI"), {eri}).trimmed();
            if (!master.isEmpty()) {
                target = master;
                targetTable = dd->GetTblNameOfRecERI(master);
            }
        } catch (const std::exception &e) {
            qWarning().noquote() << "KxnLauncher: master of" << eri << "not read:" << KxnExceptionText(e);
        }
    }

    // The process the record opens in: two tables open in a process of their own, every
    // other in its table's default process (a detail table without one in its document's).
    QString runName, prcERI;
    try {
        if (tableName.compare(QLatin1String("ACCVCHR1"), Qt::CaseInsensitive) == 0
            && db->GetDBSQLInt(QStringLiteral("SELECT FLAG FROM ACCVCHR1 WHERE ERI=:ERI"), {eri}) == 1) {
            runName = QStringLiteral("ACCVCHR2");
        } else if (tableName.compare(QLatin1String("LATNTCUS"), Qt::CaseInsensitive) == 0
                   && !db->GetDBSQLStr(QStringLiteral("SELECT ERI FROM CUSTOMER WHERE ERI=:ERI"), {eri}).isEmpty()) {
            runName = QStringLiteral("CUSTOMER");
        } else {
            prcERI = dd->GetDefPrcOfRecERI(eri);
            if (prcERI.isEmpty() && target != eri)
                prcERI = dd->GetDefPrcOfRecERI(target);
        }

        // A record the user may not list is not opened, and the user is told: the form would
        // otherwise stay on another record as if it were the one asked for. A detail record
        // is the document's: the rights of its master count too. A form already open shows
        // only what its own list holds (the rows the user may see as it read them at its
        // opening or last refresh) and says why it does not; a form still to open reads
        // them as they are now, as this check does.
        const QString name = runName.isEmpty() ? prcNameByERI(prcERI) : runName;
        if ((name.isEmpty() || !FindProcess(name))
            && (!KxRowRestriction::recordAllowed(tableName, eri)
                || (target != eri && plainName(targetTable) && !KxRowRestriction::recordAllowed(targetTable, target)))) {
            ShowKxnError(KxRowRestriction::recordRefusal(), QStringLiteral("权限控管"), 0, 0);
            return nullptr;
        }
    } catch (const std::exception &e) {
        error(KxnExceptionText(e));
        return nullptr;
    }

    QPointer<KxnProcess> process;
    try {
        process = runName.isEmpty() ? ExecProcess(prcERI) : RunProcess(runName);
    } catch (const std::exception &e) {
        error(KxnExceptionText(e));
        return nullptr;
    }
    QCoreApplication::processEvents();
    if (!process)
        return nullptr;
    // Opened is not shown: a form that does not show the record (the user may not query
    // there, or its list cannot hold the record) has said why, and the call fails.
    if (!process->Locate(target) || !process)
        return nullptr;
    opening.keep = true;
    return process;
}

KxnProcess *KxnLauncher::OpenRecordByKey(const QString &table, const QString &field, const QString &condition,
                                         const QString &value)
{
    KxnDD *dd = DD();
    KxnDBUtil *db = DBUtil();
    if (!dd || !db)
        return nullptr;
    // Table and field must be the dictionary's; the value is always bound.
    if (!plainName(table) || !plainName(field) || dd->GetTblERI(table).isEmpty()
        || dd->GetFldERI(table, field).isEmpty()) {
        qWarning().noquote() << "KxnLauncher: not a dictionary field:" << table.left(40) << field.left(40);
        return nullptr;
    }
    QString physical = dd->GetTblAttr(table, QStringLiteral("TB")).toString();
    if (!plainName(physical))
        physical = table;
    QString sql = QStringLiteral("SELECT ERI FROM ") + physical + QStringLiteral(" WHERE ");
    if (!condition.trimmed().isEmpty())
        sql += QLatin1Char('(') + condition + QStringLiteral(") AND ");
    sql += field + QStringLiteral("=:KEYVALUE");
    QString eri;
    try {
        eri = db->GetDBSQLStr(sql, {value}).trimmed();
    } catch (const std::exception &e) {
        error(KxnExceptionText(e));
        return nullptr;
    }
    return OpenRecordByERI(eri);
}

const KxnProcess *KxnLauncher::busyProcess() const
{
    for (const QPointer<KxnProcess> &p : m_processes) {
        const QObject *form = p ? p->Form() : nullptr;
        if (!form)
            continue;
        const auto controllers = form->findChildren<KxnDBController *>();
        for (const KxnDBController *c : controllers)
            if (c->isBusy())
                return p;
        const auto navigators = form->findChildren<KxnDBNavigator *>();
        for (const KxnDBNavigator *n : navigators)
            if (n->isActing())
                return p;
    }
    return nullptr;
}

void KxnLauncher::noteHostLoopLevel()
{
    // With no box, menu or modal window up and no nested loop counted, the thread runs the
    // loop the host's events normally come in (the program's main loop, or none at all when
    // events are only pumped): the level a close may be carried out at.
    if (KxnNestedLoop::Depth() == 0 && !QApplication::activePopupWidget() && !QApplication::activeModalWidget())
        m_hostLoopLevel = QThread::currentThread()->loopLevel();
}

bool KxnLauncher::deeperLoopRuns() const
{
    // A menu, a dialog or a drag run by exec() (a cell editor's own menu, an input or file
    // dialog, a drag) is a loop deeper than the host's one: the code that opened it is on
    // the stack below, whether it counted itself in KxnNestedLoop or not.
    return m_hostLoopLevel >= 0 && QThread::currentThread()->loopLevel() > m_hostLoopLevel;
}

void KxnLauncher::closeHostLater(QWidget *host)
{
    if (m_hostCloseWaits)
        return;   // one close of the host waits already
    m_hostCloseWaits = true;
    if (const KxnProcess *busy = busyProcess())
        qInfo().noquote() << "KxnLauncher: the host closes once" << busy->objectName() << "has ended its command";
    else
        qInfo().noquote() << "KxnLauncher: the host closes once its forms' boxes and windows have ended";
    QPointer<QWidget> guarded(host);
    auto retry = [this, guarded] {
        m_hostCloseWaits = false;
        noteHostLoopLevel();
        if (guarded && guarded->isVisible())
            guarded->close();
    };
    if (KxnNestedLoop::Depth() > 0)
        KxnNestedLoop::WhenNoneRuns(this, std::move(retry));
    else
        QTimer::singleShot(kBusyCloseRetryMs, this, std::move(retry));
}

bool KxnLauncher::closeProcess(KxnProcess *p)
{
    QObject *form = p->Form();
    if (auto *w = qobject_cast<QWidget *>(form)) {
        QWidget *frame = w;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            frame = sub;
        if (!frame->close())
            return false;
        delete frame;   // at once, not on the next turn of the event loop
    } else if (form) {
        delete form;
    } else {
        p->DoClose();
    }
    return true;
}

void KxnLauncher::CloseAll()
{
    QScopedValueRollback<bool> closing(m_closingAll, true);
    const QList<QPointer<KxnProcess>> snapshot = m_processes;
    for (auto it = snapshot.crbegin(); it != snapshot.crend(); ++it)
        if (KxnProcess *p = it->data())
            closeProcess(p);
}

bool KxnLauncher::CloseQuery()
{
    if (m_closingAll)
        return true;   // the forms are being closed already (a form closing the host)
    QScopedValueRollback<bool> closing(m_closingAll, true);
    // The last opened first; the first form that stays ends the query (the others are
    // not asked).
    const QList<QPointer<KxnProcess>> snapshot = m_processes;
    for (auto it = snapshot.crbegin(); it != snapshot.crend(); ++it)
        if (KxnProcess *p = it->data(); p && !closeProcess(p))
            return false;
    return Processes().isEmpty();
}

bool KxnLauncher::isHost(const QObject *watched) const
{
    if (!watched->isWidgetType())
        return false;
    const auto *w = static_cast<const QWidget *>(watched);
    if (!w->isWindow())
        return false;
    if (w != hostWindow(m_mdiArea))
        return false;
    // A form of a process is never the host (its own close query runs on its own).
    for (const QPointer<KxnProcess> &p : m_processes)
        if (p && p->Form() == watched)
            return false;
    return true;
}

bool KxnLauncher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close && watched == g_watchedHost)
        noteHostLoopLevel();
    if (event->type() == QEvent::Close && isHost(watched) && !m_processes.isEmpty()) {
        // The host's close (a queued CloseMainForm) may be delivered by an event loop run
        // inside a form's work (a box, a lookup window, the progress box, a menu) or while
        // a form's command is on the stack: no form can go from under that work. The host
        // closes, asking its questions, once the last such loop and command have ended.
        noteHostLoopLevel();
        if (KxnNestedLoop::Depth() > 0 || deeperLoopRuns() || busyProcess()) {
            closeHostLater(static_cast<QWidget *>(watched));
            event->ignore();
            return true;
        }
        bool stays = true;
        try {
            stays = !CloseQuery();
        } catch (...) {
            KxnHandleAppException(this, std::current_exception());
        }
        if (stays) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void KxnLauncher::EndTransport()
{
    if (m_transportRedraw && m_mdiArea)
        m_mdiArea->setUpdatesEnabled(true);
    m_transportRedraw = false;
}
