#pragma once

#include "framework/ui/edits/KxCustomImgEdit.h"

// The framework's plain image edit: white, dark green text, white flat border.
class KxnImgEdit : public KxnCustomImgEdit
{
    Q_OBJECT
public:
    explicit KxnImgEdit(QWidget *parent = nullptr);
};
