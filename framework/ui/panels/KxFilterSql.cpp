/*
 * Turns a list of filter lines into a statement of the form "SELECT DISTINCT A.ERI FROM t A", with
 * an optional "LEFT OUTER JOIN u B ON A.ERI=B.MASTERI" and a WHERE clause. It can also read that
 * shape back into its table names. compile checks names against a plain-identifier pattern and a
 * reserved-word list, and against the data dictionary when one is loaded. It then joins each
 * line's text from lineCondition with AND/OR and parentheses. tablesOf strips comments and matches
 * the fixed shape compile produces. tableName unquotes and upper-cases one name, so both sides
 * compare equal.
 */
#include "framework/ui/panels/KxFilterSql.h"

#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KxXMLTbSchema.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/sql/SqlDialect.h"

#include <QRegularExpression>

namespace {

// A name that parses as itself and reads back from a compiled statement: plain ASCII
// letters, digits and "_", not a word of the SQL language.
bool filterSqlPlainName(const QString &name)
{
    // "ORDERS" and "_X1" pass. "1X" fails the pattern, and "ORDER" or "order" fails the reserved
    // list, because that list is compared case-insensitively.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QStringList reserved{
        QStringLiteral("ALL"),     QStringLiteral("ALTER"),  QStringLiteral("AND"),     QStringLiteral("AS"),
        QStringLiteral("BETWEEN"), QStringLiteral("BY"),     QStringLiteral("CASE"),    QStringLiteral("CREATE"),
        QStringLiteral("CROSS"),   QStringLiteral("DELETE"), QStringLiteral("DISTINCT"), QStringLiteral("DROP"),
        QStringLiteral("ELSE"),    QStringLiteral("END"),    QStringLiteral("ESCAPE"),  QStringLiteral("EXISTS"),
        QStringLiteral("FROM"),    QStringLiteral("FULL"),   QStringLiteral("GROUP"),   QStringLiteral("HAVING"),
        QStringLiteral("IN"),      QStringLiteral("INNER"),  QStringLiteral("INSERT"),  QStringLiteral("INTO"),
        QStringLiteral("IS"),      QStringLiteral("JOIN"),   QStringLiteral("LEFT"),    QStringLiteral("LIKE"),
        QStringLiteral("NOT"),     QStringLiteral("NULL"),   QStringLiteral("ON"),      QStringLiteral("OR"),
        QStringLiteral("ORDER"),   QStringLiteral("OUTER"),  QStringLiteral("RIGHT"),   QStringLiteral("SELECT"),
        QStringLiteral("SET"),     QStringLiteral("TABLE"),  QStringLiteral("THEN"),    QStringLiteral("TOP"),
        QStringLiteral("UNION"),   QStringLiteral("UPDATE"), QStringLiteral("VALUES"),  QStringLiteral("WHEN"),
        QStringLiteral("WHERE")};
    return re.match(name).hasMatch() && !reserved.contains(name, Qt::CaseInsensitive);
}

// With a data dictionary, only the tables and fields it knows.
bool filterSqlKnownTable(const QString &table)
{
    KxnDD *dd = DD();
    // With no dictionary, or one not loaded, every table is accepted; only a loaded dictionary can
    // reject one.
    return !dd || !dd->IsLoaded() || !dd->GetTblERI(table).isEmpty();
}

