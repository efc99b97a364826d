#pragma once

// Answers a file window the way a user does: the name typed into its file-name edit,
// then OK. QFileDialog::selectFile is no answer: once the window is active its
// file-name edit has the focus, and selectFile then leaves the edit as it is (and
// clears the list's selection), so OK finds no file and the window stays open.

#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

inline void answerFileDialog(QFileDialog *dialog, const QString &fileName)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (edit)
        edit->setText(fileName);
    else
        dialog->selectFile(fileName);
    QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
}
