#pragma once

#include <QFont>
#include <QLine>
#include <QList>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>

// Connector lines between two sibling controls (unit KxConnection): KxnConnector
// draws a line from one control named by text to another, with arrow heads, an
// elbow route, eight line styles and a caption along the line; KxnCtArrows holds
// its arrow settings; KxnConnections lists the live connectors.
//
// A connector lies beneath its parent's other children, as a graphic control is drawn
// on its parent: presses on the controls reach the controls, and a press beside the
// line on a connector goes on to the other connectors under it (or to the parent).
// A connector follows its controls through an event filter on each of them (move,
// resize) and their destruction; it looks the names up again when a name changes or,
// while a control is not found, when a child is added to the parent (one watch per
// parent tells all its connectors, KxnConnectorWatch). Geometry is computed on those
// events and on property changes, never while painting; while a KxnConnector::Batch
// lives (a drawing of many connected controls), once per connector at its end.
namespace KxCt {
Q_NAMESPACE

enum KxnCtLineStyle { lsSolid, lsRoundDot, lsSquareDot, lsDash, lsDashDot, lsLongDash, lsLongDashDot, lsLongDashDotDot };
Q_ENUM_NS(KxnCtLineStyle)
enum KxnCtConnectPoint { cpLeftTop, cpLeft, cpLeftBottom, cpBottom, cpRightBottom, cpRight, cpRightTop, cpTop, cpAuto };
Q_ENUM_NS(KxnCtConnectPoint)
enum KxnCtArrowStyle { asNoArrow, asArrow, asOpenArrow, asStealthArrow, asDiamondArrow, asOvalArrow };
Q_ENUM_NS(KxnCtArrowStyle)
enum TLineTurnType { ltTurn2, ltTurn3 };
Q_ENUM_NS(TLineTurnType)

// The point of a control's rectangle for a connect point (halves by integer
// division); the centre for cpAuto.
QPoint connectPoint(const QRect &r, KxnCtConnectPoint cp);

// Where one end meets its control `self` (see KxnConnector::recalculate).
// other: the other control's rectangle, or null when it is missing; otherEnd: the
// other end's current point.
QPoint endPoint(const QRect &self, KxnCtConnectPoint selfCp, const QRect *other, KxnCtConnectPoint otherCp,
                const QPoint &otherEnd, TLineTurnType turnType);

// The margin kept round the line for arrows (and a caption of textHeight, 0 for none).
int margin(KxnCtArrowStyle beginStyle, int beginSize, KxnCtArrowStyle endStyle, int endSize, int textHeight,
           int lineWidth);

// The connector's bounds for end points p1 and p2, cut to the parent's client area.
QRect bounds(const QPoint &p1, const QPoint &p2, int lineWidth, int margin, const QSize &parentSize);

// A loose end moved by `shift` towards the other end, along x and y separately. Where
// both ends share an x (or a y), the loose end moves towards `centre` on that axis
// (the connector's middle, so arrow and caption stay inside), and stays when it is
// already there.
QPoint shiftLooseEnd(const QPoint &loose, const QPoint &other, int shift, const QPoint &centre);

// The direction angle from p towards q in whole degrees (screen coordinates, y down).
int directionAngle(const QPoint &p, const QPoint &q);

// An arrow head with tip p whose body lies towards the angle a (degrees) at size s.
// asOpenArrow gives the two wing ends (drawn as lines from p); asOvalArrow the
// bounding square of the dot (two corners).
QPolygon arrowPolygon(KxnCtArrowStyle style, const QPoint &p, int a, int s);

// Where the caption starts for a segment with midpoint mid and direction angle a,
// text width w and height h (h includes the line width and 2 pixels).
QPoint captionOrigin(const QPoint &mid, int a, int w, int h);

// The pieces a patterned style draws on the segment s..e at line width w: dashes
// and dots as lines (a dot is a one-step line), square dots as rectangles.
struct Pattern
{
    QList<QLine> lines;
    QList<QRect> squares;
};
Pattern patternPieces(KxnCtLineStyle style, const QPoint &s, const QPoint &e, int w);

} // namespace KxCt

class KxnConnector;
class KxnConnectorWatch;

