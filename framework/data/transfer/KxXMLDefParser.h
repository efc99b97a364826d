#pragma once

// KxnXMLDefParser: the common life of the framework's transfer-definition and
// report-group parsers (KxnTrItemParser, KxnTrMapParser, KxnGrpRptParser).
//
// Each parser reads one XML definition once, when it is created, through the one
// definition loader (KxXMLDefinition.h: the file in the repository folder, else the
// P_XML row). The newest parser of a class is the global one of that class; it is
// registered in the environment's bag under its class name with the value "System".
// Messages (names without regard to case):
//   "SYSINFOCHANGED"  the global parser is read again from the bag by its class name;
//   "DBCHANGED"       the global parser is released (deleteLater), so that the next use
//                     loads the definition of the new database. Callers that keep a
//                     parser across a message pump hold a QPointer.
// A definition that does not exist leaves isHasXMLFile False; one that does not parse
// raises kx::EDatabaseError from the constructor.

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class KxnMsgObj;

// One line of a name=value list with its own list: the item lists and report lists the
// parsers hand out. The caller owns them (they are values).
struct KxnNamedList
{
    QString name;
    QStringList items;   // "name=value" lines in a fixed order

    // The value of the line "name=..."; empty when absent.
    QString value(const QString &key) const;
};
using KxnNamedLists = QList<KxnNamedList>;

class KxnXMLDefParser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(bool isHasXMLFile READ isHasXMLFile)
    Q_PROPERTY(bool isStop READ isStop WRITE setIsStop)

public:
    ~KxnXMLDefParser() override;

    QObject *KxMsgObj() const;
    bool isHasXMLFile() const { return !m_root.isNull(); }
    bool isStop() const { return m_stop; }
    void setIsStop(bool on) { m_stop = on; }

    // The definition's name ("P_TRANSITEM") and its document element.
    QString DefinitionName() const { return m_definitionName; }
    QDomElement Root() const { return m_root; }

protected:
    // definitionName: the loader's name; className: the bag line; global: the class's
    // global slot, which this parser takes.
    KxnXMLDefParser(const QString &definitionName, const char *className, QPointer<KxnXMLDefParser> *global,
                    QObject *owner);

    // The text of the child element name of parent; empty when absent.
    static QString ChildText(const QDomElement &parent, const QString &name);

private:
    int DoMessage(const QString &msg);

    KxnMsgObj *m_msgObj = nullptr;
    QString m_definitionName;
    const char *m_className;
    QPointer<KxnXMLDefParser> *m_global;
    QDomDocument m_document;
    QDomElement m_root;
    bool m_stop = false;
};
