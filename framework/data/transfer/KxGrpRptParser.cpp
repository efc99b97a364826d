/*
 * Lists the reports offered for one process, read from the P_GRPRPT definition under the element
 * "PGRP" plus the process's ERI. The constructor passes the shared base the definition name, the
 * bag name and this file's global slot, which the base fills. GetKxnGrpRptParser creates a parser
 * only when that slot is empty.
 */
#include "framework/data/transfer/KxGrpRptParser.h"

#include "framework/core/msg/KxMsgNames.h"

#include <QCoreApplication>

namespace {
QPointer<KxnXMLDefParser> g_parser;
}

KxnGrpRptParser::KxnGrpRptParser(QObject *owner)
    : KxnXMLDefParser(QStringLiteral("P_GRPRPT"), KxReg::KXNGRPRPTPARSER, &g_parser, owner)
{
}

bool KxnGrpRptParser::GetGroupReports(const QString &processERI, KxnNamedLists &list) const
{
    if (processERI.isEmpty() || Root().isNull())
        return false;
    // Only the first matching element is read: ERI "0080000000000001" looks up
    // "PGRP0080000000000001".
    const QDomElement group = Root().firstChildElement(QStringLiteral("PGRP") + processERI);
    if (group.isNull())
        return false;
    for (QDomElement rpt = group.firstChildElement(QStringLiteral("PRCRPT")); !rpt.isNull();
         rpt = rpt.nextSiblingElement(QStringLiteral("PRCRPT"))) {
        KxnNamedList line;
        line.name = ChildText(rpt, QStringLiteral("NAME"));
        line.items = QStringList{
            QStringLiteral("ERI=") + ChildText(rpt, QStringLiteral("ERI")),
            QStringLiteral("NAME=") + line.name,
            QStringLiteral("CAPTION=") + ChildText(rpt, QStringLiteral("CAPTION")),
            QStringLiteral("LAYERI="),
        };
        // The list is appended to, not cleared; a group without PRCRPT children still answers
        // true.
        list.append(line);
    }
    return true;
}

KxnGrpRptParser *GetKxnGrpRptParser()
{
    // The base constructor stores the new parser in g_parser, so the result of new need not be
    // kept.
    if (!g_parser)
        new KxnGrpRptParser(QCoreApplication::instance());
    return static_cast<KxnGrpRptParser *>(g_parser.data());
}
