/*
 * Paints and drives the flat radio controls: a radio button that can draw an etched line near its
 * bottom, a group box painted as a filled title band over an etched line, and a radio group that
 * keeps one button per item. The group holds the items, ItemIndex and the column count. rebuild()
 * makes the buttons match the items, checkButtons() checks only the ItemIndex button, and
 * arrange() places the buttons at the rectangles from ArrangeRects. A click on a button comes back
 * through buttonClicked(), which sets ItemIndex before OnClick fires. Between BeginLoading() and
 * Loaded() the index is stored as given and arranging waits, because items and index may arrive in
 * either order.
 */
#include "framework/ui/controls/Trnctrls.h"
#include "framework/core/boxes/KxnApplication.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxColorUtil.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/edits/KxEditLook.h"
#include "platform/vcl/TColor.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <exception>

// --- TTrnRadioButton -------------------------------------------------------------------------

TTrnRadioButton::TTrnRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    resize(width(), 25);
}

void TTrnRadioButton::setNeedSeparateLine(bool on)
{
    if (on == m_separateLine)
        return;
    m_separateLine = on;
    update();
}

void TTrnRadioButton::paintEvent(QPaintEvent *e)
{
    QRadioButton::paintEvent(e);
    if (!m_separateLine)
        return;
    QPainter p(this);
    // After the normal button painting, the etched line is drawn near the bottom edge across the
    // button's width, in the parent's colour.
    Draw3DFrame(p, 0, height() - 3, 32, QColorToTColor(KxEditLook::parentColour(this)), height() - 1, width() - 1);
}

// --- TCustomTrGroupBox -----------------------------------------------------------------------

TCustomTrGroupBox::TCustomTrGroupBox(QWidget *parent)
    : QGroupBox(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, KxEnv::tcolor(1590376));
    setPalette(pal);
}

int TCustomTrGroupBox::titleHeight() const
{
    return fontMetrics().height();
}

void TCustomTrGroupBox::paintEvent(QPaintEvent *)
{
    // Flat: no frame, the title centred over an etched line, all in the parent's colour.
    QPainter p(this);
    const QColor colour = KxEditLook::parentColour(this);
    const int h = titleHeight();
    p.setPen(colour);
    // Two outlines in the parent's colour cover the outer two pixels, so no group box frame shows.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
    // The title band is filled first, so the title text sits on the parent's colour.
    p.fillRect(QRect(0, 0, width(), h), colour);
    if (!title().isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, 0, width(), h), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, title());
    }
    // The etched line sits just below the title band.
    Draw3DFrame(p, 0, h + 1, 32, QColorToTColor(colour), h + 3, width() - 1);
}

// --- TTrGroupButton ---------------------------------------------------------------------------

TTrGroupButton::TTrGroupButton(TCustomTrRadioGroup *group)
    : TTrnRadioButton(group)
{
    setNeedSeparateLine(false);
    setAutoExclusive(false);   // the group checks exactly its ItemIndex button
    // The click goes to the group, which sets ItemIndex and checks the buttons itself; with
    // auto-exclusivity off, a click on the checked button would otherwise leave it unchecked.
    connect(this, &QAbstractButton::clicked, group, [this, group] { group->buttonClicked(this); });
}

// --- TCustomTrRadioGroup ----------------------------------------------------------------------

TCustomTrRadioGroup::TCustomTrRadioGroup(QWidget *parent)
    : TCustomTrGroupBox(parent)
    , m_itemFontColor(KxEnv::tcolor(2635832))
{
}

void TCustomTrRadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    // While loading, the index is kept as given. Otherwise an index beyond the list moves to the
    // last item, e.g. 5 with 3 items becomes 2; an empty list gives -1.
    if (!m_reading && m_itemIndex >= int(m_items.size()))
        m_itemIndex = int(m_items.size()) - 1;
    rebuild();
}

void TCustomTrRadioGroup::setItemIndex(int index)
{
    if (m_reading) {
        m_itemIndex = index;
        return;
    }
    // Also when unchanged: a click on the checked button leaves it checked.
    m_itemIndex = std::clamp(index, -1, int(m_buttons.size()) - 1);
    checkButtons();
}

