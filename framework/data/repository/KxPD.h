#pragma once

// The process registry: the processes a host program knows, by name and by number,
// with their record identifiers and captions, and the instances of the process
// schema's root symbol in the repository.
//
// The registry is created and filled by a host program (AddPrc); the new registry
// becomes the global one (PDInfo). While none exists, the routines that consult it
// give the answers of an unknown process (0 for a number, empty otherwise).
//
// Repository reads bind every value; an ERI must be 16 characters of 0-9 and A-Z
// (anything else is answered as unknown without a statement), and a column name is
// taken only when the table's row has a column of that name.

#include "framework/core/msg/KXMsgObj.h"

#include <QDomElement>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace kx {
class Query;
}

// One process: its record identifier, number, name and caption.
class KxnPDPrcInfo
{
public:
    KxnPDPrcInfo(const QString &eri, int nr, const QString &name, const QString &caption)
        : ERI(eri), NR(nr), NA(name), CP(caption) {}

    QString ERI;
    int NR = 0;
    QString NA;
    QString CP;

    // "ERI", "NR" (an integer), "NA", "CP" (any case); any other name an empty text.
    QVariant GetAttr(const QString &name) const;
};

class KxnPDInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(QString RootERI READ RootERI WRITE SetRootERI)

public:
    // The new registry becomes the global one.
    explicit KxnPDInfo(QObject *owner = nullptr);
    ~KxnPDInfo() override;

    QObject *KxMsgObj() const;

    // --- filling (host program) -------------------------------------------------------
    // Adds a process to both lists (name compared without regard to case; a second
    // process of the same name or number replaces the first in that list).
    void AddPrc(const QString &eri, int nr, const QString &name, const QString &caption);
    void Clear();
    int Count() const { return int(m_prcs.size()); }
    // The repository symbol of the process schema's root (its instances are listed by
    // "Asso_Instance"). Changing it drops the instance list.
    QString RootERI() const { return m_rootERI; }
    void SetRootERI(const QString &eri);

    // --- lookups ------------------------------------------------------------------------
    // The answer for a process not in the registry: 0 for "NR", an empty text otherwise.
    static QVariant GetEmptyAttr(const QString &name);
    KxnPDPrcInfo *FindPrcByNr(int nr) const;
    KxnPDPrcInfo *FindPrcByName(const QString &name) const;
    QVariant GetPrcAttrByNr(int nr, const QString &attr) const;
    QVariant GetPrcAttrByName(const QString &name, const QString &attr) const;
    QVariant GetPrcERIByName(const QString &name) const;
    QVariant GetPrcERIByNr(int nr) const;
    // Linear searches of the name list; 0 or empty when absent.
    int GetPrcNrByERI(const QString &eri) const;
    QString GetPrcNameByERI(const QString &eri) const;

    // --- repository ---------------------------------------------------------------------
    // The P_PRC row of the ERI, open; null without an active repository, for an ERI that
    // is not one, or when no row has it.
    std::unique_ptr<kx::Query> OpenPrcRow(const QString &eri) const;
    // A column of the P_PRC row; empty when there is no row. Raises kx::EDatabaseError
    // when the row has no column of that name.
    QString GetPrcColumn(const QString &eri, const QString &column) const;
    // The ERIs linked to the root symbol by "Asso_Instance", read once and kept until
    // the repository becomes active again ("RPS.ACTIVE") or reports "DBCHANGED";
    // null when there is no list (no repository, no root).
    const QStringList *GetInstanceList();
    // The codes of the instances (P_SYM.CODE), one per line, read with the list.
    QString InstanceCodes();
    // One line per instance: the ERI itself for "ERI", else the column of its P_SYM row
    // (empty for an instance without a row), read in one statement per 500 instances.
    // Null when there is no instance list. Raises kx::EDatabaseError for a column the
    // rows do not have.
    std::unique_ptr<QStringList> GetInstanceColumn(const QString &column);
    // Drops the instance list and its codes.
    void ClearInstanceCache();

    // GetPrcNode of the global process schema.
    QDomElement GetPrcNode(const QString &name) const;

    // "RPS.ACTIVE" and "DBCHANGED" drop the instance list; "SYSINFOCHANGED" re-reads the
    // global registry from the environment's registry. Always 0.
    int DoMessage(QObject *sender, const QString &msg, const QVariant &arg);

    static void SetAsGlobal(KxnPDInfo *info);

private:
    // P_SYM rows of the given ERIs, by ERI: the values of column.
    QHash<QString, QString> symbolColumn(const QStringList &eris, const QString &column) const;

    KxnMsgObj *m_msgObj = nullptr;
    std::vector<std::unique_ptr<KxnPDPrcInfo>> m_prcs;
    QHash<QString, KxnPDPrcInfo *> m_byName;   // upper-cased name
    QHash<QString, KxnPDPrcInfo *> m_byNr;     // number as decimal text
    QString m_rootERI;
    bool m_instancesRead = false;
    bool m_hasInstances = false;
    QStringList m_instances;
    QString m_instanceCodes;
};

// The global registry; null when none exists.
KxnPDInfo *PDInfo();

// True when the platform's short date format, upper-cased, contains "YYYY".
bool IsFourDigitYear();
