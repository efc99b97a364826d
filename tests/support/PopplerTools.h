#pragma once

// Reading PDF files back in tests with poppler's tools (poppler-utils): the text of a
// file, its page count and its font list. Each answers an empty text (or -1) when the
// tool is missing or does not finish in 30 seconds.

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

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

// A word of a PDF page as pdftotext finds it, with its box in points from the page's
// top-left corner.
struct PdfWord
{
    QString text;
    QRectF box;
};

// The words of every page of the file, page by page (pdftotext -bbox); empty when the
// tool is missing or the file cannot be read.
inline QList<QList<PdfWord>> pdfWords(const QString &file)
{
    QList<QList<PdfWord>> pages;
    QXmlStreamReader xml(popplerRun(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")}));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            pages.append(QList<PdfWord>());
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            const auto a = xml.attributes();
            const double x0 = a.value(QLatin1String("xMin")).toDouble(), y0 = a.value(QLatin1String("yMin")).toDouble();
            const double x1 = a.value(QLatin1String("xMax")).toDouble(), y1 = a.value(QLatin1String("yMax")).toDouble();
            pages.last().append({xml.readElementText(), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
        }
    }
    return pages;
}
