/*
 * Holds named query parameters and rewrites ":NAME" SQL into positional '?' form. parseSql gets
 * the names in order from toPositional and keeps one entry per name, compared case-insensitively.
 * An entry held before under that name keeps its type and value. bindValue converts a value to its
 * field type's metatype at bind time. toPositional can also turn quoted literals after =, < or >
 * into '?' and return their text.
 */
#include "platform/vcl/Params.h"

#include <QDateTime>

namespace kx {

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

// A character SQLite reads as part of a parameter name written just before it.
bool gluesToParameter(QChar c)
{
    // For ":a(" toPositional writes "? (" rather than "?(".
    return c.unicode() >= 0x80 || c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'(' || c == u':';
}

} // namespace

QVariant Param::bindValue() const
{
    const QMetaType type = metaTypeOf(dataType);
    if (isNull())
        return type.isValid() ? QVariant(type) : QVariant(QMetaType::fromType<QString>());
    if (!type.isValid() || value.metaType() == type)
        return value;
    QVariant v = value;
    if (!v.convert(type))
        throw EDatabaseError(QStringLiteral("Parameter '%1': '%2' is not a valid %3 value")
                                 .arg(name, value.toString(), fieldTypeName(dataType)));
    return v;
}

int Params::indexOf(const QString &name) const
{
    for (int i = 0; i < m_params.size(); ++i)
        if (m_params.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Param *Params::findParam(const QString &name)
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_params[i];
}

Param &Params::paramAt(int index, const QString &name)
{
    if (index >= 0 && index < m_params.size()) {
        const QString &held = m_params.at(index).name;
        // The slot at index is tried first; the name search runs only when that slot's name
        // differs.
        if (held == name || held.compare(name, Qt::CaseInsensitive) == 0) // mostly spelt alike
            return m_params[index];
    }
    return paramByName(name);
}

const Param *Params::findParam(const QString &name) const
{
    return const_cast<Params *>(this)->findParam(name);
}

Param &Params::paramByName(const QString &name)
{
    Param *p = findParam(name);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

const Param &Params::paramByName(const QString &name) const
{
    return const_cast<Params *>(this)->paramByName(name);
}

Param &Params::add(const QString &name, FieldType type)
{
    m_params.append(Param{name, type, {}});
    return m_params.last();
}

void Params::parseSql(const QString &sql)
{
    // Every parameter is written ":NAME".
    if (!sql.contains(u':')) {
        m_params.clear();
        return;
    }
    QStringList names;
    toPositional(sql, &names);
    QList<Param> params;
    for (const QString &n : std::as_const(names)) {
        bool seen = false;
        for (const Param &p : std::as_const(params))
            seen = seen || p.name.compare(n, Qt::CaseInsensitive) == 0;
        if (seen)
            continue;
        // Old A (Integer, 5) and new SQL ":a, :b" give a Integer 5, spelt "a", and b Unknown;
        // names gone from the SQL are dropped.
        const Param *old = findParam(n);
        params.append(old ? Param{n, old->dataType, old->value} : Param{n, FieldType::Unknown, {}});
    }
    m_params = params;
}

QString Params::toPositional(const QString &sql, QStringList *names)
{
    return toPositional(sql, names, nullptr);
}

QString Params::toPositional(const QString &sql, QStringList *names, QVariantList *literals)
{
    // The last character written that is not a blank: a literal behind a comparison is a value.
    const auto comparedValue = [](const QString &out) {
        // In "WHERE x = 'y'" the output ends "= ", so the literal becomes '?'; in "SELECT 'y'" it
        // stays.
        for (qsizetype k = out.size() - 1; k >= 0; --k) {
            const QChar c = out.at(k);
            if (!c.isSpace())
                return c == u'=' || c == u'<' || c == u'>';
        }
        return false;
    };
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql.at(j) == close) {
                    if (close != u']' && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2; // doubled quote inside the literal
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++j;
            }
            // One past the closing character, or n when unclosed. For "'it''s'" this gives j = 7,
            // and the text is "it's".
            j = qMin(j + 1, n);
            if (literals && c == u'\'' && closed && comparedValue(out)) {
                QString text = sql.mid(i + 1, j - i - 2);
                text.replace(QStringLiteral("''"), QStringLiteral("'"));
                // Named and literal markers each add one entry to names and literals, so both
                // lists stay aligned with the '?' marks.
                if (names)
                    names->append(QString());
                literals->append(text);
                out += u'?';
                if (j < n && gluesToParameter(sql.at(j)))
                    out += u' ';
                i = j;
                continue;
            }
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            // Comments are copied whole, so a ':x' inside one is no parameter.
            qsizetype j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && sql.at(i + 1) == u':') {
            out += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && i + 1 < n && isNameChar(sql.at(i + 1))
                   && !(i > 0 && isNameChar(sql.at(i - 1)) && sql.at(i - 1).isDigit())) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            if (names)
                names->append(sql.mid(i + 1, j - i - 1));
            if (literals)
                literals->append(QVariant());
            out += u'?';
            if (j < n && gluesToParameter(sql.at(j)))
                out += u' ';
            i = j;
        } else if (c == u'?') {
            if (literals)
                return {};
            out += c;
            ++i;
            if (i < n && gluesToParameter(sql.at(i)))
                out += u' ';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace kx
