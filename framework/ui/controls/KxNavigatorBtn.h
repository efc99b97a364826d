#pragma once

#include <QColor>
#include <QPointer>
#include <QToolButton>

#include <functional>

class QMenu;
class QAction;

// The themed toolbar button of the framework's toolbars.
class KxnNavigatorBtn : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QColor HotTrackFontColor READ hotTrackFontColor WRITE setHotTrackFontColor)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(bool Opaque READ isOpaque WRITE setOpaque)
    Q_PROPERTY(TButtonLayout Layout READ buttonLayout WRITE setButtonLayout)
    Q_PROPERTY(int Spacing READ spacing WRITE setSpacing)
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    enum TButtonLayout { blGlyphTop, blGlyphLeft };
    Q_ENUM(TButtonLayout)

    explicit KxnNavigatorBtn(QWidget *parent = nullptr);

    QColor hotTrackFontColor() const { return m_hotTrack; }
    void setHotTrackFontColor(const QColor &c) { m_hotTrack = c; }
    QColor fontColor() const { return m_fontColor; }
    // The colour the caption is drawn in: the font colour, or the scheme's dark caption
    // colour where the font colour would not stand out on the button's fill.
    QColor captionColor() const;
    void setFontColor(const QColor &c) { m_fontColor = c; update(); }
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; update(); }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool on) { m_opaque = on; update(); }
    TButtonLayout buttonLayout() const { return m_layout; }
    void setButtonLayout(TButtonLayout l) { m_layout = l; update(); }
    int spacing() const { return m_spacing; }
    void setSpacing(int s) { m_spacing = s; update(); }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }
    void setGlyph(const QPixmap &p);
    QPixmap glyph() const { return m_glyph; }
    void setDropdownArrow(bool on, int width = 12) { m_arrow = on; m_arrowWidth = width; update(); }
    int dropdownArrowWidth() const { return m_arrowWidth; }
    bool hasDropdownArrow() const { return m_arrow; }

    QSize sizeHint() const override { return size(); }
    QSize minimumSizeHint() const override { return QSize(1, 1); }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    bool event(QEvent *e) override;
    virtual void parented();

private:
    QColor m_hotTrack{255, 255, 0};
    QColor m_fontColor{0, 0, 0};
    QColor m_savedFontColor;
    QColor m_color;
    bool m_opaque = true;
    bool m_hovering = false;
    TButtonLayout m_layout = blGlyphTop;
    int m_spacing = 3;
    int m_tag = 0;
    QPixmap m_glyph;
    bool m_arrow = false;
    int m_arrowWidth = 12;
};

// The thin separator of the framework's toolbars.
class KxnSeparaterBtn : public KxnNavigatorBtn
{
    Q_OBJECT
public:
    explicit KxnSeparaterBtn(QWidget *parent = nullptr);
};

// Creates a separator of the given height and width 1 on a toolbar.
KxnSeparaterBtn *CreateSeparatorBtn(QWidget *toolbar, int height);

// The managers behind the process menu: the favourites (adds a process) and the
// process navigation (shows a diagram, empty: the home diagram). They do not
// exist in the SMS server; a host that has them sets them before caption buttons are made.
struct KxnProcessMenuManagers
{
    std::function<void(const QString &name, const QString &caption)> addFavorite;
    std::function<void(const QString &diagram)> showDiagram;
};
KxnProcessMenuManagers &ProcessMenuManagers();

// The process caption button at the head of the toolbars, with the process menu.
class KxnPrcCaptionBtn : public KxnNavigatorBtn
{
    Q_OBJECT
    Q_PROPERTY(QString PrcCaption READ prcCaption WRITE setPrcCaption)
    Q_PROPERTY(QObject *Process READ process WRITE setProcess)
    Q_PROPERTY(QString Diagram READ diagram WRITE setDiagram)
public:
    explicit KxnPrcCaptionBtn(QWidget *parent = nullptr);

    QString prcCaption() const { return text(); }
    void setPrcCaption(const QString &value);
    QObject *process() const { return m_process; }
    void setProcess(QObject *value);
    QString diagram() const { return m_diagram; }
    void setDiagram(const QString &value);
    void setDropdown(bool on);
    bool isDropdown() const { return m_dropdown; }

    QMenu *processMenu() const { return m_menu; }
    QAction *windowItem() const { return m_windowItem; }
    QAction *favoritesItem() const { return m_favoritesItem; }
    QAction *diagramSeparator() const { return m_diagramSep; }
    QAction *diagramItem() const { return m_diagramItem; }

protected:
    void parented() override;

private:
    QMenu *m_menu;
    QAction *m_windowItem = nullptr;
    QAction *m_favoritesItem = nullptr;
    QAction *m_diagramSep = nullptr;
    QAction *m_diagramItem = nullptr;
    QPointer<QObject> m_process;
    QString m_diagram;
    bool m_dropdown = true;
};
