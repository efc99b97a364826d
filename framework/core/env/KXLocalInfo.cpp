/*
 * Provides the localisation service. It keeps a global instance pointer, passes language queries
 * and GB/Big5 table conversion to a language object, and re-encodes code pages through Qt's text
 * codecs. RegisterSingleton sets the global pointer. The message object re-reads it from the
 * environment registry each time it receives SYSINFOCHANGED. Because the pointer is a QPointer, it
 * turns null once that instance is destroyed.
 */
#include "framework/core/env/KXLocalInfo.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/env/KxnLangObj.h"
#include "platform/vcl/DelphiFormat.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
QPointer<KxnLocalInfo> g_localInfo;
}

KxnLocalInfo *LocalInfo()
{
    return g_localInfo;
}

KxnLocalInfo::KxnLocalInfo(QObject *owner) : QObject(owner)
{
    m_msgObj = new KxnMsgObj(this, [](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        if (KxMsg::is(msg, KxMsg::SYSINFOCHANGED) && SysInfo())
            g_localInfo = qobject_cast<KxnLocalInfo *>(SysInfo()->Singleton(QString::fromLatin1(KxReg::KXNLOCALINFO)));
        result = 0;
    });
    m_lang = new KxnLangObj(this);
    // Each construction overwrites the short day names in the global format settings.
    DelphiFormatSettings::global().shortDayNames = ShortDayNames();
}

KxnLocalInfo::~KxnLocalInfo()
{
    if (SysInfo())
        SysInfo()->UnregisterSingleton(QString::fromLatin1(KxReg::KXNLOCALINFO), this);
    if (g_localInfo == this)
        g_localInfo = nullptr;
}

QObject *KxnLocalInfo::KxMsgObj() const
{
    return m_msgObj;
}

int KxnLocalInfo::GetLanguage(int index) const
{
    return m_lang->GetLanguage(index);
}

QByteArray KxnLocalInfo::Big5ToGB(const QByteArray &big5)
{
    return m_lang->Big5ToGB(big5);
}

QByteArray KxnLocalInfo::GBToBig5(const QByteArray &gb)
{
    return m_lang->GBToBig5(gb);
}

QByteArray KxnLocalInfo::ConvertCodePage(const QByteArray &text) const
{
    // The decoder follows the client language (index 1) and the encoder the database language
    // (index 2). With client 1 and database 0, GBK bytes become Big5 bytes. If either codec is
    // unavailable, the input comes back unchanged.
    QStringDecoder dec(GetLanguage(1) == 1 ? "GBK" : "Big5");
    QStringEncoder enc(GetLanguage(2) == 1 ? "GBK" : "Big5");
    if (!dec.isValid() || !enc.isValid())
        return text;
    const QString unicode = dec.decode(text);
    // The encoder replaces what the target cannot hold with '?'.
    return enc.encode(unicode);
}

void KxnLocalInfo::RegisterSingleton()
{
    g_localInfo = this;
    if (SysInfo())
        SysInfo()->RegisterSingleton(QString::fromLatin1(KxReg::KXNLOCALINFO), this);
}

QStringList KxnLocalInfo::ShortDayNames()
{
    return {QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
            QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六")};
}
