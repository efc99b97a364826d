/*
 * Reads and writes the GFS layout, one value per line, on top of the stream file's buffered
 * GB18030 line I/O. Every value line goes through appendLine, which folds CR LF into a TAB,
 * encodes the text and ends the line; ReadLine undoes the folding. The header operations come
 * before the record ones. WriteHeader seeks to the start and writes the count and the names.
 * ReadHeader rebuilds the column list, which ReadRecord then fills with one line per column.
 */
#include "framework/data/files/KxGFS.h"

#include "framework/core/text/KxTextUtil.h"
#include "platform/vcl/DelphiFormat.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

KxnGFSFile::KxnGFSFile(QObject *owner) : KxnStreamFile(owner)
{
    SetFileDefaultExt(QStringLiteral(".GFS"));
    SetFileFilter(QStringLiteral("General Field Stream file (*.gfs)|*.gfs"));
    SetCrLfMode(true);
}

// Folding CR LF into a TAB keeps a multi-line value on one physical line, so a reader's count of
// one line per value stays right.
void KxnGFSFile::appendLine(QByteArray &out, const QString &value) const
{
    if (value.contains(kCrLf)) {
        QString v = value;
        v.replace(kCrLf, QStringLiteral("\t"));
        out += EncodeText(v);
    } else {
        out += EncodeText(value);
    }
    out += "\r\n";
}

bool KxnGFSFile::WriteLine(const QString &value)
{
    if (!IsOpen())
        return false;
    QByteArray bytes;
    appendLine(bytes, value);
    return WriteBytes(bytes);
}

QString KxnGFSFile::ReadLine()
{
    QByteArray raw;
    if (!ReadRawLine(raw))
        return {};
    QString v = DecodeText(raw);
    v.remove(u'\r');
    v.remove(u'\n');
    v = TrimRightCRLF(v);
    if (v.contains(u'\t'))
        v.replace(u'\t', kCrLf);
    return v;
}

bool KxnGFSFile::WriteHeader()
{
    bool ok = false;
    if (IsOpen()) {
        SeekFromBegin(0);
        QByteArray bytes;
        appendLine(bytes, QString::number(FieldCount()));
        for (int i = 0; i < FieldCount(); ++i)
            appendLine(bytes, FieldNames(i));
        ok = WriteBytes(bytes);
    }
    // The base runs even when the file was not open, so OnWriteHeader fires although nothing was
    // written.
    KxnStreamFile::WriteHeader();
    return ok;
}

bool KxnGFSFile::WriteRecord()
{
    // The record's lines go out in one write.
    QByteArray bytes;
    for (int i = 0; i < FieldCount(); ++i)
        appendLine(bytes, Fields(i)->Text);
    const bool ok = WriteBytes(bytes);
    KxnStreamFile::WriteRecord();
    return ok;
}

bool KxnGFSFile::ReadHeader()
{
    ClearFields();
    if (!IsOpen() && !OpenExisting())
        throw EKxnStreamError(QStringLiteral("Can not open file [") + FileName() + QStringLiteral("] !"));
    SeekFromBegin(0);
    const QString countLine = ReadLine();
    // An empty first line counts as zero columns, so no names are read and the result is false.
    const int count = countLine.isEmpty() ? 0 : StrToInt(countLine);
    for (int i = 0; i < count; ++i) {
        const QString name = ReadLine();
        // An empty name ends the list early; the columns read so far stay.
        if (name.isEmpty())
            break;
        QString upper = name;
        // Only ASCII letters are upper-cased; every other character keeps its case.
        for (QChar &c : upper) {
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 'a' + 'A');
        }
        AddField(upper);
    }
    KxnStreamFile::ReadHeader();
    return FieldCount() > 0;
}

bool KxnGFSFile::ReadRecord()
{
    int pos = 0;
    const int n = FieldCount();
    while (pos < n) {
        const QString value = ReadLine();
        Fields(pos)->Text = value;
        // Only a line with a non-zero LineLength moves on to the next column; otherwise the same
        // slot is read again.
        if (LineLength() > 0)
            ++pos;
        if (ErrorFlag())
            break;
    }
    // The number of slots filled, so a record cut short by an error reports fewer values and
    // answers false.
    setValueCount(pos);
    KxnStreamFile::ReadRecord();
    return pos == n;
}
