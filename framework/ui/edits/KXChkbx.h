#pragma once

#include <QCheckBox>

// The framework's check box: its parent's colour, the framework font and font colour,
// no border; a caption may run over several lines.
class KxnChkbox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    explicit KxnChkbox(QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;

private:
    void applyLook();
};
