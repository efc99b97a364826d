#pragma once

// KxnRptConditions: the query conditions of a report form saved per user
// (<profile>/<user>/<form name>.cnd) and read back. The file is XML without a
// declaration, one line each: "<FORMNAME>", then per control "<CTRLNAME>", its value,
// "</CTRLNAME>", and "</FORMNAME>" (names upper-cased), lines ending in CR LF, UTF-8.
// It is written through an XML writer, so a value holding "<", "&" or quotes survives.
// A value XML cannot carry as it is (half of a surrogate pair, U+FFFF, a control
// character), a value of blanks only and a value with a line end are written escaped
// (kx::XmlText, blanks escaped too) in an element marked Escaped="1". Before the file is
// replaced (in one step) the text is read back by the reader's own rules: unless every
// value comes back as the control holds it, the save is refused with the cause and the
// old file stays as it was.
//
// Controls are the form's named components in component order:
//   date edit         "yyyy/mm/dd"             saved by "all" only
//   button edit, edit text                     saved by "all" only
//   pick edit         text                     both
//   image edit        its value                both
//   radio group       item index               both (read only when not empty)
//   radio button, check box  "1" on, "0" off   both
// Reading a file that is missing, larger than kMaxFileBytes (refused before it is
// read), broken, nested deeper than the framework's XML
// readers allow (KxXMLMaxDepth) or without a root element changes nothing; a control
// without an element, or whose value it cannot take (no date, an item not listed, a
// switch neither "1" nor "0", an index out of range), keeps its value. Dates are read
// as "yyyy/mm/dd" (or "yyyy-mm-dd").

#include <QString>
#include <QtGlobal>

class QWidget;

class KxnRptConditions
{
public:
    // The largest conditions file that is read (1 MiB).
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    // The conditions file of a form for the login user. Raises KxnRuntimeError for a
    // user or form name that cannot name a file.
    static QString FileName(const QWidget *form);
    // Writes the file (its folder is made when missing). selectionOnly leaves out the
    // dates and plain texts. Raises KxnRuntimeError naming the file and the cause (the
    // old file kept) when it cannot, a text larger than kMaxFileBytes included.
    static void Save(const QWidget *form, const QString &fileName, bool selectionOnly);
    // Applies the file to the form's controls; false when it is missing or unreadable
    // (nothing changed then).
    static bool Load(QWidget *form, const QString &fileName);
};
