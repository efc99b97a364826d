/*
 * Reads a class table's (code, name, parent) rows and arranges them into a forest of KxClassNode
 * in which each code appears once. load runs one SELECT and passes the trimmed rows to setRows.
 * setRows groups the children by parent code in m_children, sorts the roots and each child list by
 * code, and builds the roots depth-first through buildNode, which shares one set of codes already
 * placed. codesUnder walks m_children on its own rather than the built nodes, so it follows every
 * listed child, including one that was placed under another parent.
 */
#include "framework/ui/panels/KxClassTree.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <algorithm>

QString KxClassTree::classTableOf(const QString &table)
{
    // The first four characters, upper-cased, followed by "CLAS": "product" gives "PRODCLAS". A
    // name shorter than four characters is used whole, so "ab" gives "ABCLAS".
    return table.left(4).toUpper() + QStringLiteral("CLAS");
}

QString KxClassTree::parentColumn()
{
    // Without SysInfo() the answer is "PERCODE". The variant is compared without regard to case,
    // so "ve" also selects "UPPERCLAS".
    return SysInfo() && SysInfo()->SystemVariant.compare(QLatin1String("VE"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("UPPERCLAS")
               : QStringLiteral("PERCODE");
}

void KxClassTree::load(const QString &classTable, const QString &parentColumn)
{
    // Both names are spliced into the statement text rather than bound as parameters, so they are
    // checked before the query is built.
    CheckSqlIdentifier(classTable);
    CheckSqlIdentifier(parentColumn);
    QList<QStringList> rows;
    auto q = OpenDBSQL(QStringLiteral("SELECT CODE,NAME,%1 FROM %2 ORDER BY CODE").arg(parentColumn, classTable));
    // A null query yields no rows, and setRows then leaves an empty tree.
    for (; q && !q->eof(); q->next())
        rows << QStringList{q->fields().at(0)->asString().trimmed(), q->fields().at(1)->asString().trimmed(),
                            q->fields().at(2)->asString().trimmed()};
    setRows(rows);
}

void KxClassTree::setRows(const QList<QStringList> &rows)
{
    m_roots.clear();
    m_children.clear();
    QList<QPair<QString, QString>> tops;
    for (const QStringList &r : rows) {
        const QString code = r.value(0), name = r.value(1), parent = r.value(2);
        // A row without a code is dropped. A row naming itself as parent is neither a root nor a
        // child, so it is not shown at all.
        if (code.isEmpty())
            continue;
        if (parent.isEmpty())
            tops.append({code, name});
        else if (parent != code)
            m_children[parent].append({code, name});
    }
    const auto byCode = [](const QPair<QString, QString> &a, const QPair<QString, QString> &b) { return a.first < b.first; };
    // A stable sort keeps rows with the same code in the order they were read.
    std::stable_sort(tops.begin(), tops.end(), byCode);
    for (auto &list : m_children)
        std::stable_sort(list.begin(), list.end(), byCode);
    // Each class once: under the first parent reached (a class listed under two parents,
    // or a cycle, is not followed again).
    QSet<QString> placed;
    // Every root is marked placed before any subtree is built, so a root that is also listed as
    // another class's child appears only at the top level.
    for (const auto &[code, name] : tops)
        placed.insert(code);
    for (const auto &[code, name] : tops)
        m_roots << buildNode(code, name, placed);
}

KxClassNode KxClassTree::buildNode(const QString &code, const QString &name, QSet<QString> &placed) const
{
    KxClassNode node{code, name, {}};
    QList<QPair<QString, QString>> mine;
    // All of this node's unplaced children are claimed before any of them is expanded, so a deeper
    // subtree cannot take a class that is a direct child here.
    for (const auto &[child, childName] : m_children.value(code))
        if (!placed.contains(child)) {
            placed.insert(child);
            mine.append({child, childName});
        }
    for (const auto &[child, childName] : mine)
        node.children << buildNode(child, childName, placed);
    return node;
}

QStringList KxClassTree::codesUnder(const QString &code) const
{
    QStringList out{code};
    // out grows while it is walked, and the contains check keeps each code once, which also ends
    // cycles: A→B and B→A starting from A gives [A, B]. The check scans the whole list, so the
    // cost grows with the square of the count.
    for (int i = 0; i < out.size(); ++i)
        for (const auto &child : m_children.value(out.at(i)))
            if (!out.contains(child.first))
                out << child.first;
    return out;
}
