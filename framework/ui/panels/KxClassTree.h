#pragma once

// KxClassTree: the classes of a lookup table (PRODUCT -> PRODCLAS, CUSTOMER -> CUSTCLAS,
// SUPPLIER -> SUPPCLAS: the table's first four letters + "CLAS"), read in one statement
// and arranged under their parents (PERCODE, or UPPERCLAS in the "VE" variant).
//
// A class is shown once, under the first parent that reaches it: a code reached again (a
// class under two parents, a cycle, a code listed twice) is not followed, so the tree
// holds each class once and it and the list of a class's descendants always end.

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

struct KxClassNode
{
    QString code, name;
    QList<KxClassNode> children;
    QString caption() const { return code + u'(' + name + u')'; }
};

class KxClassTree
{
public:
    static QString classTableOf(const QString &table);
    // "UPPERCLAS" in the system variant "VE", else "PERCODE".
    static QString parentColumn();

    // Reads the class table (raises on a database error).
    void load(const QString &classTable, const QString &parentColumn);
    // Builds from rows (code, name, parent), for tests and callers that have them.
    void setRows(const QList<QStringList> &rows);

    const QList<KxClassNode> &roots() const { return m_roots; }
    bool isEmpty() const { return m_roots.isEmpty(); }
    // The class and all classes below it (each once).
    QStringList codesUnder(const QString &code) const;
    bool hasChildren(const QString &code) const { return !m_children.value(code).isEmpty(); }

private:
    KxClassNode buildNode(const QString &code, const QString &name, QSet<QString> &placed) const;

    QList<KxClassNode> m_roots;
    QHash<QString, QList<QPair<QString, QString>>> m_children; // parent code -> (code, name) in code order
};
