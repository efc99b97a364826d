#include "framework/ui/grid/KxTypeAheadQuery.h"

namespace {

// The groups' condition: records without a group, or of a group of the user.
const char *kTypeAheadGroupCondition =
    "(LEN(ISNULL(GCODE,''))=0 OR GCODE IN (SELECT GCODE FROM EMPGROUP2 WHERE CODE=:USERID)) AND ";

struct KxTypeAheadSource
{
    const char *domain;
    const char *select;     // columns and table
    const char *nameColumn; // CNAME or NAME
    bool groups;            // the group condition applies
    bool product;           // discontinued products left out; size/model (SPEC) and barcode searched
};

const KxTypeAheadSource kTypeAheadSources[] = {
    {"CUSTCODE", "CODE, CNAME FROM CUSTOMER", "CNAME", true, false},
    {"SUPPCODE", "CODE, CNAME FROM SUPPLIER", "CNAME", true, false},
    {"PRODCODE", "CODE, CNAME, SPEC, BARCODE FROM PRODUCT", "CNAME", true, true},
    {"STAFFCODE", "CODE, CNAME FROM STAFFER", "CNAME", true, false},
    {"WKERCODE", "CODE, CNAME FROM HRMWKER", "CNAME", true, false},
    {"PRSNO", "CODE, NAME FROM BOMMPRS", "NAME", false, false},
};

// The text with its ASCII letters in every combination of upper and lower case (the text
// itself when it has none); empty when there would be more than `most`.
QStringList typeAheadCaseVariants(const QString &text, int most)
{
    QStringList out{QString()};
    for (const QChar c : text) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter) {
            for (QString &v : out)
                v += c;
            continue;
        }
        if (out.size() * 2 > most)
            return {};
        QStringList next;
        for (const QString &v : std::as_const(out))
            next << v + c.toUpper() << v + c.toLower();
        out = next;
    }
    return out;
}

// The conditions every statement of a source has before its search: the extra condition,
// discontinued products left out, the user's groups.
QString typeAheadBaseConditions(const KxTypeAheadSource &source, const QString &extraWhere, const QString &userId,
                                QVariantList &values)
{
    QString sql;
    if (!extraWhere.trimmed().isEmpty())
        sql += extraWhere.trimmed() + u' ';
    if (source.product)
        sql += QStringLiteral("(NSDATE IS NULL OR NSDATE<GETDATE()) AND ");
    if (source.groups) {
        sql += QLatin1String(kTypeAheadGroupCondition);
        values << userId;
    }
    return sql;
}

// The statement of the records whose code begins with the text, ordered as the full
// statement orders them (where the text stands in the code is the same for all of them):
// an exact code, then the shorter code, then the code. Empty for a text that is not all
// ASCII (upper and lower case mean more than ASCII there) or has too many letters.
void typeAheadPrefixStatement(const KxTypeAheadSource &source, const QString &text, const QString &userId,
                              const QString &extraWhere, SqlEngine engine, KxTypeAheadStatement &st)
{
    if (text.isEmpty())
        return;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            return;
    QVariantList values;
    QString sql = QStringLiteral("SELECT TOP %1 %2 WHERE ")
                      .arg(KxTypeAheadQuery::kRowLimit)
                      .arg(QLatin1String(source.select));
    sql += typeAheadBaseConditions(source, extraWhere, userId, values);
    if (engine == SqlEngine::SQLite) {
        // Each case variant is a range of the code's index: from the variant up to (not
        // including) the variant with its last character one higher.
        const QStringList variants = typeAheadCaseVariants(text, KxTypeAheadQuery::kMaxPrefixVariants);
        if (variants.isEmpty())
            return;
        QStringList ranges;
        for (qsizetype i = 0; i < variants.size(); ++i) {
            ranges << QStringLiteral("(CODE>=:LO%1 AND CODE<:HI%1)").arg(i);
            QString high = variants.at(i);
            high.back() = QChar(high.back().unicode() + 1);
            values << variants.at(i) << high;
        }
        sql += u'(' + ranges.join(QStringLiteral(" OR ")) + u')';
    } else {
        // As the full statement compares: upper case, whatever the column's collation.
        QString pattern = KxTypeAheadQuery::containsPattern(text.toUpper(), engine);
        pattern.remove(0, 1); // "TEXT%"
        sql += QStringLiteral("UPPER(CODE) LIKE :PREFIX ESCAPE '\\'");
        values << pattern;
    }
    if (engine == SqlEngine::SQLite) {
        // Every code here begins with the text: it is the exact code when it is no longer
        // than the text. Built-in functions, not a call into the program for every code.
        sql += QStringLiteral(" ORDER BY CASE WHEN LENGTH(CODE)=:TEXTLEN THEN 0 ELSE 1 END,"
                              " LENGTH(RTRIM(CODE,' ')), CODE");
        values << int(text.size());
    } else {
        sql += QStringLiteral(" ORDER BY CASE WHEN UPPER(CODE)=:EXACT THEN 0 ELSE 1 END, LEN(CODE), CODE");
        values << text.toUpper();
    }
    st.prefixSql = sql;
    st.prefixValues = values;
}

} // namespace