// The arrow settings of a connector; each setter stores the value and recalculates it.
class KxnCtArrows : public QObject
{
    Q_OBJECT
    Q_PROPERTY(KxCt::KxnCtArrowStyle BeginStyle READ beginStyle WRITE setBeginStyle)
    Q_PROPERTY(KxCt::KxnCtArrowStyle EndStyle READ endStyle WRITE setEndStyle)
    Q_PROPERTY(int BeginSize READ beginSize WRITE setBeginSize)
    Q_PROPERTY(int EndSize READ endSize WRITE setEndSize)
public:
    // The streaming default of the sizes (a new object starts at 20).
    static constexpr int DefaultStoredSize = 5;
    explicit KxnCtArrows(KxnConnector *owner);

    KxCt::KxnCtArrowStyle beginStyle() const { return m_beginStyle; }
    void setBeginStyle(KxCt::KxnCtArrowStyle s);
    KxCt::KxnCtArrowStyle endStyle() const { return m_endStyle; }
    void setEndStyle(KxCt::KxnCtArrowStyle s);
    int beginSize() const { return m_beginSize; }
    void setBeginSize(int s);
    int endSize() const { return m_endSize; }
    void setEndSize(int s);

private:
    void changed();

    QPointer<KxnConnector> m_owner;
    KxCt::KxnCtArrowStyle m_beginStyle = KxCt::asNoArrow;
    KxCt::KxnCtArrowStyle m_endStyle = KxCt::asNoArrow;
    int m_beginSize = 20;
    int m_endSize = 20;
};

// What a connector draws, in its own coordinates.
struct KxnCtDrawing
{
    QList<QLine> route;        // the segments of the (elbow) route
    QPolygon beginArrow;       // empty when none
    QPolygon endArrow;
    QPoint captionOrigin;
    QString captionText;       // the caption as drawn (the reverse one on a leftward segment)
    int captionAngle = 0;      // direction angle of the last segment, degrees
    bool hasCaption = false;
};

class KxnConnector : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Control1 READ control1 WRITE setControl1)
    Q_PROPERTY(QString Control2 READ control2 WRITE setControl2)
    Q_PROPERTY(int LineColor READ lineColor WRITE setLineColor)
    Q_PROPERTY(int LineWidth READ lineWidth WRITE setLineWidth)
    Q_PROPERTY(KxCt::KxnCtLineStyle LineStyle READ lineStyle WRITE setLineStyle)
    Q_PROPERTY(KxCt::KxnCtConnectPoint ConnectToControl1 READ connectToControl1 WRITE setConnectToControl1)
    Q_PROPERTY(KxCt::KxnCtConnectPoint ConnectToControl2 READ connectToControl2 WRITE setConnectToControl2)
    Q_PROPERTY(KxnCtArrows *Arrows READ arrows)
    Q_PROPERTY(KxCt::TLineTurnType LineTurnType READ lineTurnType WRITE setLineTurnType)
    Q_PROPERTY(bool LineTurn READ lineTurn WRITE setLineTurn)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
