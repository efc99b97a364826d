#pragma once

// KxBarcodePrint: barcode printing from a browse grid. The selected records go into a
// CSV file (the fields the user may see plus "份数", the number of copies) in the folder
// the settings store names, and the barcode program is started on it with "/TOVIN"
// (design) or "/TOVINING" (print directly).
//
// The program is taken from the local configuration, "Barcode.ini" beside the
// executable (section [Barcode], key MainExe), never from the shared database, and it
// is started without a shell with the file as one argument. The settings store says
// whether barcode printing is on (BARCODE_ACTIVE), for which tables
// (BARCODE_SUPPORT_TBLS) and where the file goes (BARCODE_CSV_PATH).

#include <QList>
#include <QString>
#include <QStringList>

namespace kx {
class DataSet;
}

class KxBarcodePrint
{
public:
    enum Command { Design = 901, Print = 902 };

    struct Settings
    {
        bool active = false;
        QStringList tables;   // upper-cased
        QString csvFolder;    // absolute, with "/"
        QString program;      // absolute path of an existing file; empty when not configured
    };

    // The settings in force (inactive without a settings store).
    static Settings settings();
    // The program of the local configuration file (empty when missing or not a file).
    static QString localProgram(const QString &exeFolder);
    // Whether the items belong in the layout menu of a grid over table.
    static bool offeredFor(const Settings &s, const QString &table);

    // Why barcode printing cannot run with these settings (no program, no folder); empty
    // when it can.
    static QString missingSetting(const Settings &s);

    // Writes folder/<table>.csv with the data set's fields named (in the data set's order)
    // and "份数" for the records of the bookmarks, in that order: values separated by
    // commas, protected by backslash escapes, without quotes, in code page 936 (GBK, the
    // euro sign as 0x80: what the barcode program reads). The data set's position is
    // restored. Answers the file. Raises with the cause when the table name or folder is
    // not usable, a value holds a character GBK lacks (the message names the row, the
    // field and the character) or writing fails; the previous file then stays as it was.
    static QString writeCsv(kx::DataSet *dataSet, const QStringList &fieldNames, const QList<quint64> &bookmarks,
                            const QString &folder, const QString &table, int copies);
    // The program's arguments for a command.
    static QStringList arguments(const QString &csvFile, Command command);
    // Starts the program detached; false when it could not be started.
    static bool start(const QString &program, const QString &csvFile, Command command);
};
