/*
 * Lists the transfer items of a process from the P_TRANSITEM definition. The three public getters
 * share getItems and differ only in the group element they read and the Trans_Mode value they
 * write. GetKxnTrItemParser returns the global parser and creates one, owned by the application,
 * when the slot is empty.
 */
#include "framework/data/transfer/KxTrItemParser.h"

#include "framework/core/msg/KxMsgNames.h"

#include <QCoreApplication>

namespace {
QPointer<KxnXMLDefParser> g_parser;
}

KxnTrItemParser::KxnTrItemParser(QObject *owner)
    : KxnXMLDefParser(QStringLiteral("P_TRANSITEM"), KxReg::KXNTRITEMPARSER, &g_parser, owner)
{
}

bool KxnTrItemParser::GetTransOutItems(const QString &processName, KxnNamedLists &list) const
{
    return getItems(processName, QStringLiteral("TRANS_OUT"), QStringLiteral("OUT"), list);
}

bool KxnTrItemParser::GetTransInItems(const QString &processName, KxnNamedLists &list) const
{
    return getItems(processName, QStringLiteral("TRANS_IN"), QStringLiteral("IN"), list);
}

// Same lookup as the outgoing items, but under TRANS_AUTO, and it still reports the mode "OUT".
bool KxnTrItemParser::GetAutoItems(const QString &key, KxnNamedLists &list) const
{
    return getItems(key, QStringLiteral("TRANS_AUTO"), QStringLiteral("OUT"), list);
}

bool KxnTrItemParser::getItems(const QString &key, const QString &group, const QString &mode,
                               KxnNamedLists &list) const
{
    if (key.isEmpty() || Root().isNull())
        return false;
    // firstChildElement on a null element gives a null element, so a missing process or group ends
    // up here as one null check.
    const QDomElement groupNode = Root().firstChildElement(key).firstChildElement(group);
    if (groupNode.isNull())
        return false;
    // Every child element counts, whatever its tag; the tag itself becomes DstTransItemNAME.
    for (QDomElement item = groupNode.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        // One TRANSDSTERI value fills both DstERI and DstPrcERI.
        const QString dstEri = ChildText(item, QStringLiteral("TRANSDSTERI"));
        KxnNamedList line;
        line.name = ChildText(item, QStringLiteral("PRCNAME"));
        line.items = QStringList{
            QStringLiteral("Trans_Mode=") + mode,
            QStringLiteral("DstTransItemERI=") + ChildText(item, QStringLiteral("TRANSERI")),
            QStringLiteral("DstTransItemNAME=") + item.tagName(),
            QStringLiteral("DstERI=") + dstEri,
            QStringLiteral("DstPrcERI=") + dstEri,
            QStringLiteral("DstPrcName=") + line.name,
            QStringLiteral("DstPrcCap=") + ChildText(item, QStringLiteral("PRCCAPTION")),
            QStringLiteral("isCurrentDay=") + ChildText(item, QStringLiteral("ISCURRENTDAY")),
            QStringLiteral("isAutoApply=") + ChildText(item, QStringLiteral("ISAUTOAPPLY")),
            QStringLiteral("isCompare=") + ChildText(item, QStringLiteral("ISCOMPARE")),
            QStringLiteral("isTranArt=") + ChildText(item, QStringLiteral("ISTRANART")),
            QStringLiteral("isShowPlusMsg=") + ChildText(item, QStringLiteral("ISSHOWPLUSMSG")),
        };
        // Appended to the caller's list, which is never cleared, so repeated calls accumulate
        // lines.
        list.append(line);
    }
    return true;
}

KxnTrItemParser *GetKxnTrItemParser()
{
    if (!g_parser)
        new KxnTrItemParser(QCoreApplication::instance());
    return static_cast<KxnTrItemParser *>(g_parser.data());
}
