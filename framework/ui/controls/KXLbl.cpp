/*
 * Shows a caption label coloured by its LabelType. Once attached to a sibling control, it stays
 * beside that control by filtering the control's Move and Resize events. Attaching also looks up
 * the control's DataField in its DataSource's data set; when that field has a DisplayLabel, the
 * label takes it as its text and is renamed after the field. All colour changes go through
 * applyColours.
 */
#include "framework/ui/controls/KXLbl.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QEvent>

KxnLabel::KxnLabel(QWidget *parent)
    : QLabel(parent)
    , m_color(KxEnv::schemeColor(KxEnv::kxcLabel))
{
    setFont(KxEnv::frameworkFont());
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);   // captions come from field display labels: never markup
    resize(65, 18);
    applyColours();
}

KxnLabel::~KxnLabel()
{
    // m_attachTo is a QPointer, so a control already destroyed is null here and is skipped.
    if (m_attachTo)
        m_attachTo->removeEventFilter(this);
}

void KxnLabel::applyColours()
{
    // Only an opaque label fills its background; a transparent one shows its parent through it.
    setAutoFillBackground(!m_transparent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_color);
    pal.setColor(QPalette::WindowText, m_fontColor);
    setPalette(pal);
    update();
}

void KxnLabel::setColor(const QColor &c)
{
    m_color = c;
    applyColours();
}

void KxnLabel::setTransparent(bool on)
{
    m_transparent = on;
    applyColours();
}

void KxnLabel::setLabelType(KxnLabelType t)
{
    m_type = t;
    // Every type but kxltFree forces the label opaque; kxltFree keeps both its colour and its
    // transparency.
    if (t != kxltFree)
        m_transparent = false;
    switch (t) {
    case kxltNormal:
        m_color = KxEnv::schemeColor(KxEnv::kxcLabel);
        break;
    case kxltNonBlank:
        // The star is added only once, so setting kxltNonBlank twice still leaves a single '*' at
        // the end.
        if (!text().endsWith(QLatin1Char('*')))
            setText(text() + QLatin1Char('*'));
        m_color = KxEnv::schemeColor(KxEnv::kxcLabel);
        break;
    case kxltImportant:
        m_color = KxEnv::schemeColor(KxEnv::kxcLabelImportant);
        break;
    case kxltFree:
        break;
    }
    // Every type, kxltFree included, resets the text colour to black.
    m_fontColor = Qt::black;
    applyColours();
}

QPoint KxnLabel::placeBeside(const QRect &a, const QSize &l, KxnAlignTo align, int gap, int margin)
{
    switch (align) {
    // Example: a control at (100,50) sized 80x20, a label 65x18, gap 2 and margin 1 give (33,51)
    // for left, (101,30) for top and (182,51) for right.
    case kxalLeft: return QPoint(a.left() - l.width() - gap, a.top() + margin);
    case kxalTop: return QPoint(a.left() + margin, a.top() - l.height() - gap);
    case kxalBottom: return QPoint(a.left() + margin, a.top() + a.height() + gap);
    case kxalRight: return QPoint(a.left() + a.width() + gap, a.top() + margin);
    }
    // Reached only for a value outside the four alignments.
    return a.topLeft();
}

void KxnLabel::reposition()
{
    if (m_attachTo)
        move(placeBeside(m_attachTo->geometry(), size(), m_alignTo, m_gap, m_margin));
}

void KxnLabel::setAttachTo(QWidget *control)
{
    if (control == m_attachTo) {
        reposition();
        return;
    }
    if (m_attachTo)
        m_attachTo->removeEventFilter(this);
    m_attachTo = control;
    // Only a sibling is watched, because geometry() and move() share the parent's coordinates. Any
    // other control is stored, but it is neither placed nor captioned here.
    if (control && control->parentWidget() == parentWidget()) {
        control->installEventFilter(this);
        reposition();
        captionFromField();
    }
}

void KxnLabel::setAlignTo(KxnAlignTo a) { if (a != m_alignTo) { m_alignTo = a; reposition(); } }
void KxnLabel::setGap(int g) { if (g != m_gap) { m_gap = g; reposition(); } }
void KxnLabel::setMargin(int m) { if (m != m_margin) { m_margin = m; reposition(); } }

bool KxnLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_attachTo && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        reposition();
    return QLabel::eventFilter(watched, event);
}

void KxnLabel::captionFromField()
{
    // Published DataField (text) and DataSource (object) of the control, by name;
    // the field of that name in the data source's data set gives its DisplayLabel
    // as the caption.
    QWidget *control = m_attachTo;
    const QString fieldName = GetStrPropDef(control, QStringLiteral("DataField"), QString());
    QObject *source = GetObjProp(control, QStringLiteral("DataSource"));
    if (fieldName.isEmpty() || !source)
        return;
    QObject *dataSet = GetObjProp(source, QStringLiteral("DataSet"));
    if (!dataSet)
        return;
    // The framework's data sets answer findField; any other data set may publish FindField.
    QObject *field = nullptr;
    if (auto *fields = qobject_cast<kx::DataSet *>(dataSet))
        field = fields->findField(fieldName);
    else if (dataSet->metaObject()->indexOfMethod("FindField(QString)") >= 0)
        QMetaObject::invokeMethod(dataSet, "FindField", Qt::DirectConnection, Q_RETURN_ARG(QObject *, field),
                                  Q_ARG(QString, fieldName));
    if (!field)
        return;
    const QString display = GetStrPropDef(field, QStringLiteral("DisplayLabel"), QString());
    QWidget *form = KxnFormWidgetOf(this);
    if (display.isEmpty() || !form || form == this)
        return;
    const QString base = QStringLiteral("KxnLabel") + fieldName;
    QString name = base;
    // With fieldName CUST, the name is KxnLabelCUST, then KxnLabelCUST1, KxnLabelCUST2 and so on,
    // until no other object on the form holds it.
    for (int n = 1; form->findChild<QObject *>(name) && form->findChild<QObject *>(name) != this; ++n)
        name = QStringLiteral("%1%2").arg(base).arg(n);
    setObjectName(name);
    setText(display);
}
