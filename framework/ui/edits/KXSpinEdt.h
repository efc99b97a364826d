#pragma once

#include <QSpinBox>

// The framework's spin edit: a whole number with up and down buttons; white, the font
// "Fixedsys" in the framework's font colour lightened by 16, white flat border. Unbounded
// until a range is set.
class KxnSpinEdit : public QSpinBox
{
    Q_OBJECT
    Q_PROPERTY(int Value READ value WRITE setValue)
public:
    explicit KxnSpinEdit(QWidget *parent = nullptr);
};
