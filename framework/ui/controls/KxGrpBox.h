#pragma once

#include "framework/ui/controls/Trnctrls.h"

// The framework's radio button: the environment's font, the font colour 2635832.
class KxnRadioButton : public TTrnRadioButton
{
    Q_OBJECT
    Q_PROPERTY(bool Transparent MEMBER m_transparent)
public:
    explicit KxnRadioButton(QWidget *parent = nullptr);

private:
    bool m_transparent = false;   // kept for the forms that set it
};

// The framework's radio group: the environment's font.
class KxnRadioGroup : public TTrnRadioGroup
{
    Q_OBJECT
public:
    explicit KxnRadioGroup(QWidget *parent = nullptr);
};
