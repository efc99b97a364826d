#include "framework/data/rights/KxPrcRights.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxPD.h"
#include "framework/data/repository/KxXMLPcSchema.h"

#include <QDebug>
#include <QDomElement>
#include <QHash>
#include <QPointer>
#include <QScopedValueRollback>

namespace {
QPointer<KxnPrcRights> g_prcRights;

KxnPrcRightsSource &rightsSource()
{
    static KxnPrcRightsSource source;
    return source;
}

// The number of a process as its definition gives it: the process registry's, else (a
// program without the registry, or a process it does not list) the number the launcher
// runs it under, from its schema element (NR) or its P_PRC row (WEIGHT). 0 when no
// definition names the process.
int processNumber(const QString &prcName)
{
    if (const KxnPDInfo *pd = PDInfo())
        if (const int nr = pd->GetPrcNrByERI(pd->GetPrcERIByName(prcName).toString()); nr != 0)
            return nr;
    KxnRepository *rps = Repository();
    if (!rps || !rps->Active() || prcName.trimmed().isEmpty())
        return 0;
    const QString name = prcName.trimmed();
    QDomElement node;
    try {
        node = GetKxnXMLPcSchemas()->GetPrcNode(name);
    } catch (const std::exception &) {
        // no process schema: the P_PRC row defines the process
    }
    if (!node.isNull())
        return node.attribute(QStringLiteral("NR")).trimmed().toInt();
    try {
        return rps->GetSQLValue(QStringLiteral("SELECT WEIGHT FROM P_PRC WHERE NAME=:NAME"), {name}).trimmed().toInt();
    } catch (const std::exception &e) {
        qWarning().noquote() << "process rights: the number of process" << name << "not read:" << e.what();
        return 0;
    }
}
} // namespace

KxnPrcRights *PrcRights()
{
    return g_prcRights.data();
}

KxnPrcRights::KxnPrcRights(QObject *owner)
    : KxnRightsList(owner)
{
    g_prcRights = this;
}

KxnPrcRights::~KxnPrcRights()
{
    if (g_prcRights == this)
        g_prcRights = nullptr;
}

void SetPrcRightsSource(KxnPrcRightsSource source)
{
    rightsSource() = std::move(source);
}

bool IsPrcPermitted(const QString &prcName, const QString &letter)
{
    // A process asking its own check without a manager comes back here: it is then
    // answered by the rights object, not by the manager again.
    static bool asking = false;
    if (const KxnPrcRightsSource &source = rightsSource(); source && !asking) {
        const QScopedValueRollback<bool> guard(asking, true);
        if (const std::optional<bool> answer = source(prcName, letter))
            return *answer;
    }
    if (!PrcRights())
        return true;
    return IsPrcNrPermitted(processNumber(prcName), letter);
}

bool IsPrcNrPermitted(int prcNr, const QString &letter)
{
    const KxnPrcRights *rights = PrcRights();
    return !rights || rights->IsPermitted(QString::number(prcNr), letter);
}

QString PrcRefusalText(const QString &letter)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("I"), QStringLiteral("查询")}, {QStringLiteral("A"), QStringLiteral("新增")},
        {QStringLiteral("U"), QStringLiteral("修改")}, {QStringLiteral("D"), QStringLiteral("删除")},
        {QStringLiteral("P"), QStringLiteral("打印")}, {QStringLiteral("R"), QStringLiteral("抛转")},
    };
    return QStringLiteral("您无") + words.value(letter, letter) + QStringLiteral("的权限，请洽系统管理者！");
}

QString PrcRefusalTitle()
{
    return QStringLiteral("权限控管");
}

void ShowPrcRefusal(const QString &letter)
{
    ShowKxnError(PrcRefusalText(letter), PrcRefusalTitle(), 0, 0);
}
