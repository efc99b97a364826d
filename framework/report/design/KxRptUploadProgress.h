#pragma once

// KxnRptUploadProgress: the window the report designer shows while a saved template
// goes to the share server ("上传报表格式"): how much of it went, and "取消", which
// ends the upload (the template stays saved locally). It opens shortly after an
// upload starts, modal, so nothing else is touched meanwhile, and closes with it.

#include <QPointer>
#include <QProgressDialog>

class KxnRptDesignTransfer;

class KxnRptUploadProgress : public QProgressDialog
{
    Q_OBJECT
public:
    KxnRptUploadProgress(KxnRptDesignTransfer *transfer, QWidget *parent = nullptr);

    static constexpr int kShowAfterMs = 300;

private:
    QPointer<KxnRptDesignTransfer> m_transfer;
};
