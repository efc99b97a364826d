/*
 * Holds the process schema "P_PRC" as a DOM document and keeps one instance as the global one,
 * tracked by a QPointer and registered with the system info object. GetKxnXMLPcSchemas creates the
 * global on first use: the constructor loads the definition and may raise, and only after that
 * does RegisterSingleton run. The message object passes SYSINFOCHANGED and DBCHANGED to DoMessage,
 * which re-reads the global from the registry or retires a global loaded for another repository
 * folder. Both the destructor and that retirement go through detachGlobal.
 */
#include "framework/data/repository/KxXMLPcSchema.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/xml/KxXMLUtil.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "platform/vcl/DataSetTypes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString kDefinitionName = QStringLiteral("P_PRC");
// A QPointer, so it becomes null by itself when the object is deleted, whether by deleteLater, by
// its owner or by FreeKxnXMLPcSchemas.
QPointer<KxnXMLPcSchemas> g_schemas;

// Detaches the global object from the global reference and the registry.
void detachGlobal(KxnXMLPcSchemas *schemas)
{
    // Clears the global only when it is this object, so destroying another instance leaves the
    // global in place.
    if (g_schemas == schemas)
        g_schemas = nullptr;
    if (KxnSystemInfo *sys = SysInfo())
        sys->UnregisterSingleton(QLatin1String(KxReg::KXNXMLPCSCHEMAS), schemas);
}

} // namespace

QString KxnXMLPcSchemas::LoadErrorText()
{
    return QStringLiteral("读取作业项数据库错误，请确认数据库开启，或仍出错，你执行作业项规格初始化。");
}

KxnXMLPcSchemas::KxnXMLPcSchemas(QObject *owner)
    : QObject(owner)
{
    // Every message the message object receives is answered by DoMessage's return value.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { result = DoMessage(sender, msg, arg); });
    if (KxnSystemInfo *sys = SysInfo())
        m_folder = sys->GetRepositoryPath();
    m_fileName = KxXMLDefinitionFileName(kDefinitionName);

    const bool hasFile = !m_fileName.isEmpty() && QFileInfo(m_fileName).isFile();
    QString cause;
    // The repository is checked only when there is no file; with a file present, any read or parse
    // error comes back through KxLoadXMLDefinition.
    if (!hasFile) {
        KxnRepository *rps = Repository();
        if (!rps || !rps->Active())
            cause = QStringLiteral("no file %1 and no active repository").arg(m_fileName);
    }
    if (cause.isEmpty()) {
        try {
            QString error;
            // A false return with an empty error means the definition is missing or blank. That is
            // not raised: the object stays inactive, because m_docElement stays null.
            if (!KxLoadXMLDefinition(kDefinitionName, m_document, &error) && !error.isEmpty())
                cause = error;
        } catch (const std::exception &e) {
            cause = QString::fromUtf8(e.what());
        }
    }
    if (!cause.isEmpty()) {
        KxRepositoryDebugLog(QStringLiteral("Process schema not loaded: %1").arg(cause));
        // Raising here means the caller's RegisterSingleton never runs and g_schemas stays null,
        // so the next GetKxnXMLPcSchemas tries the load again.
        throw kx::EDatabaseError(LoadErrorText());
    }
    m_docElement = m_document.documentElement();
}

KxnXMLPcSchemas::~KxnXMLPcSchemas()
{
    detachGlobal(this);
}

QObject *KxnXMLPcSchemas::KxMsgObj() const
{
    return m_msgObj;
}

QDomElement KxnXMLPcSchemas::GetPrcNode(const QString &prcName) const
{
    if (!Active() || prcName.trimmed().isEmpty())
        return {};
    // The process name is trimmed and upper-cased, so " order " looks up "PROCESS/ORDER".
    return GetXMLChildPath(m_docElement, QStringLiteral("PROCESS/") + prcName.trimmed().toUpper());
}

void KxnXMLPcSchemas::RegisterSingleton()
{
    g_schemas = this;
    if (KxnSystemInfo *sys = SysInfo())
        sys->RegisterSingleton(QLatin1String(KxReg::KXNXMLPCSCHEMAS), this);
}

int KxnXMLPcSchemas::DoMessage(QObject *, const QString &msg, const QVariant &)
{
    if (KxMsg::is(msg, KxMsg::SYSINFOCHANGED)) {
        if (KxnSystemInfo *sys = SysInfo())
            g_schemas = qobject_cast<KxnXMLPcSchemas *>(sys->Singleton(QLatin1String(KxReg::KXNXMLPCSCHEMAS)));
    } else if (KxMsg::is(msg, KxMsg::DBCHANGED)) {
        KxnXMLPcSchemas *global = g_schemas.data();
        KxnSystemInfo *sys = SysInfo();
        // A folder that differs only in case keeps the current global.
        if (global && sys && sys->GetRepositoryPath().compare(global->m_folder, Qt::CaseInsensitive) != 0) {
            // Never freed inside the broadcast that delivers this message: detached now,
            // deleted when control returns to the event loop.
            detachGlobal(global);
            global->deleteLater();
        }
    }
    return 0;
}

KxnXMLPcSchemas *GetKxnXMLPcSchemas()
{
    if (!g_schemas) {
        // Parented to the application object, so it goes when the application does if nothing
        // frees it sooner.
        auto *schemas = new KxnXMLPcSchemas(QCoreApplication::instance());
        schemas->RegisterSingleton();
    }
    return g_schemas.data();
}

KxnXMLPcSchemas *KxnXMLPcSchemasIfExists()
{
    return g_schemas.data();
}

void FreeKxnXMLPcSchemas()
{
    // Deleting null does nothing. The destructor clears g_schemas through detachGlobal.
    delete g_schemas.data();
}