void TCustomTrRadioGroup::setColumns(int columns)
{
    // E.g. 0 becomes 1 and 20 becomes 16; an unchanged count skips the re-layout.
    columns = std::clamp(columns, 1, MaxColumns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    arrange();
    update();
}

void TCustomTrRadioGroup::setItemFontColor(const QColor &colour)
{
    if (colour == m_itemFontColor)
        return;
    m_itemFontColor = colour;
    // Only the existing buttons are recoloured here; rebuild() gives the colour to new buttons.
    for (TTrGroupButton *b : std::as_const(m_buttons)) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::WindowText, colour);
        b->setPalette(pal);
    }
}

void TCustomTrRadioGroup::Loaded()
{
    m_reading = false;
    // The index stored while loading is clamped only now, when the buttons exist.
    m_itemIndex = std::clamp(m_itemIndex, -1, int(m_buttons.size()) - 1);
    checkButtons();
    arrange();
}

void TCustomTrRadioGroup::rebuild()
{
    // While m_updating is set, buttonClicked ignores clicks, so rebuilding the buttons cannot
    // change ItemIndex or fire OnClick.
    m_updating = true;
    while (m_buttons.size() < m_items.size())
        m_buttons.append(new TTrGroupButton(this));
    while (m_buttons.size() > m_items.size())
        delete m_buttons.takeLast();
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        TTrGroupButton *b = m_buttons.at(i);
        b->setText(m_items.at(i));
        QPalette pal = b->palette();
        pal.setColor(QPalette::WindowText, m_itemFontColor);
        b->setPalette(pal);
    }
    // Rechecked because new buttons start unchecked and the index may now point at a relabelled
    // button.
    checkButtons();
    m_updating = false;
    arrange();
    update();
}

void TCustomTrRadioGroup::checkButtons()
{
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(i == m_itemIndex);
}

void TCustomTrRadioGroup::buttonClicked(TTrGroupButton *button)
{
    if (m_updating)
        return;
    // indexOf answers -1 for a button not in the list, which setItemIndex keeps as "none checked".
    setItemIndex(int(m_buttons.indexOf(button)));
    if (!OnClick)
        return;
    // An exception from the handler is shown as an error message and goes no further than this
    // click.
    try {
        OnClick(this);
    } catch (const std::exception &e) {
        ShowKxnError(KxnExceptionText(e));
    }
}

QList<QRect> TCustomTrRadioGroup::ArrangeRects(int count, int columns, const QSize &size, int textHeight,
                                               int widestText)
{
    QList<QRect> rects;
    if (count <= 0)
        return rects;
    columns = std::clamp(columns, 1, MaxColumns);
    // Rows round up: 7 items in 3 columns make 3 rows.
    const int rows = (count + columns - 1) / columns;
    const int columnWidth = columns == 1 ? widestText + 24 : size.width() / columns;
    const int free = size.height() - textHeight - 5;
    // Example: a 200 x 100 group, text height 15, 5 items in 2 columns: 3 rows, columns 100 wide,
    // 80 pixels free, rows 26 high. The 2 leftover pixels are split, so the first row's top is 1 +
    // 15 + 5 = 21.
    const int rowHeight = free / rows;
    const int top = (free % rows) / 2 + textHeight + 5;
    for (int i = 0; i < count; ++i) {
        if (columns == 1)
            rects.append(QRect((size.width() - columnWidth) / 2, top + i * rowHeight, columnWidth, rowHeight));
        else
            rects.append(QRect((i / rows) * columnWidth + 8, top + (i % rows) * rowHeight, columnWidth, rowHeight));
    }
    return rects;
}

void TCustomTrRadioGroup::arrange()
{
    // There is nothing to place without buttons, and nothing is placed while loading.
    if (m_buttons.isEmpty() || m_reading)
        return;
    const QFontMetrics fm = fontMetrics();
    int widest = 0;
    for (const QString &item : std::as_const(m_items))
        widest = std::max(widest, fm.horizontalAdvance(item));
    const QList<QRect> rects = ArrangeRects(int(m_buttons.size()), m_columns, size(), fm.height(), widest);
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        m_buttons.at(i)->setGeometry(rects.at(i));
        // Shown explicitly, because a button created after the group became visible stays hidden
        // otherwise.
        m_buttons.at(i)->show();
    }
}

void TCustomTrRadioGroup::resizeEvent(QResizeEvent *e)
{
    TCustomTrGroupBox::resizeEvent(e);
    // A new size changes the rectangles, so the buttons are placed again.
    arrange();
}

void TCustomTrRadioGroup::changeEvent(QEvent *e)
{
    TCustomTrGroupBox::changeEvent(e);
    // A new font changes the text height and widths that ArrangeRects uses.
    if (e->type() == QEvent::FontChange)
        arrange();
}
