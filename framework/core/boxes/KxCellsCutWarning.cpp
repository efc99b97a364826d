/*
 * Shows one warning with the number of cut cell texts, only when that number is positive.
 */
#include "framework/core/boxes/KxCellsCutWarning.h"

#include "framework/core/boxes/KXMsgBox.h"

void ShowKxnCellsCutWarning(int cutCells)
{
    if (cutCells > 0)
        ShowKxnWarning(QStringLiteral("%1 个储存格的文字超过 32,767 个字元, 已截断.").arg(cutCells),
                       QStringLiteral("提示"));
}
