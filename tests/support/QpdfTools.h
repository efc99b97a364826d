#pragma once

// Checking written PDF files in tests with qpdf: the syntax check, and what the file's
// objects hold as qpdf reads them (its JSON view of every object), so that a test sees
// the actions a viewer would run, not the bytes a string might merely contain.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline bool qpdfInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty();
}

// qpdf --check: true when the file has no error and no warning; output gets what
// qpdf said.
inline bool qpdfCheck(const QString &file, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    const bool finished = p.waitForFinished(30000);
    const QString said = QString::fromUtf8(p.readAll());
    if (output)
        *output = said;
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
           && !said.contains(QLatin1String("WARNING"), Qt::CaseInsensitive);
}

// What a PDF holds that a viewer acts on.
struct PdfActions
{
    QStringList kinds;     // the /S of every action dictionary ("/URI" ...)
    QStringList uris;      // the /URI of every URI action, as the file holds it
    QStringList forbidden; // keys and names no report should hold: /JS, /OpenAction, /AA, /Launch ...
    QString error;         // qpdf's complaint when the file could not be read
};

namespace qpdf_detail {

inline QString jsonString(const QJsonValue &v)
{
    const QString s = v.toString();
    if (s.startsWith(QLatin1String("u:")))
        return s.mid(2);
    if (s.startsWith(QLatin1String("b:")))
        return QString::fromLatin1(QByteArray::fromHex(s.mid(2).toLatin1()));
    return s;
}

inline void walk(const QJsonValue &v, const QString &key, PdfActions &out)
{
    static const QStringList badKeys{QStringLiteral("/JS"), QStringLiteral("/OpenAction"), QStringLiteral("/AA")};
    static const QStringList badNames{QStringLiteral("/JavaScript"), QStringLiteral("/Launch"), QStringLiteral("/SubmitForm"),
                                      QStringLiteral("/ImportData"), QStringLiteral("/GoToR"), QStringLiteral("/GoToE"),
                                      QStringLiteral("/ResetForm"), QStringLiteral("/Rendition"), QStringLiteral("/Sound"),
                                      QStringLiteral("/Movie")};
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (key == QLatin1String("/A") || o.value(QStringLiteral("/Type")).toString() == QLatin1String("/Action")
            || (o.contains(QStringLiteral("/S")) && o.contains(QStringLiteral("/URI")))) {
            out.kinds << o.value(QStringLiteral("/S")).toString();
            if (o.contains(QStringLiteral("/URI")))
                out.uris << jsonString(o.value(QStringLiteral("/URI")));
        }
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (badKeys.contains(it.key()))
                out.forbidden << it.key();
            walk(it.value(), it.key(), out);
        }
    } else if (v.isArray()) {
        for (const QJsonValue &e : v.toArray())
            walk(e, key, out);
    } else if (v.isString() && badNames.contains(v.toString())) {
        out.forbidden << v.toString();
    }
}

} // namespace qpdf_detail

// The objects of a file as qpdf reads them (qpdf's JSON, its "qpdf" part); an empty
// array and error set when the file could not be read.
inline QJsonArray qpdfObjects(const QString &file, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        if (error->isEmpty())
            *error = QStringLiteral("qpdf did not read the file");
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parseError);
    if (doc.isNull()) {
        *error = parseError.errorString();
        return {};
    }
    return doc.object().value(QStringLiteral("qpdf")).toArray();
}

// How many images the file holds (image streams), or -1 when it could not be read.
inline int pdfImageCount(const QString &file)
{
    QString error;
    const QJsonArray parts = qpdfObjects(file, &error);
    if (!error.isEmpty())
        return -1;
    int images = 0;
    for (const QJsonValue &part : parts) {
        const QJsonObject objects = part.toObject();
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            const QJsonObject dict = it.value().toObject().value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject();
            images += dict.value(QStringLiteral("/Subtype")).toString() == QLatin1String("/Image");
        }
    }
    return images;
}

// Every action of the file, read through qpdf's JSON view of its objects.
inline PdfActions pdfActions(const QString &file)
{
    PdfActions out;
    const QJsonArray parts = qpdfObjects(file, &out.error);
    if (!out.error.isEmpty())
        return out;
    for (const QJsonValue &part : parts) {
        const QJsonObject objects = part.toObject();
        for (auto it = objects.begin(); it != objects.end(); ++it)
            if (it.key().startsWith(QLatin1String("obj:")) || it.key() == QLatin1String("trailer"))
                qpdf_detail::walk(it.value(), QString(), out);
    }
    return out;
}
