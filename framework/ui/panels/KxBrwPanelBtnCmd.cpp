/*
 * Splits a button line at its first "=" and its commas, so "BTN1=Post, 1, APPROVE" gives name
 * BTN1, caption Post, Kind 1 and Command APPROVE.
 */
#include "framework/ui/panels/KxBrwPanelBtnCmd.h"

#include <QStringList>

bool KxnDBBrwPanelBtnCmd::Parse(const QString &line, QString &name, QString &caption, bool &hasCommand,
                                KxnDBBrwPanelBtnCmd &command)
{
    const int eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    name = line.left(eq).trimmed();
    const QStringList parts = line.mid(eq + 1).split(u',');
    caption = parts.value(0).trimmed();
    hasCommand = parts.size() > 1;
    // The command is reset, so a line without a kind part leaves Kind 0 and Command empty; a kind
    // that is not a number also reads as 0.
    command = KxnDBBrwPanelBtnCmd{};
    if (hasCommand) {
        command.Kind = parts.value(1).trimmed().toInt();
        command.Command = parts.value(2).trimmed();
    }
    return !name.isEmpty();
}
