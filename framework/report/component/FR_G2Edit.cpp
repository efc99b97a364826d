/*
 * A picture editor dialog that works on a copy of the view's picture bytes. Loading a file or
 * clearing changes only m_bytes and the preview, and the view is written only when the dialog is
 * accepted. showPicture redraws the preview from m_bytes after each change.
 */
#include "framework/report/component/FR_G2Edit.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/report/component/frAdvPicture.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrAdvPictureEditorForm::TfrAdvPictureEditorForm(TfrAdvPictureView *view, QWidget *parent)
    : QDialog(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("frAdvPictureEditorForm"));
    setWindowTitle(QStringLiteral("图片"));
    auto *layout = new QVBoxLayout(this);
    AdvPicture1 = new QLabel(this);
    AdvPicture1->setObjectName(QStringLiteral("AdvPicture1"));
    AdvPicture1->setMinimumSize(240, 180);
    AdvPicture1->setAlignment(Qt::AlignCenter);
    AdvPicture1->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(AdvPicture1, 1);
    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Without auto-default a focused button does not become the default, so Enter does not
        // press load or clear.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    Button3 = button("Button3", QStringLiteral("装入(&L)..."));
    Button4 = button("Button4", QStringLiteral("清除(&C)"));
    buttons->addStretch(1);
    Button1 = button("Button1", QStringLiteral("确认"));
    Button2 = button("Button2", QStringLiteral("取消"));
    layout->addLayout(buttons);
    connect(Button3, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QString(), QString(), FileFilter());
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly, true);
        // A cancelled file dialog leaves the picture unchanged.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            LoadFile(dialog.selectedFiles().first());
    });
    connect(Button4, &QPushButton::clicked, this, &TfrAdvPictureEditorForm::ClearPicture);
    connect(Button1, &QPushButton::clicked, this, &TfrAdvPictureEditorForm::accept);
    connect(Button2, &QPushButton::clicked, this, &TfrAdvPictureEditorForm::reject);
    // A null view, or one with no picture, starts the editor empty.
    if (m_view && !m_view->IsEmpty())
        m_bytes = TfrAdvPictureView::StreamBytes(m_view->PictureStream());
    showPicture();
}

QString TfrAdvPictureEditorForm::FileFilter()
{
    return QStringLiteral("图片文件 (*.bmp *.jpg *.gif *.ico *.wmf *.emf);;所有文件 (*.*)");
}

bool TfrAdvPictureEditorForm::LoadFile(const QString &fileName)
{
    QString error;
    const QByteArray bytes = TfrAdvPictureView::ReadPictureFile(fileName, &error);
    // ReadPictureFile signals failure with empty bytes; its error text goes into the warning.
    if (bytes.isEmpty()) {
        // The picture stays as it was; the user is told why.
        ShowKxnWarning(QStringLiteral("~~") + error, windowTitle());
        return false;
    }
    m_bytes = bytes;
    showPicture();
    return true;
}

void TfrAdvPictureEditorForm::ClearPicture()
{
    m_bytes.clear();
    showPicture();
}

void TfrAdvPictureEditorForm::accept()
{
    if (m_view) {
        // BeforeChange runs before either change to the view; with no view the dialog only closes.
        if (BeforeChange)
            BeforeChange();
        // Empty bytes clear the view's picture instead of storing an empty picture.
        if (m_bytes.isEmpty())
            m_view->ClearPicture();
        else
            m_view->SetPictureData(m_bytes);
    }
    QDialog::accept();
}

void TfrAdvPictureEditorForm::showPicture()
{
    const QImage img = TfrAdvPictureView::Decode(m_bytes);
    if (img.isNull()) {
        AdvPicture1->setPixmap(QPixmap());
        // Bytes that do not decode still show a placeholder text, so the user sees that a picture
        // is kept; no bytes show a blank label.
        AdvPicture1->setText(m_bytes.isEmpty() ? QString() : QStringLiteral("[图片]"));
        return;
    }
    // Scaled to the label's minimum size (240 by 180) with the aspect ratio kept, not to its
    // current size.
    AdvPicture1->setPixmap(QPixmap::fromImage(img.scaled(AdvPicture1->minimumSize(), Qt::KeepAspectRatio)));
}