bool filterSqlKnownField(const QString &table, const QString &field)
{
    KxnDD *dd = DD();
    if (!dd || !dd->IsLoaded())
        return true;
    try {
        // A field is known by its dictionary ERI or, failing that, by a node in the table's XML
        // schema. A dictionary exception counts as unknown instead of propagating.
        if (!dd->GetFldERI(table, field).isEmpty())
            return true;
        const std::shared_ptr<KxnXMLTbSchema> schema = dd->GetSchema(table);
        return schema && !schema->GetFieldNode(field).isNull();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

const QStringList &KxFilterSql::operators()
{
    // operatorCaption maps by index into a parallel list of captions, so the two lists must keep
    // the same length and order.
    static const QStringList ops{QStringLiteral("="),     QStringLiteral(">"),        QStringLiteral("<"),
                                 QStringLiteral(">="),    QStringLiteral("<="),       QStringLiteral("<>"),
                                 QStringLiteral("LIKE"),  QStringLiteral("LLIKE"),    QStringLiteral("RLIKE"),
                                 QStringLiteral("NOT LIKE"), QStringLiteral("BETWEEN")};
    return ops;
}

QString KxFilterSql::operatorCaption(const QString &calc)
{
    static const QStringList captions{QStringLiteral("等于"),     QStringLiteral("大于"),     QStringLiteral("小于"),
                                      QStringLiteral("大于等于"), QStringLiteral("小于等于"), QStringLiteral("不等于"),
                                      QStringLiteral("包含"),     QStringLiteral("左边包含"), QStringLiteral("右边包含"),
                                      QStringLiteral("不包含"),   QStringLiteral("在..与..之间")};
    // calc is trimmed and upper-cased before the lookup. An unknown operator gives an empty
    // caption.
    const int i = operators().indexOf(calc.trimmed().toUpper());
    return i < 0 ? QString() : captions.at(i);
}

bool KxFilterSql::lineCondition(const KxFilterLine &line, QString &text)
{
    const QString calc = line.calc.trimmed().toUpper();
    const QString f = line.fld.trimmed().toUpper();
    // The LIKE kinds differ only in the two flags passed to likePattern. BETWEEN is wrapped in
    // parentheses so that its inner AND stays grouped inside an OR chain.
    if (calc == QLatin1String("LLIKE"))
        text = f + QStringLiteral(" LIKE ") + KxSqlText::likePattern(line.data1, false, true);
    else if (calc == QLatin1String("RLIKE"))
        text = f + QStringLiteral(" LIKE ") + KxSqlText::likePattern(line.data1, true, false);
    else if (calc == QLatin1String("LIKE"))
        text = f + QStringLiteral(" LIKE ") + KxSqlText::likePattern(line.data1, true, true);
    else if (calc == QLatin1String("NOT LIKE"))
        text = f + QStringLiteral(" NOT LIKE ") + KxSqlText::likePattern(line.data1, true, true);
    else if (calc == QLatin1String("BETWEEN"))
        text = QStringLiteral("(") + f + QStringLiteral(" BETWEEN ") + KxSqlText::quote(line.data1)
               + QStringLiteral(" AND ") + KxSqlText::quote(line.data2) + QStringLiteral(")");
    else if (operators().contains(calc))
        text = f + u' ' + calc + u' ' + KxSqlText::quote(line.data1);
    else
        return false;
    return true;
}

bool KxFilterSql::compile(const QList<KxFilterLine> &lines, const QString &masterTable, const QString &detailTable,
                          const QStringList &allowedFields, QString &sql, QString &error)
{
    // Both outputs are cleared first, so every failure path leaves sql empty.
    sql.clear();
    error.clear();
    const QString a = masterTable.trimmed().toUpper();
    const QString b = detailTable.trimmed().toUpper();
    // An empty master table counts as success, with an empty statement.
    if (a.isEmpty())
        return true;
    if (!filterSqlPlainName(a) || (!b.isEmpty() && !filterSqlPlainName(b))) {
        error = QStringLiteral("查询方案的资料表名称不合法！");
        return false;
    }
    // Only names that are non-empty are checked against the dictionary, so an absent detail table
    // is skipped.
    for (const QString &t : {a, b})
        if (!t.isEmpty() && !filterSqlKnownTable(t)) {
            error = QStringLiteral("资料字典中没有资料表 \"%1\"，查询方案无法使用！").arg(t);
            return false;
        }
    QString where;
    int depth = 0;
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        const KxFilterLine &line = lines.at(i);
        // A line left blank (no field, no value) says nothing.
        if (line.fld.trimmed().isEmpty() && line.data1.trimmed().isEmpty() && line.data2.trimmed().isEmpty())
            continue;
        // Messages use the 1-based position in the whole list, with blank lines counted.
        const QString at = QStringLiteral("第 %1 行：").arg(i + 1);
        const QString f = line.fld.trimmed().toUpper();
        const QString calc = line.calc.trimmed().toUpper();
        // "A." a field of the master table, "B." of the detail table (only with one); a
        // name the dictionary knows, of the scheme's field list when one is given.
        const bool onA = f.startsWith(QLatin1String("A."));
        const bool onB = !b.isEmpty() && f.startsWith(QLatin1String("B."));
        // The name after the two-character prefix, for example "A.QTY" gives "QTY". The field list
        // is compared against the full prefixed field instead.
        const QString name = f.mid(2);
        const bool known = (onA || onB) && filterSqlPlainName(name)
                           && (allowedFields.isEmpty() || allowedFields.contains(f, Qt::CaseInsensitive))
                           && filterSqlKnownField(onA ? a : b, name);
        if (!known) {
            error = at + QStringLiteral("栏位 \"%1\" 不在可选的栏位中！").arg(line.fld.trimmed());
            return false;
        }
        if (!operators().contains(calc)) {
            error = at + QStringLiteral("条件 \"%1\" 不是可用的比较方式！").arg(line.calc.trimmed());
            return false;
        }
        // data1 is checked first, and data2 only when data1 is clean. bad holds the character
        // found in whichever value failed.
        if (QString bad = KxSqlText::unsearchableCharacter(line.data1); !bad.isEmpty()
            || !(bad = KxSqlText::unsearchableCharacter(line.data2)).isEmpty()) {
            error = at + QStringLiteral("值中含有无法查询的字元（%1）！").arg(bad);
            return false;
        }
        if (calc == QLatin1String("BETWEEN") && line.data2.trimmed().isEmpty()) {
            error = at + QStringLiteral("\"在..与..之间\" 需要两个值！");
            return false;
        }
        QString relation;
        // 1 gives AND and 2 gives OR. Any other value is an error, except on the first counted
        // line.
        if (!first) {
            if (line.relation == 1)
                relation = QStringLiteral(" AND ");
            else if (line.relation == 2)
                relation = QStringLiteral(" OR ");
            else {
                error = at + QStringLiteral("请选择与上一行的关系（并且/或者）！");
                return false;
            }
        }
        first = false;
        QString text;
        // The return value is ignored because calc was validated above.
        lineCondition(line, text);
        if (line.leftQuote)
            ++depth;
        where += relation + (line.leftQuote ? QStringLiteral("( ") : QString()) + text
                 + (line.rightQuote ? QStringLiteral(" )") : QString());
        // The check comes after the append, so an unmatched right parenthesis fails on its own
        // line. A line carrying both parentheses leaves depth unchanged.
        if (line.rightQuote && --depth < 0) {
            error = at + QStringLiteral("右括号没有对应的左括号！");
            return false;
        }
    }
    // Left parentheses that are still open are caught only after the loop.
    if (depth != 0) {
        error = QStringLiteral("左右括号数目不相符！");
        return false;
    }
    sql = QStringLiteral("SELECT DISTINCT A.ERI FROM %1 A").arg(a);
    if (!b.isEmpty())
        sql += QStringLiteral(" LEFT OUTER JOIN %1 B ON A.ERI=B.MASTERI").arg(b);
    // With no counted line there is no WHERE, and the statement selects every row of A.
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return true;
}

namespace {

// The statement with each comment ("/* */", "--" to the end of the line) made one blank,
// string literals and quoted names left as they are.
QString withoutSqlComments(const QString &statement)
{
    QString out;
    out.reserve(statement.size());
    const qsizetype n = statement.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = statement.at(i);
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const qsizetype end = SqlDialect::quotedEnd(statement, i);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(statement).mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < n && statement.at(i + 1) == u'*') {
            // An unterminated block comment consumes the rest of the statement.
            const qsizetype end = statement.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out += u' ';
        } else if (c == u'-' && i + 1 < n && statement.at(i + 1) == u'-') {
            // A line comment consumes its newline too; the single blank keeps the words around it
            // apart. For example, "FROM--x\nT" becomes "FROM T".
            const qsizetype end = statement.indexOf(u'\n', i + 2);
            i = end < 0 ? n : end + 1;
            out += u' ';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

bool KxFilterSql::tablesOf(const QString &statement, QString &masterTable, QString &detailTable)
{
    // A table's name bare or quoted as SQL Server and SQLite read it, after the schema it
    // belongs to when it names one ("main.ORDERS", "dbo.ORDERS"); an alias with or without AS.
#define KX_FILTER_NAME "(?:\"[^\"]+\"|\\[[^\\]]+\\]|`[^`]+`|[A-Za-z_][A-Za-z0-9_]*)"
#define KX_FILTER_TABLE_NAME "(?:" KX_FILTER_NAME "\\s*\\.\\s*)?(" KX_FILTER_NAME ")"
    // Group 1 captures the master's name without its schema, and group 2 the detail's. The WHERE
    // text, which may span lines because of DotMatchesEverythingOption, is not inspected.
    static const QRegularExpression re(
        QStringLiteral("^\\s*SELECT\\s+DISTINCT\\s+A\\s*\\.\\s*ERI\\s+FROM\\s+" KX_FILTER_TABLE_NAME "\\s+(?:AS\\s+)?A"
                       "(?:\\s+LEFT\\s+(?:OUTER\\s+)?JOIN\\s+" KX_FILTER_TABLE_NAME "\\s+(?:AS\\s+)?B\\s+ON\\s+"
                       "A\\s*\\.\\s*ERI\\s*=\\s*B\\s*\\.\\s*MASTERI)?"
                       "(?:\\s+WHERE\\b.*)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
#undef KX_FILTER_TABLE_NAME
#undef KX_FILTER_NAME
    const QRegularExpressionMatch m = re.match(withoutSqlComments(statement));
    if (!m.hasMatch())
        return false;
    // The detail table is empty when the statement has no join.
    masterTable = tableName(m.captured(1));
    detailTable = m.captured(2).isEmpty() ? QString() : tableName(m.captured(2));
    // False when a captured name fails tableName, for example a quoted name that contains a space.
    return !masterTable.isEmpty() && (m.captured(2).isEmpty() || !detailTable.isEmpty());
}

QString KxFilterSql::tableName(const QString &written)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString name = written.trimmed();
    // Only a matching outer pair is removed. "[ORDERS]" becomes "ORDERS", while "[ORDERS\"" stays
    // as written and is then rejected.
    if (name.size() >= 2) {
        const QChar open = name.front();
        const QChar close = name.back();
        if ((open == u'"' && close == u'"') || (open == u'[' && close == u']') || (open == u'`' && close == u'`'))
            name = name.mid(1, name.size() - 2);
    }
    // A name that is not plain after unquoting gives an empty string. For example, "\"Order
    // Lines\"" gives empty and "[dbo_x]" gives "DBO_X".
    return identifier.match(name).hasMatch() ? name.toUpper() : QString();
}
