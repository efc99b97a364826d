/*
 * Works out the framework's language code from the locale or a configured override and stores it
 * in all five settings. It also writes matching font and resource file names into the environment
 * object, and creates the Big5 and GB converters on first use.
 */
#include "framework/core/env/KxnLangObj.h"

#include "framework/core/text/BIG2GB.h"
#include "framework/core/text/GB2BIG.h"
#include "framework/core/env/KXSysInfo.h"

KxnLangObj::KxnLangObj(QObject *parent) : QObject(parent)
{
    DetectLanguage();
}

void KxnLangObj::DetectLanguage()
{
    // Without an environment object the override is -1, which applies no override.
    DetectLanguage(QLocale::system(), SysInfo() ? SysInfo()->LanguageOverride() : -1);
}

void KxnLangObj::DetectLanguage(const QLocale &locale, int overrideCode)
{
    // Windows language ids: LANG_CHINESE 4; SUBLANG_CHINESE_TRADITIONAL 1,
    // SIMPLIFIED 2, HONGKONG 3, SINGAPORE 4.
    m_primary = 0;
    m_sub = 0;
    if (locale.language() == QLocale::Chinese) {
        m_primary = 4;
        const auto territory = locale.territory();
        const auto script = locale.script();
        if (territory == QLocale::Taiwan)
            m_sub = 1;
        else if (territory == QLocale::China)
            m_sub = 2;
        else if (territory == QLocale::HongKong || territory == QLocale::Macau)
            m_sub = 3;
        else if (territory == QLocale::Singapore)
            m_sub = 4;
        else
            m_sub = script == QLocale::TraditionalChineseScript ? 1 : 2;
    }
    int code = 0;
    // Only sub-languages 2 and 4 (mainland China, Singapore) give the simplified code 1; every
    // other locale stays 0.
    if (m_primary == 4 && (m_sub == 2 || m_sub == 4))
        code = 1;
    // Any other override, such as -1, leaves the detected code.
    if (overrideCode == 0 || overrideCode == 1)
        code = overrideCode;
    m_codes.fill(code);
    if (KxnSystemInfo *info = SysInfo()) {
        if (code == 1) {
            // Fonts are set only for code 1; code 0 leaves the environment object's fonts as they
            // were.
            info->FontName = QStringLiteral("宋体");
            info->CaptionFontName = QStringLiteral("楷体_GB2312");
        }
        // Example: SystemShortName "ABC" with code 1 gives ABCRes.01 and ABCFont.01.
        info->ResFileName = QStringLiteral("%1Res.%2").arg(info->SystemShortName).arg(m_codes[1], 2, 10, QLatin1Char('0'));
        info->FontFileName = QStringLiteral("%1Font.%2").arg(info->SystemShortName).arg(m_codes[1], 2, 10, QLatin1Char('0'));
    }
}

int KxnLangObj::GetLanguage(int index) const
{
    if (index < 0 || index >= int(m_codes.size()))
        index = 0;
    return m_codes[size_t(index)];
}

void KxnLangObj::SetLanguage(int index, int code)
{
    if (index >= 0 && index < int(m_codes.size()) && (code == 0 || code == 1))
        m_codes[size_t(index)] = code;
}

QByteArray KxnLangObj::Big5ToGB(const QByteArray &big5)
{
    // The converter is made on first use with this object as parent, so it goes with it; the
    // QPointer clears if it is deleted earlier.
    if (!m_big2gb)
        m_big2gb = new TBIG2GB(this);
    return m_big2gb->Convert(big5);
}

QByteArray KxnLangObj::GBToBig5(const QByteArray &gb)
{
    if (!m_gb2big)
        m_gb2big = new TGB2BIG(this);
    return m_gb2big->Convert(gb);
}
