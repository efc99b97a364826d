#pragma once

#include <QComboBox>

// The framework's pick edit: a text with a drop-down list of texts to pick from; white,
// dark green text, white flat border.
class KxnPickEdit : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
    Q_PROPERTY(QString Text READ currentText WRITE setEditText)
public:
    explicit KxnPickEdit(QWidget *parent = nullptr);

    QStringList items() const;
    void setItems(const QStringList &items);
};
