#pragma once
// kx::PictureEditor: the designer's editor of an object's picture ("图片"): the
// picture shown, "装入(&L)..." loads a picture file (any format Qt reads), "清除(&C)"
// clears it, "确认" puts it on the object (its "Picture" property: the file's bytes)
// through the document, "取消" leaves the object as it was.

#include <QByteArray>
#include <QDialog>

class QLabel;
class QPushButton;

namespace kx {

class DesignDocument;
class ReportView;

class PictureEditor : public QDialog
{
    Q_OBJECT
public:
    PictureEditor(DesignDocument &document, ReportView &view, QWidget *parent = nullptr);

    QByteArray picture() const { return m_data; }
    // Loads a picture file; false (and a message in the window) when it is not a picture.
    bool loadFile(const QString &fileName);
    void clearPicture();
    void accept() override;
    static bool edit(DesignDocument &document, ReportView &view, QWidget *parent = nullptr);
    static QString fileFilter();

    QPushButton *Button1; // 确认
    QPushButton *Button2; // 取消
    QPushButton *Button3; // 装入
    QPushButton *Button4; // 清除

private:
    void showPicture();

    DesignDocument &m_document;
    ReportView &m_view;
    QByteArray m_data;
    QLabel *m_image;
};

} // namespace kx
