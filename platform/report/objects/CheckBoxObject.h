#pragma once
// kx::CheckBoxObject: the check box add-in ("CheckBox"). It is ticked when its memo
// text evaluates to a true value ("1", "-1", "True", "T", "Y", "Yes", "On" or a
// number other than 0), or, with an empty memo, when Checked is set. CheckStyle 0
// draws a tick, 1 a cross, in CheckColor, inside a square box centred in the object.

#include "platform/report/model/AddInView.h"
#include "platform/report/objects/ReportObjectKind.h"

namespace kx {

class CheckBoxView : public AddInView
{
    Q_OBJECT
    Q_PROPERTY(bool Checked MEMBER m_checked)
    Q_PROPERTY(int CheckStyle MEMBER m_checkStyle)
    Q_PROPERTY(int CheckColor MEMBER m_checkColor)
public:
    explicit CheckBoxView(QObject *parent = nullptr) : AddInView(QStringLiteral("CheckBox"), parent) {}
    bool checked() const { return m_checked; }
    void setChecked(bool on) { m_checked = on; }
    int checkStyle() const { return m_checkStyle; }
    void setCheckStyle(int s) { m_checkStyle = s; }
    TColor checkColor() const { return m_checkColor; }

private:
    bool m_checked = false;
    int m_checkStyle = 0;
    int m_checkColor = clBlack;
};

class CheckBoxObject : public ReportObjectKind
{
public:
    QString kind() const override { return QStringLiteral("CheckBox"); }
    QString hint() const override { return QStringLiteral("插入复选框"); }
    ReportView *create() const override { return new CheckBoxView; }
    void prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const override;
    void draw(QPainter &painter, const PreparedObject &object) const override;
    // True for the texts a check box takes as ticked.
    static bool isTrueText(const QString &text);
};

} // namespace kx
