#pragma once

// The generated round trip of the CSV writer and reader: files of random records made of
// the texts a user meets and the characters the format gives a meaning to, written with
// one of the settings the framework writes with (quoted and escaped; quoted without
// escapes for spreadsheets; escaped without quotes for the barcode program), then read
// back and compared with what must come back:
//  - a record holding half of a surrogate pair (no character) is refused and nothing of
//    it is written; every other record is written;
//  - every value of a written record reads back as the writer folds it and the reader
//    cleans it: line breaks (CR LF, a lone LF) are folded into TABs; then lone CRs are
//    lost, blanks and control characters at the end are lost, TABs come back as CR LF and
//    the text "<COMMA>" as a comma (see expectedBack);
//  - the header reads back as the column names, and the file ends after the last record.

#include "framework/data/files/KxCSV.h"
#include "tests/support/UserTextPieces.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringList>

namespace csvrt {

struct Outcome
{
    int files = 0;
    int records = 0;
    int refused = 0;
    QStringList mismatches;
};

// A text with its code units spelled out, for a mismatch report.
inline QString spelled(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return u'"' + out + u'"';
}

inline bool holdsHalfPair(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// What a written record value reads back as, worked out character by character.
inline QString expectedBack(const QString &written)
{
    // The writer: a CR LF pair and then a lone LF become one TAB; a lone CR stays.
    QString folded;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QChar c = written.at(i);
        if (c == u'\r' && i + 1 < written.size() && written.at(i + 1) == u'\n') {
            folded += u'\t';
            ++i;
        } else if (c == u'\n') {
            folded += u'\t';
        } else {
            folded += c;
        }
    }
    // The reader: every CR and LF goes, ...
    QString v;
    for (const QChar c : std::as_const(folded))
        if (c != u'\r' && c != u'\n')
            v += c;
    // ... then every blank or control character (up to U+0020) at the end, ...
    while (!v.isEmpty() && v.back().unicode() <= 0x20)
        v.chop(1);
    // ... then each TAB becomes CR LF, and each "<COMMA>", from left to right, a comma.
    QString out;
    const QString comma = QStringLiteral("<COMMA>");
    for (qsizetype i = 0; i < v.size();) {
        if (v.at(i) == u'\t') {
            out += QStringLiteral("\r\n");
            ++i;
        } else if (QStringView(v).mid(i).startsWith(comma)) {
            out += u',';
            i += comma.size();
        } else {
            out += v.at(i);
            ++i;
        }
    }
    return out;
}

// The pieces values are made of: the texts a user meets and the characters the format
// itself gives a meaning to.
inline QStringList valuePieces()
{
    QStringList pieces = userTextPieces();
    pieces << QStringLiteral("\"") << QStringLiteral(",") << QStringLiteral("\\") << QStringLiteral("\" ")
           << QStringLiteral("\"\"") << QStringLiteral("\",") << QStringLiteral("<COMMA>") << QStringLiteral("  ")
           << QString::fromUtf8("乗") /* GBK trail byte 0x5C */ << QStringLiteral("x") << QString::fromUtf8("名称")
           << QStringLiteral("\\\"") << QStringLiteral("\\,") << QStringLiteral("<COM") << QStringLiteral("MA>");
    return pieces;
}

// Writes and reads `files` files from `seed` in `folder`; the mismatches say what differed.
inline Outcome run(quint32 seed, int files, const QString &folder)
{
    Outcome out;
    QRandomGenerator rng(seed);
    const QStringList pieces = valuePieces();
    QStringList whole;   // the pieces without halves of surrogate pairs
    for (const QString &p : pieces)
        if (!holdsHalfPair(p))
            whole << p;
    const QString fileName = QDir(folder).filePath(QStringLiteral("roundtrip.csv"));
    for (int f = 0; f < files; ++f) {
        const int kind = rng.bounded(3);
        const bool quoted = kind != 2;
        const QString escapes = kind == 1 ? QString() : QStringLiteral("\",\\");
        const QString where = QStringLiteral("seed %1, file %2 (%3)")
                                  .arg(seed)
                                  .arg(f)
                                  .arg(kind == 0 ? QStringLiteral("quoted, escaped")
                                                 : kind == 1 ? QStringLiteral("quoted, no escapes")
                                                             : QStringLiteral("unquoted, escaped"));
        const int columns = 1 + rng.bounded(5);
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names << QStringLiteral("C%1").arg(c);
        QList<QStringList> written;
        {
            KxnCSVFile csv;
            csv.SetFileName(fileName);
            csv.SetIsQuoted(quoted);
            csv.SetEscapeChars(escapes);
            if (!csv.OpenCreateAlways()) {
                out.mismatches << where + QStringLiteral(": the file could not be created");
                return out;
            }
            for (const QString &name : std::as_const(names))
                csv.AddField(name);
            if (!csv.WriteHeader())
                out.mismatches << where + QStringLiteral(": the header was not written");
            const int records = rng.bounded(12);
            for (int r = 0; r < records; ++r) {
                QStringList values;
                bool half = false;
                for (int c = 0; c < columns; ++c) {
                    // One value in ten may hold half of a pair (and its record be refused).
                    values << randomText(rng, rng.bounded(10) == 0 ? pieces : whole, 8);
                    half = half || holdsHalfPair(values.last());
                    csv.Fields(c)->Text = values.last();
                }
                bool refused = false;
                try {
                    if (!csv.WriteRecord())
                        out.mismatches << where + QStringLiteral(", record %1: the write failed").arg(r);
                } catch (const EKxnStreamError &) {
                    refused = true;
                }
                if (refused != half) {
                    QStringList shown;
                    for (const QString &v : std::as_const(values))
                        shown << spelled(v);
                    out.mismatches << where
                                          + QStringLiteral(", record %1 %2: %3").arg(r).arg(shown.join(u','),
                                                                                         refused ? QStringLiteral("refused")
                                                                                                 : QStringLiteral("written"));
                }
                if (refused)
                    ++out.refused;
                else
                    written << values;
            }
            csv.Close();
        }
        KxnCSVFile csv;
        csv.SetFileName(fileName);
        csv.SetIsQuoted(quoted);
        csv.SetEscapeChars(escapes);
        if (!csv.ReadHeader() || csv.FieldCount() != columns) {
            out.mismatches << where + QStringLiteral(": the header read back as %1 columns").arg(csv.FieldCount());
            continue;
        }
        for (int c = 0; c < columns; ++c)
            if (csv.FieldNames(c) != names.at(c))
                out.mismatches << where + QStringLiteral(": column %1 read back as %2").arg(c).arg(csv.FieldNames(c));
        for (qsizetype r = 0; r < written.size(); ++r) {
            if (!csv.ReadRecord()) {
                out.mismatches << where + QStringLiteral(": the file ended before record %1").arg(r);
                break;
            }
            const QStringList &values = written.at(r);
            if (csv.Values().size() != values.size()) {
                out.mismatches << where + QStringLiteral(", written record %1: %2 values read back, %3 written")
                                              .arg(r)
                                              .arg(csv.Values().size())
                                              .arg(values.size());
                continue;
            }
            for (int c = 0; c < columns; ++c) {
                const QString expected = expectedBack(values.at(c));
                if (csv.Values().at(c) != expected)
                    out.mismatches << where
                                          + QStringLiteral(", written record %1, column %2: wrote %3, expected %4, read %5")
                                                .arg(r)
                                                .arg(c)
                                                .arg(spelled(values.at(c)), spelled(expected),
                                                     spelled(csv.Values().at(c)));
            }
            ++out.records;
        }
        if (csv.ReadRecord())
            out.mismatches << where + QStringLiteral(": a line more than was written");
        ++out.files;
    }
    return out;
}

} // namespace csvrt
