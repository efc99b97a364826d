#pragma once

// TfrAdvPictureEditorForm: the designer's editor of a picture object (caption "图片").
// It shows the object's picture; "装入(&L)..." loads a file, "清除(&C)" clears it,
// "确认" hands the edited picture to the object (after the designer's before-change
// notification), "取消" leaves the object as it was.

#include <QByteArray>
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class TfrAdvPictureView;

class TfrAdvPictureEditorForm : public QDialog
{
    Q_OBJECT
public:
    explicit TfrAdvPictureEditorForm(TfrAdvPictureView *view, QWidget *parent = nullptr);

    static QString FileFilter();

    QLabel *AdvPicture1;
    QPushButton *Button1; // 确认
    QPushButton *Button2; // 取消
    QPushButton *Button3; // 装入(&L)...
    QPushButton *Button4; // 清除(&C)

    // Loads a picture file into the edited picture; false, with a warning naming the
    // file and the cause, when it cannot (the picture stays).
    bool LoadFile(const QString &fileName);
    void ClearPicture();
    // The edited picture file's bytes (empty for none).
    QByteArray EditedPicture() const { return m_bytes; }

    // The designer's before-change notification, sent before OK changes the object.
    std::function<void()> BeforeChange;

    void accept() override;

private:
    void showPicture();

    TfrAdvPictureView *m_view;
    QByteArray m_bytes;
};
