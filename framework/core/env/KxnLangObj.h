#pragma once

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QPointer>

#include <array>

class TBIG2GB;
class TGB2BIG;

// Language settings of the framework: five codes (0 traditional / Big5,
// 1 simplified / GB), detected from the locale, or fixed by the environment
// object's language setting (a server's locale rarely says Chinese).
class KxnLangObj : public QObject
{
    Q_OBJECT
public:
    explicit KxnLangObj(QObject *parent = nullptr);

    // Detects from `locale` (default: the system locale) and applies the override
    // when one is configured. Sets the environment object's fonts (simplified)
    // and its language file names.
    void DetectLanguage();
    void DetectLanguage(const QLocale &locale, int overrideCode = -1);

    int GetLanguage(int index) const; // index outside 0-4: setting 0
    // Fixes one setting (0-4) to a code (0 or 1); other values are ignored.
    void SetLanguage(int index, int code);
    int PrimaryLanguage() const { return m_primary; }
    int SubLanguage() const { return m_sub; }

    QByteArray Big5ToGB(const QByteArray &big5);
    QByteArray GBToBig5(const QByteArray &gb);

private:
    std::array<int, 5> m_codes{};
    int m_primary = 0;
    int m_sub = 0;
    QPointer<TBIG2GB> m_big2gb;
    QPointer<TGB2BIG> m_gb2big;
};
