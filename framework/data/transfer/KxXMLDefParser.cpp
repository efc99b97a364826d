/*
 * Holds the shared lifecycle of the definition parsers. The constructor loads the definition once,
 * takes the class's global slot and registers the parser in the bag. Messages later re-point or
 * release that slot. The destructor clears the slot and the bag entry only while they still refer
 * to this parser.
 */
#include "framework/data/transfer/KxXMLDefParser.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "platform/vcl/DataSetTypes.h"

namespace {

// Null when there is no system info, so every bag step is skipped then.
KxnVarPack *bag()
{
    KxnSystemInfo *info = SysInfo();
    return info ? info->Registry() : nullptr;
}

} // namespace

// Returns the first line whose "key=" prefix matches without regard to case: with items
// {"Trans_Mode=OUT"}, value("trans_mode") returns "OUT".
QString KxnNamedList::value(const QString &key) const
{
    const QString prefix = key + QLatin1Char('=');
    for (const QString &line : items)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

KxnXMLDefParser::KxnXMLDefParser(const QString &definitionName, const char *className,
                                 QPointer<KxnXMLDefParser> *global, QObject *owner)
    : QObject(owner), m_definitionName(definitionName), m_className(className), m_global(global)
{
    QString error;
    // A failed load with an empty error leaves m_root null and isHasXMLFile false; only a reported
    // error throws.
    if (!KxLoadXMLDefinition(definitionName, m_document, &error)) {
        if (!error.isEmpty())
            throw kx::EDatabaseError(definitionName + QStringLiteral(": ") + error);
    } else {
        m_root = m_document.documentElement();
    }
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &,
                                          int &result) { result = DoMessage(msg); });
    *m_global = this;
    if (KxnVarPack *registry = bag())
        registry->SetVarObj(QLatin1String(m_className), QLatin1String(KxReg::SYSTEM), this);
}

KxnXMLDefParser::~KxnXMLDefParser()
{
    // An older parser being destroyed must not clear a slot that a newer parser now holds.
    if (*m_global == this)
        *m_global = nullptr;
    if (KxnVarPack *registry = bag())
        registry->DelVarIfObj(QLatin1String(m_className), this);
}

QObject *KxnXMLDefParser::KxMsgObj() const { return m_msgObj; }

QString KxnXMLDefParser::ChildText(const QDomElement &parent, const QString &name)
{
    return parent.firstChildElement(name).text();
}

int KxnXMLDefParser::DoMessage(const QString &msg)
{
    if (KxMsg::is(msg, KxMsg::SYSINFOCHANGED)) {
        if (KxnVarPack *registry = bag()) {
            QObject *obj = registry->GetVarObj(QLatin1String(m_className));
            // The class name must match exactly; any other object found under the bag name empties
            // the slot.
            if (obj && obj->metaObject()->className() == QByteArray(m_className))
                *m_global = static_cast<KxnXMLDefParser *>(obj);
            else
                *m_global = nullptr;
        }
    } else if (KxMsg::is(msg, KxMsg::DBCHANGED)) {
        // The global goes at the next turn of the event loop: a caller may be inside one of
        // its calls (a transfer pumps messages). From now on nobody reaches it as the global.
        if (KxnXMLDefParser *current = m_global->data()) {
            *m_global = nullptr;
            // Removes the bag entry only if it still points at this parser, so a newer
            // registration is kept.
            if (KxnVarPack *registry = bag())
                registry->DelVarIfObj(QLatin1String(m_className), current);
            current->deleteLater();
        }
    }
    return 0;
}
