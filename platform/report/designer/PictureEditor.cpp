/*
 * Edits a view's Picture property as raw file bytes held in m_data, a copy taken when the dialog
 * opens. Loading and clearing change only that copy and redraw the preview through showPicture.
 * The document is touched only by accept, and edit wraps the modal dialog in the document's
 * changedBy to report a change.
 */
#include "platform/report/designer/PictureEditor.h"

#include "platform/report/designer/DesignDocument.h"
#include "platform/report/model/ReportView.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {

namespace {
// A picture file larger than this is not taken into a template.
constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
} // namespace

PictureEditor::PictureEditor(DesignDocument &document, ReportView &view, QWidget *parent)
    : QDialog(parent)
    , m_document(document)
    , m_view(view)
    , m_data(view.prop(QStringLiteral("Picture")).toByteArray())
{
    setObjectName(QStringLiteral("PictureEditor"));
    setWindowTitle(QStringLiteral("图片"));
    resize(420, 360);
    auto *layout = new QHBoxLayout(this);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("AdvPicture1"));
    m_image->setMinimumSize(260, 260);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_image, 1);
    auto *buttons = new QVBoxLayout;
    Button3 = new QPushButton(QStringLiteral("装入(&L)..."), this);
    Button4 = new QPushButton(QStringLiteral("清除(&C)"), this);
    Button1 = new QPushButton(QStringLiteral("确认"), this);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button1->setDefault(true);
    for (QPushButton *b : {Button3, Button4})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {Button1, Button2})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // Load and clear are disabled when the document refuses a Picture change, leaving the dialog
    // for viewing only; OK then finds nothing new to write.
    const bool editable = document.canChange(&view, QStringLiteral("Picture"));
    Button3->setEnabled(editable);
    Button4->setEnabled(editable);
    connect(Button3, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("装入图片"), QString(), fileFilter());
        if (!file.isEmpty())
            loadFile(file);
    });
    connect(Button4, &QPushButton::clicked, this, &PictureEditor::clearPicture);
    connect(Button1, &QPushButton::clicked, this, &PictureEditor::accept);
    connect(Button2, &QPushButton::clicked, this, &PictureEditor::reject);
    showPicture();
}

QString PictureEditor::fileFilter()
{
    QStringList patterns;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    // Lists every format the image reader supports, as "*.png *.jpg" and so on, followed by a
    // filter for all files.
    return QStringLiteral("图片文件 (%1);;所有文件 (*)").arg(patterns.join(u' '));
}

bool PictureEditor::loadFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        m_image->setText(QStringLiteral("%1: %2").arg(fileName, f.errorString()));
        return false;
    }
    // The size is checked before reading, so a file over 32 MiB (33,554,432 bytes) is never read
    // into memory.
    if (f.size() > kMaxPictureBytes) {
        m_image->setText(QStringLiteral("%1: 图片太大").arg(fileName));
        return false;
    }
    const QByteArray data = f.readAll();
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // The bytes are probed in memory, so the image type comes from the content, not the file name.
    // On any failure m_data keeps its old bytes and only the message is shown.
    if (!reader.canRead()) {
        m_image->setText(QStringLiteral("%1: 不是图片").arg(fileName));
        return false;
    }
    m_data = data;
    showPicture();
    return true;
}

void PictureEditor::clearPicture()
{
    m_data.clear();
    showPicture();
}

void PictureEditor::showPicture()
{
    if (m_data.isEmpty()) {
        m_image->setPixmap(QPixmap());
        m_image->setText(QStringLiteral("(无图片)"));
        return;
    }
    // The bytes the dialog opened with were never checked, so they may fail to decode here; they
    // are then shown as a message.
    QImage image = QImage::fromData(m_data);
    if (image.isNull()) {
        m_image->setText(QStringLiteral("(无法显示)"));
        return;
    }
    // The image is scaled to the label's current size with its aspect ratio kept.
    m_image->setPixmap(QPixmap::fromImage(image.scaled(m_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PictureEditor::accept()
{
    // Comparing with the stored bytes means an unchanged picture makes no call on the document.
    if (m_data != m_view.prop(QStringLiteral("Picture")).toByteArray())
        m_document.setProperty(&m_view, QStringLiteral("Picture"), m_data);
    QDialog::accept();
}

bool PictureEditor::edit(DesignDocument &document, ReportView &view, QWidget *parent)
{
    return document.changedBy([&] {
        PictureEditor editor(document, view, parent);
        editor.exec();
    });
}

} // namespace kx
