#pragma once

// The one loader of the framework's XML definitions (table schemas "SCHEMA_" + table,
// process definitions, integrity checks, transfer definitions): the file named after
// the definition with ".xml" in the repository folder when it exists, else the XMLTEXT
// of the P_XML row of that NAME (compared without regard to case) in the global
// repository. The text is decoded from the system code page (GBK) into a QString
// before parsing; a file that starts with a byte-order mark or declares UTF-8 in its
// prolog is read as UTF-8, and an XMLTEXT the database already returns as text is
// taken as it is. The prolog's encoding is never applied a second time.
//
// Element names that begin with a digit (record identifiers used as element names)
// are not XML names; they are read all the same and keep their names in the document.
// Only names of start and end tags are read that way: text, CDATA sections, comments
// and attribute values are read as they are ("ISDEL<1" in a CDATA section stays so).
// A definition is read in one streaming pass that builds the document as it goes;
// elements nested deeper than KxXMLMaxDepth levels make it fail with an error saying
// so. External entities are never expanded.

#include <QByteArray>
#include <QDomDocument>
#include <QString>

enum class KxXMLDefinitionSource { None, File, Repository };

// The deepest nesting of elements that a definition, or a transfer document, may have.
inline constexpr int KxXMLMaxDepth = 256;

// The text of a definition; empty when neither a file nor a P_XML row holds it. source:
// where it was found (a file or a row whose text is empty too), None when nowhere.
QString KxReadXMLDefinitionText(const QString &name, KxXMLDefinitionSource *source = nullptr);

// Reads and parses a definition. False when it does not exist (error empty), when a
// file in its place cannot be read (error names the file), or when it does not parse
// (error names the line and column). A definition found empty or blank returns false
// with an empty error and source telling where it was found: the caller decides
// whether empty means "none" or "unreadable".
bool KxLoadXMLDefinition(const QString &name, QDomDocument &document, QString *error = nullptr,
                         KxXMLDefinitionSource *source = nullptr);

// Parses a definition text (element names beginning with a digit allowed).
bool KxParseXMLDefinition(const QString &text, QDomDocument &document, QString *error = nullptr);

// Decodes definition bytes: UTF-8 with a byte-order mark or a UTF-8 prolog, else the
// system code page.
QString KxDecodeXMLDefinitionBytes(const QByteArray &bytes);

// The file a definition would be read from (it may not exist); empty without an
// environment object.
QString KxXMLDefinitionFileName(const QString &name);
