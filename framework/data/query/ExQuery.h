#pragma once

// ExtQuery and ExtADOQuery: the framework's two query bases. A client that
// works in one Chinese script can use a database stored in the other: text
// going to the database (SQL text, string parameters, field values written)
// and field values coming back are converted between GB (simplified) and Big5
// (traditional) when the environment's translation switch IsTranslate is on
// and the client and database languages differ. With the switch off (the
// normal case) both behave exactly like kx::Query.
//
// ExtQuery converts its SQL text once per distinct text (TranslatedSQL holds
// the text after the last conversion). ExtADOQuery never converts its SQL
// text and passes field data through ConvertCodePage first.
//
// Parameters are converted into the value bound for the statement; the
// caller's parameter keeps its value, so opening or executing a query again
// never converts a value twice.

#include "platform/vcl/Query.h"

#include <QStringList>

// The conversion services the queries use: the switch, the two languages and
// the converters. The default reads the environment object (IsTranslate) and
// the local-info service (languages, GB/Big5 tables); tests install their own.
class ExtTextConverter
{
public:
    virtual ~ExtTextConverter() = default;
    virtual bool IsTranslate() const;
    // 1 client side, 2 database side; 0 traditional (Big5), 1 simplified (GB).
    virtual int GetLanguage(int index) const;
    virtual QString Big5ToGB(const QString &text) const;
    virtual QString GBToBig5(const QString &text) const;
    // The text as the database code page holds it: characters it lacks become "?".
    virtual QString ConvertCodePage(const QString &text) const;
};

// The converter in use (never null); SetExtTextConverter(nullptr) restores the default.
ExtTextConverter *ExtConverter();
void SetExtTextConverter(ExtTextConverter *converter);

class ExtQuery : public kx::Query
{
    Q_OBJECT
    Q_PROPERTY(bool isTranslated READ IsTranslated)

public:
    explicit ExtQuery(QObject *owner = nullptr);

    // The SQL text as it stood after the last conversion.
    QStringList TranslatedSQL;

    bool IsTranslated() const { return m_isTranslated; }
    int execSQL() override;
    // Converts text toward the client (toClient) or the database; sets isTranslated.
    virtual QString TranslateText(const QString &text, bool toClient);

protected:
    void doBeforeOpen() override;
    QVariant paramBindValue(const kx::Param &param) override;
    QString translate(const QString &src, bool toOem) override;

    bool m_isTranslated = false;

private:
    void translateSql();
};

class ExtADOQuery : public kx::Query
{
    Q_OBJECT
    Q_PROPERTY(bool isTranslated READ IsTranslated)

public:
    explicit ExtADOQuery(QObject *owner = nullptr);

    // Created for symmetry with ExtQuery; the ADO form never uses it.
    QStringList TranslatedSQL;

    bool IsTranslated() const { return m_isTranslated; }
    int execSQL() override;
    virtual QString TranslateText(const QString &text, bool toClient, bool useCodePage);

protected:
    QVariant paramBindValue(const kx::Param &param) override;
    QString translate(const QString &src, bool toOem) override;

    bool m_isTranslated = false;
};
