#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <optional>

// The journal of rows that were posted but could not be marked sent: one record identifier
// (ERI) a line, whatever other programs put into that column: UTF-8, with a backslash
// written "\\", a control character "\xHH" and a lone surrogate "\uHHHH", so that every
// line is one whole identifier and reads back exactly as it was (a blank at either end,
// lower case, Chinese, any length). A posted row's identifier is appended and on disk
// before append() returns; the whole journal is written again only when identifiers leave
// it (their marks landed) or when an append could not be completed. The file is the
// owner's only.
class UnmarkedJournal
{
public:
    void setPath(const QString &path);
    QString path() const { return m_path; }

    // The identifiers the file holds (empty when it is missing, and when it is not a plain
    // file of this user with one name: such a file is then left alone, see foreign()). *skipped counts lines that
    // are not a whole identifier (a line cut off by a crash, a line edited by hand).
    QSet<QString> load(int *skipped = nullptr);

    // Adds one identifier at the end, on disk before it returns. False with the cause; the
    // file then holds what it held before, or is written whole at the next rewrite().
    bool append(const QString &eri, QString *error);
    // Writes the identifiers whole in place of the file, which it replaces only once
    // complete and on disk; removes the file when there is none.
    bool rewrite(const QSet<QString> &eris, QString *error);

    // The file at the path is not the server's own (a link, another user's file, a second
    // name): it is neither read, written nor removed, and append() and rewrite() fail.
    bool foreign() const { return m_foreign; }
    static QString foreignText();

    // One identifier as its line (without the line end), and back; nullopt for a line that
    // is not one.
    static QByteArray encode(const QString &eri);
    static std::optional<QString> decode(QByteArrayView line);

private:
    QString m_path;
    bool m_foreign = false;
    bool m_appendable = false; // the file ends with a whole line (or is missing)
};
