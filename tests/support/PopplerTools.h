#pragma once

// Reading PDF files back in tests with poppler's tools (poppler-utils): the text of a
// file, its page count and its font list. Each answers an empty text (or -1) when the
// tool is missing or does not finish in 30 seconds.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline bool popplerInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty();
}

inline QString popplerRun(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the file, laid out as on its pages.
inline QString pdfText(const QString &file)
{
    return popplerRun(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
}

// The text of the file in the order its pages draw it (a memo's lines one after
// another, whatever lies beside them).
inline QString pdfRawText(const QString &file)
{
    return popplerRun(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")});
}

inline int pdfPageCount(const QString &file)
{
    const QString info = popplerRun(QStringLiteral("pdfinfo"), {file});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Whether the file embeds a font whose name holds the text (pdffonts' "emb" column).
inline bool pdfEmbedsFont(const QString &file, const QString &nameHolds)
{
    const QStringList lines = popplerRun(QStringLiteral("pdffonts"), {file}).split(u'\n');
    for (const QString &line : lines) {
        if (!line.contains(nameHolds, Qt::CaseInsensitive))
            continue;
        // name type [type] encoding emb sub uni object ID: "emb" is the fifth column from the end.
        const QStringList cols = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (cols.size() >= 5 && cols[cols.size() - 5] == QLatin1String("yes"))
            return true;
    }
    return false;
}