const QStringList &KxTypeAheadQuery::domains()
{
    static const QStringList names = [] {
        QStringList out;
        for (const KxTypeAheadSource &s : kTypeAheadSources)
            out.append(QString::fromLatin1(s.domain));
        return out;
    }();
    return names;
}

bool KxTypeAheadQuery::isDomain(const QString &domain)
{
    return domains().contains(domain, Qt::CaseInsensitive);
}

QString KxTypeAheadQuery::containsPattern(const QString &text, SqlEngine engine)
{
    QString out;
    out.reserve(text.size() + 8);
    out += u'%';
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\' || (c == u'[' && engine == SqlEngine::SqlServer))
            out += u'\\';
        out += c;
    }
    out += u'%';
    return out;
}

KxTypeAheadStatement KxTypeAheadQuery::exact(const QString &domain, const QString &code, const QString &userId,
                                             const QString &extraWhere, bool anyCase)
{
    for (const KxTypeAheadSource &s : kTypeAheadSources) {
        if (domain.compare(QLatin1String(s.domain), Qt::CaseInsensitive) != 0)
            continue;
        KxTypeAheadStatement st;
        st.sql = QStringLiteral("SELECT %1 WHERE ").arg(QLatin1String(s.select));
        st.sql += typeAheadBaseConditions(s, extraWhere, userId, st.values);
        st.sql += anyCase ? QStringLiteral("UPPER(CODE)=:CODE") : QStringLiteral("CODE=:CODE");
        st.values << (anyCase ? code.toUpper() : code);
        return st;
    }
    return {};
}

KxTypeAheadStatement KxTypeAheadQuery::build(const QString &domain, const QString &text, const QString &userId,
                                             const QString &extraWhere, SqlEngine engine)
{
    const KxTypeAheadSource *source = nullptr;
    for (const KxTypeAheadSource &s : kTypeAheadSources)
        if (domain.compare(QLatin1String(s.domain), Qt::CaseInsensitive) == 0)
            source = &s;
    if (!source)
        return {};
    KxTypeAheadStatement st;
    const QString upper = text.toUpper();
    const QString pattern = containsPattern(text, engine);
    const QString upperPattern = containsPattern(upper, engine);
    QString &sql = st.sql;
    sql = QStringLiteral("SELECT TOP %1 %2 WHERE ").arg(kRowLimit).arg(QLatin1String(source->select));
    sql += typeAheadBaseConditions(*source, extraWhere, userId, st.values);
    const QString like = QStringLiteral(" LIKE :%1 ESCAPE '\\'");
    const QString name = QLatin1String(source->nameColumn);
    // SQLite's LIKE already ignores the case of ASCII letters (the only ones its UPPER
    // changes): the columns are compared as they are, without a function call per row.
    const auto upperOf = [engine](const char *column) {
        return engine == SqlEngine::SQLite ? QString::fromLatin1(column)
                                           : QStringLiteral("UPPER(%1)").arg(QLatin1String(column));
    };
    sql += u'(' + name + like.arg(QStringLiteral("NAMETEXT"));
    st.values << pattern;
    if (source->product) {
        sql += QStringLiteral(" OR SPEC") + like.arg(QStringLiteral("SPECTEXT"));
        st.values << pattern;
    }
    sql += QStringLiteral(" OR ") + upperOf("ZJM") + like.arg(QStringLiteral("ZJMTEXT"));
    st.values << upperPattern;
    if (source->product) {
        sql += QStringLiteral(" OR ") + upperOf("BARCODE") + like.arg(QStringLiteral("BARTEXT"));
        st.values << upperPattern;
    }
    sql += QStringLiteral(" OR ") + upperOf("CODE") + like.arg(QStringLiteral("CODETEXT")) + u')';
    st.values << upperPattern;
    // An exact code first, then by where the text stands in the code, the shorter code first.
    sql += QStringLiteral(" ORDER BY CASE WHEN UPPER(CODE)=:EXACT THEN 0 ELSE 1 END,"
                          " CASE WHEN CHARINDEX(:FIND1,UPPER(CODE))=0 THEN 999 ELSE CHARINDEX(:FIND2,UPPER(CODE)) END,"
                          " LEN(CODE), CODE");
    st.values << upper << upper << upper;
    typeAheadPrefixStatement(*source, text, userId, extraWhere, engine, st);
    return st;
}