public:
    explicit KxnConnector(QWidget *parent = nullptr);
    ~KxnConnector() override;

    QString control1() const { return m_control1; }
    void setControl1(const QString &name);
    QString control2() const { return m_control2; }
    void setControl2(const QString &name);
    // A TColor (blue, green, red from high to low byte).
    int lineColor() const { return m_lineColor; }
    void setLineColor(int color);
    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int width);
    KxCt::KxnCtLineStyle lineStyle() const { return m_lineStyle; }
    // Refused while LineTurn is on, unless solid or round dot.
    void setLineStyle(KxCt::KxnCtLineStyle style);
    KxCt::KxnCtConnectPoint connectToControl1() const { return m_cp1; }
    void setConnectToControl1(KxCt::KxnCtConnectPoint cp);
    KxCt::KxnCtConnectPoint connectToControl2() const { return m_cp2; }
    void setConnectToControl2(KxCt::KxnCtConnectPoint cp);
    KxnCtArrows *arrows() const { return m_arrows; }
    KxCt::TLineTurnType lineTurnType() const { return m_turnType; }
    void setLineTurnType(KxCt::TLineTurnType t);
    bool lineTurn() const { return m_lineTurn; }
    // Stays off unless the style is solid or round dot.
    void setLineTurn(bool on);
    QString caption() const { return m_caption; }
    void setCaption(const QString &text);
    // The caption as read from the second control's end: drawn instead of Caption on a
    // segment running leftward, where the text is turned to stay upright and so reads
    // from Control2 towards Control1 (empty: Caption there too).
    QString reverseCaption() const { return m_reverseCaption; }
    void setReverseCaption(const QString &text);

    // The corners of an elbow route between the end points (parent coordinates), asked
    // for whenever the geometry is worked out; an empty answer keeps the connector's own
    // elbow. The owner of a drawing routes a line round the controls it would cross.
    std::function<QList<QPoint>(const KxnConnector *)> OnRoute;

    // Fired when a right-button release or a double click hits the drawn line.
    std::function<void(KxnConnector *)> OnRightClick;
    std::function<void(KxnConnector *)> OnDblClick;

    // The end points in parent coordinates.
    QPoint endPoint1() const { return m_p1; }
    QPoint endPoint2() const { return m_p2; }
    // The controls found for Control1 and Control2 (null when missing).
    QWidget *controlWidget1() const { return m_w1; }
    QWidget *controlWidget2() const { return m_w2; }
    // Both controls at once (their names are taken), without looking them up.
    void setControls(QWidget *control1, QWidget *control2);
    // A control is named but not found among the parent's children.
    bool isUnresolved() const;
    // A control went: its end becomes loose.
    void controlDestroyed(QObject *control);
    // A control moved or changed size: recalculates when its place differs from the one
    // the connector was laid out for (a move event delivered late changes nothing).
    void controlMoved();
    // End points and bounds from the controls' current places (at the end of the batch
    // while one lives).
    void recalculate();
    // The same, repainting only when the line moved: for a pass over every connector of
    // a parent (its size changed), where most lines stay as they are.
    void relayout();

    // Connector geometry asked for while a batch lives is worked out once per connector
    // when the outermost batch ends (batches nest; main thread only).
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };
    // The current margin round the line.
    int currentMargin() const;
    // What paint draws.
    KxnCtDrawing drawing() const;
    // Whether a point (own coordinates) lies on the drawn line (6 pixels wide).
    bool hitTest(const QPoint &pos) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class KxnCtArrows;
    void layOut(bool repaint);
    enum class Click { Right, Double };
    void resolveControls();
    // Recalculates once the events in hand are done, however often it is asked meanwhile.
    void queueRecalculate();
    void recalculateAndUpdate();
    // Runs work once the events in hand are done; `queued` marks it asked for meanwhile.
    void queueOnce(bool KxnConnector::*queued, void (KxnConnector::*work)());
    void watch(QPointer<QWidget> &slot, QWidget *control);
    QWidget *findSibling(const QString &name) const;
    void clickAt(const QPoint &pos, Click kind);
    bool fire(Click kind);
    QPainterPath hitPath() const;
    void enlistInBatch();

    QString m_control1;
    QString m_control2;
    QPointer<QWidget> m_w1;
    QPointer<QWidget> m_w2;
    QPointer<QWidget> m_watchedParent;
    QPointer<KxnConnectorWatch> m_watch;
    int m_lineColor = 0;
    int m_lineWidth = 1;
    KxCt::KxnCtLineStyle m_lineStyle = KxCt::lsSolid;
    KxCt::KxnCtConnectPoint m_cp1 = KxCt::cpAuto;
    KxCt::KxnCtConnectPoint m_cp2 = KxCt::cpAuto;
    KxnCtArrows *m_arrows = nullptr;
    KxCt::TLineTurnType m_turnType = KxCt::ltTurn2;
    bool m_lineTurn = false;
    QString m_caption;
    QString m_reverseCaption;
    QList<QPoint> m_corners;   // the route's corners from OnRoute (parent coordinates)
    QPoint m_p1;
    QPoint m_p2;
    QRect m_r1;   // the controls' places the end points were worked out for
    QRect m_r2;
    bool m_destroying = false;
    bool m_recalculating = false;
    bool m_recalculateQueued = false;
    bool m_batched = false;   // waiting for the end of a batch
    bool m_recalculateInBatch = false;
    bool m_repaintInBatch = false;   // a recalculation asked for in the batch repaints too
};

// The live connectors, in creation order.
class KxnConnections
{
public:
    void add(KxnConnector *c);
    void remove(KxnConnector *c);
    bool contains(const KxnConnector *c) const;
    int count() const;
    // Null for an index outside 0 .. count-1 or above 255.
    KxnConnector *item(int index) const;

private:
    QList<QPointer<KxnConnector>> m_items;
};

// The program's connector list.
KxnConnections &KxnConnectionList();
