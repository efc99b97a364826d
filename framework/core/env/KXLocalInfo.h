#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>

class KxnLangObj;
#include "framework/core/msg/KXMsgObj.h"

// The localisation service: client and database languages, GB/Big5 conversion
// by table and by code page. One instance is registered as "KxnLocalInfo" in
// the environment object's registry.
class KxnLocalInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
public:
    explicit KxnLocalInfo(QObject *owner = nullptr);
    ~KxnLocalInfo() override;

    QObject *KxMsgObj() const;
    KxnLangObj *LangObj() const { return m_lang; }

    // 0 user interface, 1 client side, 2 database side.
    int GetLanguage(int index) const;
    QByteArray Big5ToGB(const QByteArray &big5);
    QByteArray GBToBig5(const QByteArray &gb);
    // Re-encodes client bytes (936 when the client language is 1, else 950) to
    // database bytes (936 when the database language is 1, else 950); "?" for
    // characters without an equivalent. Any length.
    QByteArray ConvertCodePage(const QByteArray &text) const;

    // Makes this the global instance and registers it as "KxnLocalInfo" = "System".
    void RegisterSingleton();

    // Sunday first: "日", "一", ... "六".
    static QStringList ShortDayNames();

private:
    KxnMsgObj *m_msgObj = nullptr;
    KxnLangObj *m_lang = nullptr;
};

// The global instance (null when none).
KxnLocalInfo *LocalInfo();

// Forms call this from their creation; it has nothing to do.
inline void LocalizeForm(QObject *) {}
