#pragma once

// The "General Field Stream" file: a line per value, so values need neither
// separators nor escapes. Layout (every line ends with CR LF, GBK text):
//   the column count N; N column names; then N value lines per record.
// Inside a name or value each CR LF is written as one TAB and read back as CR LF.

#include "framework/data/files/KxStreamFile.h"

class KxnGFSFile : public KxnStreamFile
{
    Q_OBJECT

public:
    explicit KxnGFSFile(QObject *owner = nullptr);

    // One value line; false when the file is not open or the write fell short.
    bool WriteLine(const QString &value);
    // The next line without CR, LF and trailing blanks and control characters,
    // TABs turned into CR LF; empty when the file is not open or at its end.
    QString ReadLine();

    // Seeks to the start and writes the count and the names.
    bool WriteHeader() override;
    // One line per column with the slots' texts.
    bool WriteRecord() override;
    // Opens the file when needed (raises "Can not open file [name] !" when it
    // cannot), seeks to the start and reads the count and the names, upper-cased;
    // true when at least one column was read.
    bool ReadHeader() override;
    // True when every column received a line.
    bool ReadRecord() override;

private:
    void appendLine(QByteArray &out, const QString &value) const;
};
