/*
 * Finds the master field map of a transfer item in the P_TRANSMAP definition.
 */
#include "framework/data/transfer/KxTrMapParser.h"

#include "framework/core/msg/KxMsgNames.h"

#include <QCoreApplication>

namespace {
QPointer<KxnXMLDefParser> g_parser;
}

KxnTrMapParser::KxnTrMapParser(QObject *owner)
    : KxnXMLDefParser(QStringLiteral("P_TRANSMAP"), KxReg::KXNTRMAPPARSER, &g_parser, owner)
{
}

QDomElement KxnTrMapParser::GetMasterMapNode(const QString &key) const
{
    if (key.isEmpty() || Root().isNull())
        return {};
    // Each missing step yields a null element, so the caller gets null rather than an error.
    return Root().firstChildElement(key).firstChildElement(QStringLiteral("TRANS_MST")).firstChildElement();
}

KxnTrMapParser *GetKxnTrMapParser()
{
    if (!g_parser)
        new KxnTrMapParser(QCoreApplication::instance());
    return static_cast<KxnTrMapParser *>(g_parser.data());
}
