#pragma once

// Where grids and tree lists keep their layouts: in the user's folder of the
// profile folder (ProfilePath + user id), one file for the layouts of all
// grids ("DBGrid.ini") and one for their sizes ("DBGridProp.ini"); tree lists
// have "TreeList.ini" and "TreeListProp.ini".
//
// A grid reads the user's layout file; a user who has none gets, in share
// modes 1 and 2, the copy the share server keeps of the user's file (fetched
// once per program run for every grid), else the layout shipped for everybody
// in the "Default" folder. The first save copies the Default file into the
// user's folder before writing into it, and in share modes the saved file goes
// to the share server. Tree lists have neither Default nor server copies.
//
// The user id names a folder only when it is a plain file name (KxUserFiles.h:
// no separators, no "..", nothing a file name cannot hold); any other id reads and
// writes no layout. Sections are written in one atomic replacement of the file.

#include <QList>
#include <QPair>
#include <QString>

class KxGridLayoutFiles
{
public:
    struct Kind
    {
        QString layoutFile;
        QString propFile;
        bool defaultFallback = false;
        bool shared = false;
    };
    static Kind grid();
    static Kind treeList();

    // ProfilePath + user id + "/"; empty, with the reason in error, without an
    // environment object or when the user id cannot name a folder.
    static QString userFolder(QString *error = nullptr);
    static QString defaultFolder();

    // The folder whose layout file is read (see above); empty when none has one.
    static QString folderToLoad(const Kind &kind);
    // The user's folder, ready for a save: created, the Default layout copied in
    // when the user has none. Throws std::runtime_error with the cause.
    static QString folderToSave(const Kind &kind);
    // Sends the folder's layout file to the share server (share modes 1 and 2);
    // false when it did not arrive.
    static bool upload(const Kind &kind, const QString &folder);

    // Replaces one section of an INI file (created when missing) by the entries,
    // in one atomic step; the file's other lines read as they did. The file is saved in
    // one encoding (UTF-8 with its mark; a GBK file is converted whole), so saving one
    // section never changes how the others read. Throws std::runtime_error whose text says in
    // Chinese which file (its name) and why; the log keeps the full path and the system's cause.
    static void writeSection(const QString &fileName, const QString &section,
                             const QList<QPair<QString, QString>> &entries);

    // Font sizes of grids and tree lists, as stored or stepped by "font larger/smaller",
    // stay within these points.
    static constexpr int MinFontSize = 1;
    static constexpr int MaxFontSize = 72;
    static int boundedFontSize(int size) { return qBound(MinFontSize, size, MaxFontSize); }
};
