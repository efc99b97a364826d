#pragma once

// Flat radio controls: a radio button that can underline itself with an etched line, a
// group box drawn as a centred title over an etched line, and a radio group that lays
// out one radio button per item in its own columns.

#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QRect>
#include <QStringList>

#include <functional>

class TCustomTrRadioGroup;

class TTrnRadioButton : public QRadioButton
{
    Q_OBJECT
    Q_PROPERTY(bool NeedSeparateLine READ needSeparateLine WRITE setNeedSeparateLine)
public:
    explicit TTrnRadioButton(QWidget *parent = nullptr);

    bool needSeparateLine() const { return m_separateLine; }
    void setNeedSeparateLine(bool on);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool m_separateLine = true;
};

class TCustomTrGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit TCustomTrGroupBox(QWidget *parent = nullptr);

    // The title's height: the height of the font's text.
    int titleHeight() const;

protected:
    void paintEvent(QPaintEvent *e) override;
};

// A radio button of a radio group (no separator line).
class TTrGroupButton : public TTrnRadioButton
{
    Q_OBJECT
public:
    explicit TTrGroupButton(TCustomTrRadioGroup *group);
};

class TCustomTrRadioGroup : public TCustomTrGroupBox
{
    Q_OBJECT
public:
    static constexpr int MaxColumns = 16;

    explicit TCustomTrRadioGroup(QWidget *parent = nullptr);

    QStringList items() const { return m_items; }
    // One button per item; ItemIndex moves to the last item when it lies beyond it.
    void setItems(const QStringList &items);
    int itemIndex() const { return m_itemIndex; }
    // Kept within -1 .. count - 1 (stored as given while loading).
    void setItemIndex(int index);
    int columns() const { return m_columns; }
    // Kept within 1 .. 16.
    void setColumns(int columns);
    QColor itemFontColor() const { return m_itemFontColor; }
    void setItemFontColor(const QColor &colour);

    // While loading the group only stores ItemIndex and does not arrange its buttons;
    // Loaded() ends it and applies both.
    void BeginLoading() { m_reading = true; }
    void Loaded();

    const QList<TTrGroupButton *> &buttons() const { return m_buttons; }

    // Where n buttons go in a group of that size: the font's text height t, c columns,
    // r = ceil(n / c) rows below the title. One column: centred, as wide as the widest
    // text + 24; several: width / c each, button i in column i / r and row i % r, at
    // column * width + 8.
    static QList<QRect> ArrangeRects(int count, int columns, const QSize &size, int textHeight, int widestText);

    // Fired when the user clicks a button (after ItemIndex follows it).
    std::function<void(TCustomTrRadioGroup *sender)> OnClick;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    friend class TTrGroupButton;
    void buttonClicked(TTrGroupButton *button);
    void rebuild();
    void arrange();
    void checkButtons();

    QStringList m_items;
    QList<TTrGroupButton *> m_buttons;
    int m_itemIndex = -1;
    int m_columns = 1;
    QColor m_itemFontColor;
    bool m_reading = false;
    bool m_updating = false;
};

class TTrnRadioGroup : public TCustomTrRadioGroup
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
    Q_PROPERTY(int ItemIndex READ itemIndex WRITE setItemIndex)
    Q_PROPERTY(int Columns READ columns WRITE setColumns)
    Q_PROPERTY(QColor ItemFontColor READ itemFontColor WRITE setItemFontColor)
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
public:
    using TCustomTrRadioGroup::TCustomTrRadioGroup;
};
