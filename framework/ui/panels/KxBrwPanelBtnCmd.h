#pragma once

// KxnDBBrwPanelBtnCmd: the command of one function button of the browse panel, read
// from its UseButtons line "NAME=caption,kind,command" (the parts after "=" trimmed).
// Kind 1 runs the command over every selected record; a line without a kind part has
// no command object and its button only reports its click.

#include <QString>

class KxnDBBrwPanelBtnCmd
{
public:
    int Kind = 0;
    QString Command;

    // Splits a line; false for a line without "=". hasCommand is false when the line has
    // no kind part.
    static bool Parse(const QString &line, QString &name, QString &caption, bool &hasCommand,
                      KxnDBBrwPanelBtnCmd &command);
};
