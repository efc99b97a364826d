#pragma once

// Small routines over parsed XML definitions.

#include <QDomElement>
#include <QString>

// The value of an attribute reached by a path: "attr" names an attribute of the node
// itself; "child/attr" (also "a/b/attr") selects child elements by the parts before the
// last "/" and names an attribute of the last one. The attribute name is cut at 80
// characters. Empty when the node, a child or the attribute is missing.
//
// Names match exactly by default; the table schemas match them without regard to case.
QString GetXMLNodeAttr(const QDomElement &node, const QString &path,
                       Qt::CaseSensitivity cs = Qt::CaseSensitive);

// The first child element of that name; null when node is null or none matches.
QDomElement GetXMLChildElement(const QDomElement &node, const QString &name,
                               Qt::CaseSensitivity cs = Qt::CaseSensitive);

// The element reached by child names separated by "/"; null when any is missing.
QDomElement GetXMLChildPath(const QDomElement &node, const QString &path,
                            Qt::CaseSensitivity cs = Qt::CaseSensitive);
