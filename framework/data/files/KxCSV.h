#pragma once

// The comma-separated stream file: the first line holds the column names, every
// further line one record. Values are separated by commas, optionally enclosed in
// double quotes, and protected by backslash escapes; line breaks inside values
// are folded into TABs (and read back as CR LF).
//
// Every value read is cleaned as files of this format expect: CRs and LFs are removed,
// then blanks and control characters at its end; a TAB becomes CR LF and the text
// "<COMMA>" (how other programs write a comma) a comma. A record value therefore reads
// back as it was written but for that: TABs and line breaks (CR LF or a lone LF) come
// back as CR LF, lone CRs are lost, blanks and control characters at the end are lost (a
// line break at the very end too), and "<COMMA>" comes back as a comma.
//
// Escaping works on the text, not on its bytes, so a GBK trail byte 0x5C is never
// taken for a backslash and a real backslash after a Chinese character is always
// escaped. With quotes and without escapes (spreadsheet exchange) a quote inside
// a value is doubled; the reader takes two quotes inside quotes as one.

#include "framework/data/files/KxStreamFile.h"

class KxnCSVFile : public KxnStreamFile
{
    Q_OBJECT
    Q_PROPERTY(QString EscapeChars READ EscapeChars WRITE SetEscapeChars)
    Q_PROPERTY(bool isQuoted READ isQuoted WRITE SetIsQuoted)
    Q_PROPERTY(bool isGuardFormulas READ isGuardFormulas WRITE SetIsGuardFormulas)

public:
    explicit KxnCSVFile(QObject *owner = nullptr);

    // The characters a backslash protects (default: quote, comma, backslash);
    // empty switches escaping off.
    QString EscapeChars() const { return m_escapeChars; }
    void SetEscapeChars(const QString &chars);
    bool isQuoted() const { return m_isQuoted; }
    void SetIsQuoted(bool on) { m_isQuoted = on; }
    // Files meant for spreadsheet programs: a record value that would be taken for a
    // formula (first character "=", "+", "-", "@", TAB or CR, and not a plain number)
    // is written with a leading "'" so that it opens as text. Off by default: the
    // file then holds the values exactly.
    bool isGuardFormulas() const { return m_isGuardFormulas; }
    void SetIsGuardFormulas(bool on) { m_isGuardFormulas = on; }
    // The most values a line read may hold (65536 by default): a line with more raises
    // an error instead of filling memory with empty values.
    int MaxValueCount() const { return m_maxValueCount; }
    void SetMaxValueCount(int count) { m_maxValueCount = qMax(count, 1); }
    // The values of the last record read.
    const QStringList &Values() const { return m_values; }

    // One line of values; false, writing nothing, when the file is not open, and
    // false when the write fell short.
    bool WriteLine(const QStringList &values);
    // Empties the list and reads one line into it; true when a line was read. Raises
    // EKxnStreamError for a line of more than MaxValueCount values.
    bool ReadLine(QStringList &values);

    // Seeks to the start and writes the column names.
    bool WriteHeader() override;
    // Opens the file when needed (raises "file [name] open error !" when it cannot),
    // seeks to the start and takes the columns from the first line, upper-cased.
    bool ReadHeader() override;
    bool ReadRecord() override;
    bool WriteRecord() override;

private:
    bool writeLine(const QStringList &values, bool header);
    QString cleanValue(const QByteArray &bytes) const;

    QString m_escapeChars = QStringLiteral("\",\\");
    QByteArray m_escapeBytes = QByteArrayLiteral("\",\\");
    bool m_isQuoted = true;
    bool m_isGuardFormulas = false;
    int m_maxValueCount = 65536;
    qsizetype m_lastLineSize = 0;
    QStringList m_values;
};
