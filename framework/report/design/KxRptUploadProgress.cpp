/*
 * Shows an upload's progress in a dialog that is driven only by the transfer's signals.
 * uploadProgress sets the bar in whole KiB, and uploadFinished resets and hides the dialog. Cancel
 * stops the transfer, if it still exists.
 */
#include "framework/report/design/KxRptUploadProgress.h"

#include "framework/core/env/KxShareChannel.h"
#include "framework/report/design/KxRptDesignTransfer.h"

KxnRptUploadProgress::KxnRptUploadProgress(KxnRptDesignTransfer *transfer, QWidget *parent)
    : QProgressDialog(QStringLiteral("报表格式上传到服务器..."), QStringLiteral("取消"), 0, 100, parent)
    , m_transfer(transfer)
{
    setObjectName(QStringLiteral("KxRptUploadProgress"));
    setWindowTitle(QStringLiteral("上传报表格式"));
    setWindowModality(Qt::ApplicationModal);
    setMinimumDuration(kShowAfterMs);
    // With auto reset and auto close off, only uploadFinished hides the dialog.
    setAutoReset(false);
    setAutoClose(false);
    reset(); // hidden until an upload starts
    // The share channel lets the cancel button through while it waits.
    transfer->channel()->setInteractiveWaits(true);
    connect(transfer, &KxnRptDesignTransfer::uploadProgress, this, [this](qint64 sent, qint64 total) {
        // Example: with total 5000 and sent 2048, the maximum is 5 and the value is 2. A total of
        // 0 gives a maximum of 1.
        setMaximum(int(qMax<qint64>(total, 1) / 1024 + 1));
        setValue(int(sent / 1024));
    });
    connect(transfer, &KxnRptDesignTransfer::uploadFinished, this, [this] {
        reset();
        hide();
    });
    connect(this, &QProgressDialog::canceled, this, [this] {
        if (m_transfer)
            m_transfer->cancel();
    });
}
