/*
 * Writes and reads comma-separated lines for the stream file. writeLine folds line breaks into
 * TABs, optionally guards formulas, quotes and escapes each value, then encodes and writes the
 * line. ReadLine cuts trailing blanks before CR LF, splits the bytes with the escape bytes and
 * cleans each part back into text. The header and record methods move names and field texts
 * through these two, then call the base class step.
 */
#include "framework/data/files/KxCSV.h"

#include "framework/core/text/KxTextUtil.h"
#include "platform/vcl/SpreadsheetText.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// True for a line break, backslash, quote or comma; any other value is copied unchanged.
bool needsWork(const QString &value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == u'\\' || u == u'"' || u == u',')
            return true;
    }
    return false;
}

} // namespace

KxnCSVFile::KxnCSVFile(QObject *owner) : KxnStreamFile(owner)
{
    SetFileDefaultExt(QStringLiteral(".CSV"));
    SetFileFilter(QStringLiteral("Comma Seprated Value (*.csv)|*.csv"));
    SetCrLfMode(true);
}

void KxnCSVFile::SetEscapeChars(const QString &chars)
{
    m_escapeChars = chars;
    // The encoded form is kept for SplitCSVLine, which splits bytes on reading.
    m_escapeBytes = EncodeText(chars);
}

bool KxnCSVFile::writeLine(const QStringList &values, bool header)
{
    if (!IsOpen())
        return false;
    const bool escape = !m_escapeChars.isEmpty();
    QString line;
    // Sized from the previous line, so lines of similar length rarely grow the buffer.
    line.reserve(m_lastLineSize + 16);
    bool first = true;
    for (const QString &given : values) {
        // Line breaks are folded first, so that the formula guard sees the value as it
        // is written ("\n=1+1" goes out as "\t=1+1", which a spreadsheet would run).
        QString value = given;
        if (value.contains(u'\r') || value.contains(u'\n')) {
            // CR LF pairs are folded first so each becomes one TAB, not two: "a\r\nb\nc" becomes
            // "a\tb\tc". Only a header loses its lone CRs; a record writes them raw.
            value.replace(kCrLf, QStringLiteral("\t"));
            if (header)
                value.remove(u'\r');
            value.replace(u'\n', u'\t');
        }
        if (m_isGuardFormulas && !header)
            value = kx::spreadsheetSafeText(value);
        if (!first)
            line += u',';
        first = false;
        if (m_isQuoted)
            line += u'"';
        if (!needsWork(value)) {
            line += value;
        } else {
            QString v = value;
            // The backslash is doubled first, so the backslashes added before quotes and commas
            // are not doubled again: a"b,c goes out as a\"b\,c.
            if (escape) {
                v.replace(u'\\', QStringLiteral("\\\\"));
                v.replace(u'"', QStringLiteral("\\\""));
                v.replace(u',', QStringLiteral("\\,"));
            } else if (m_isQuoted) {
                v.replace(u'"', QStringLiteral("\"\""));
            }
            line += v;
        }
        if (m_isQuoted)
            line += u'"';
    }
    // Measured without the CR LF, as the size hint for the next line.
    m_lastLineSize = line.size();
    line += QLatin1String("\r\n");
    return WriteBytes(EncodeText(line));
}

bool KxnCSVFile::WriteLine(const QStringList &values)
{
    return writeLine(values, false);
}

QString KxnCSVFile::cleanValue(const QByteArray &bytes) const
{
    // CRs and LFs go, then blanks and control characters at the end; a TAB (a folded line
    // break) comes back as CR LF and the text "<COMMA>", which other programs write for a
    // comma, as a comma.
    QString v = DecodeText(bytes);
    v.remove(u'\r');
    v.remove(u'\n');
    v = TrimRightCRLF(v);
    if (v.contains(u'\t'))
        v.replace(u'\t', kCrLf);
    if (v.contains(QLatin1String("<COMMA>")))
        v.replace(QLatin1String("<COMMA>"), QLatin1String(","));
    return v;
}

bool KxnCSVFile::ReadLine(QStringList &values)
{
    values.clear();
    QByteArray raw;
    if (!ReadRawLine(raw))
        return false;
    // Only a line ending in CR LF loses its trailing blanks: "a,b  \r\n" leaves "a,b". A last line
    // without CR LF keeps them.
    if (raw.endsWith("\r\n")) {
        qsizetype n = raw.size() - 2;
        while (n > 0 && raw.at(n - 1) == ' ')
            --n;
        raw.truncate(n);
    }
    const QByteArrayList parts = SplitCSVLine(raw, m_escapeBytes, true, m_maxValueCount);
    if (parts.size() > m_maxValueCount)
        throw EKxnStreamError(
            QStringLiteral("File %1: a line holds more than %2 values").arg(FileName()).arg(m_maxValueCount));
    values.reserve(parts.size());
    for (const QByteArray &part : parts)
        values << cleanValue(part);
    return !values.isEmpty();
}

bool KxnCSVFile::WriteHeader()
{
    bool ok = false;
    if (IsOpen()) {
        SeekFromBegin(0);
        QStringList names;
        names.reserve(FieldCount());
        for (int i = 0; i < FieldCount(); ++i)
            names << FieldNames(i);
        ok = writeLine(names, true);
    }
    // The base step runs even when the file is not open; the result is then false.
    KxnStreamFile::WriteHeader();
    return ok;
}

bool KxnCSVFile::ReadHeader()
{
    ClearFields();
    if (!IsOpen() && !OpenExisting())
        throw EKxnStreamError(QStringLiteral("file [") + FileName() + QStringLiteral("] open error !"));
    SeekFromBegin(0);
    const bool ok = ReadLine(m_values);
    // The names stay in m_values until the first ReadRecord overwrites them.
    for (const QString &name : std::as_const(m_values))
        AddField(name.toUpper());
    KxnStreamFile::ReadHeader();
    return ok;
}

bool KxnCSVFile::ReadRecord()
{
    const bool ok = ReadLine(m_values);
    // After a failed read the list is empty, since ReadLine clears it first, so empty values are
    // set.
    SetValues(m_values);
    KxnStreamFile::ReadRecord();
    return ok;
}

bool KxnCSVFile::WriteRecord()
{
    if (!IsOpen())
        return false;
    QStringList texts;
    texts.reserve(FieldCount());
    for (int i = 0; i < FieldCount(); ++i)
        texts << Fields(i)->Text;
    const bool ok = writeLine(texts, false);
    KxnStreamFile::WriteRecord();
    return ok;
}
