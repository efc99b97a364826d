/*
 * Builds and runs the relation drawing of documents. Draw makes a root node, which reads its
 * document and walks the related sources and targets through the recorder. Each document not drawn
 * yet gets a node, placed in its column and joined by a connector. All nodes of one drawing share
 * a list (m_drawing) that finds nodes by document, records lines and lefts, and shifts the drawing
 * into view at the end. Nodes close through the DELETEREL message, closing their own sources and
 * targets before deleting themselves, and a click on the underlined number line opens the document
 * in its process's form.
 */
#include "framework/ui/relations/KxnVchrRelNode.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/launcher/KxnProcessOpener.h"
#include "framework/ui/relations/KxnVchrRelLayout.h"
#include "framework/ui/relations/KxnVchrRelNodeList.h"
#include "platform/vcl/TColor.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cstdlib>

namespace {

constexpr TColor kNodeTextTargetColour = 20480;
constexpr TColor kTargetLineColour = 16384;

// Gives each node a unique object name; closeNodes matches connectors to nodes by these names.
int g_vchrRelNodeCounter = 0;

QString relViewMode()
{
    KxnSystemInfo *sys = SysInfo();
    // Without system info the drawing is multi-level with four detail lines.
    return sys ? sys->RelViewMode : QStringLiteral("MUTI");
}

int relViewLines()
{
    KxnSystemInfo *sys = SysInfo();
    return sys ? sys->RelViewLines : 4;
}

bool isMultiLevelMode()
{
    // The comparison ignores case, so "muti" also selects multi-level mode.
    return relViewMode().compare(QLatin1String("MUTI"), Qt::CaseInsensitive) == 0;
}

// The record navigator of a process's form: the first object that drives a controller
// and names the control editing starts in (found by what it publishes, so that any
// record navigator serves).
QObject *recordNavigatorOf(QObject *form)
{
    if (!form)
        return nullptr;
    const QList<QObject *> all = form->findChildren<QObject *>();
    // The first match in findChildren order wins, searching the whole tree below the form.
    for (QObject *o : all)
        if (o->inherits("KxnDBNavigator")
            || (HasPublishedProp(o, QStringLiteral("DBController")) && HasPublishedProp(o, QStringLiteral("FirstEditor"))))
            return o;
    return nullptr;
}

// The items of a list that still exist.
template <class T>
QList<T *> liveVchrRelItems(const QList<QPointer<T>> &items)
{
    QList<T *> out;
    out.reserve(items.size());
    // Null QPointers mark deleted nodes or connectors and are skipped, so the lists may hold stale
    // entries without harm.
    for (const QPointer<T> &item : items)
        if (item)
            out << item.data();
    return out;
}

} // namespace

KxnVchrRelNode::KxnVchrRelNode(QWidget *parent, KxnVchrRelNode *from, int level)
    : KxnPanel(parent)
    , m_msgObj(new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        handleMsg(msg, result);
    }))
    , m_level(level)
    , m_lines(relViewLines())
{
    // Zero-padded to nine digits, e.g. the third node made is named KX000000003.
    setObjectName(QStringLiteral("KX%1").arg(++g_vchrRelNodeCounter, 9, 10, QLatin1Char('0')));
    setTransparent(false);
    setBevelInner(bvNone);
    setBevelOuter(bvNone);
    setBorderWidth(2);
    setColorType(KxEnv::kxcPrc);
    resize(NodeWidth, NodeHeight);
    setFont(from ? from->font() : KxEnv::frameworkFont());   // one look-up per drawing
    setMouseTracking(true);
    // A node of the same level copies its parent's colours; a different level computes them.
    if (from && from->m_level == level) {
        // The colours of the level, as the node drawn from has them.
        m_headerColor = from->m_headerColor;
        m_bodyColor = from->m_bodyColor;
        m_textColor = from->m_textColor;
    } else {
        applyColours();
    }

    // Only the root creates the shared list, parented to itself; every node drawn from another
    // reuses that node's list.
    m_drawing = from ? from->m_drawing : QPointer<KxnVchrRelNodeList>(new KxnVchrRelNodeList(this));
    if (m_drawing)
        m_drawing->add(this);
    // The root is centred in the area, e.g. a node 140 wide in an area 800 wide goes to x 330.
    if (!from && parent)
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    if (m_drawing)
        m_drawing->noteLeft(this);
}

KxnVchrRelNode::~KxnVchrRelNode()
{
    // Listeners are told before the child nodes go; each closeNodes sends DELETEREL, which closes
    // that node's own children in turn.
    if (OnDestroyNotify)
        OnDestroyNotify(this);
    // The nodes drawn from this one go with it.
    closeNodes(false);
    closeNodes(true);
    // The list is held by a QPointer, so a list already destroyed with the root is skipped.
    if (m_drawing)
        m_drawing->remove(this);
}

KxnVchrRelNode *KxnVchrRelNode::Draw(QWidget *area, const QString &eri)
{
    auto *root = new KxnVchrRelNode(area);
    KxnVarPack *registry = SysInfo() ? SysInfo()->Registry() : nullptr;
    const QString entry = QString::fromLatin1(KxReg::KXNVCHRRELNODETOP);
    // The drawing list is registered only while the first load runs; the guard's destructor calls
    // DelVarIfObj when Draw returns, also when an exception leaves it.
    if (registry)
        registry->SetVarObj(entry, QString::fromLatin1(KxReg::KXNVCHRRELSYS), root->Drawing());
    struct Unregister
    {
        KxnVarPack *registry;
        QString entry;
        QObject *list;
        ~Unregister()
        {
            if (registry)
                registry->DelVarIfObj(entry, list);
        }
    } unregister{registry, entry, root->Drawing()};
    root->SetLevel(0);
    root->show();
    root->LoadERI(eri);
    return root;
}

QObject *KxnVchrRelNode::kxMsgObj() const
{
    return m_msgObj;
}

void KxnVchrRelNode::SetLevel(int level)
{
    // Same level: nothing changes, colours and line count stay as they are.
    if (level == m_level)
        return;
    m_level = level;
    m_lines = relViewLines();
    applyColours();
}

void KxnVchrRelNode::applyColours()
{
    const bool fewColours = KxEnv::isLowColor();
    TColor header, body, text;
    if (m_level == 0) {
        // Low-colour displays get named colours; the numeric ones are used otherwise.
        header = fewColours ? clRed : 10008831;
        body = fewColours ? clSilver : 11585023;
        text = clNavy;
    } else {
        header = fewColours ? clGray : 11519919;
        body = fewColours ? clSilver : 10137775;
        text = fewColours ? clGreen : kNodeTextTargetColour;
    }
    m_headerColor = KxEnv::tcolor(header);
    m_bodyColor = KxEnv::tcolor(body);
    m_textColor = KxEnv::tcolor(text);
    update();
}

QStringList KxnVchrRelNode::DetailTexts() const
{
    return {QStringLiteral("日期:") + m_doc.date, QStringLiteral("单号:") + m_doc.number,
            QStringLiteral("对象:") + m_doc.partner, QStringLiteral("制单:") + m_doc.editor};
}

QStringList KxnVchrRelNode::DrawnDetailTexts() const
{
    QStringList texts = DetailTexts();
    for (int i = 0; i < texts.size(); ++i)
        texts[i] = fontMetrics().elidedText(texts.at(i), Qt::ElideRight, lineRect(i).width());
    return texts;
}

QList<bool> KxnVchrRelNode::DetailLinesShown() const
{
    // A document the user may not see has no detail lines.
    if (m_doc.denied)
        return {false, false, false, false};
    // E.g. m_lines 2 shows date and number only; values above 3 show all four.
    return {m_lines > 0, m_lines > 1, m_lines > 2, m_lines > 3};
}

bool KxnVchrRelNode::BodyShown() const
{
    // A negative line count leaves only the header; 0 keeps an empty body.
    return m_lines >= 0;
}

QRect KxnVchrRelNode::lineRect(int index) const
{
    // Lines start inside the border, below the header, with 8 pixels of padding, one font height
    // apart.
    const QRect inner = rect().adjusted(borderWidth(), borderWidth(), -borderWidth(), -borderWidth());
    const QRect text = QRect(inner.left(), inner.top() + HeaderHeight, inner.width(), inner.height() - HeaderHeight)
                           .adjusted(8, 8, -8, -8);
    const int lineHeight = fontMetrics().height();
    return QRect(text.left(), text.top() + index * lineHeight, text.width(), lineHeight);
}

QRect KxnVchrRelNode::NumberLineRect() const
{
    // An empty rect contains no point, so a hidden number line gives no hint, no hand cursor and
    // no click.
    if (!BodyShown() || !DetailLinesShown().at(1))
        return {};
    const QRect line = lineRect(1);
    return QRect(line.topLeft(), QSize(std::min(line.width(), fontMetrics().horizontalAdvance(DrawnDetailTexts().at(1))),
                                       line.height()));
}

QString KxnVchrRelNode::HintAt(const QPoint &pos) const
{
    return NumberLineRect().contains(pos) ? QStringLiteral("按此可至该张单据") : QString();
}

void KxnVchrRelNode::paintEvent(QPaintEvent *event)
{
    KxnPanel::paintEvent(event);
    QPainter p(this);
    const QRect inner = rect().adjusted(borderWidth(), borderWidth(), -borderWidth(), -borderWidth());
    const QRect header(inner.left(), inner.top(), inner.width(), HeaderHeight);
    p.fillRect(header, m_headerColor);
    p.setPen(m_textColor);
    p.drawText(header.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextSingleLine, m_doc.caption);
    if (!BodyShown())
        return;
    p.fillRect(QRect(inner.left(), header.bottom() + 1, inner.width(), inner.bottom() - header.bottom()), m_bodyColor);
    const QStringList texts = DrawnDetailTexts();
    const QList<bool> shown = DetailLinesShown();
    for (int i = 0; i < texts.size(); ++i) {
        if (!shown.at(i))
            continue;
        QFont f = font();
        // Only the number line is underlined, marking it as the clickable one.
        f.setUnderline(i == 1);
        p.setFont(f);
        p.drawText(lineRect(i), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, texts.at(i));
    }
}

bool KxnVchrRelNode::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString hint = HintAt(help->pos());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this, NumberLineRect());
        // Passing the number line's rect makes the tooltip hide when the pointer leaves it; the
        // event is always consumed.
        return true;
    }
    return KxnPanel::event(event);
}

void KxnVchrRelNode::LoadERI(const QString &eri)
{
    // Loading the same document again rereads nothing.
    if (eri == m_eri)
        return;
    // While the drawing grows the recorder keeps its statements; the lines are laid out
    // once, at the end.
    const KxnVchrRelRecorder::Batch statements(GetVchrRelCtl());
    const KxnConnector::Batch lines;
    showDocument(eri, GetVchrRelCtl()->ReadDocument(eri));
    readRelations();
    // The root grows both sides, and only when it sits in an area; in multi-level mode a source
    // grows further sources and a target further targets.
    if (m_level == 0 && parentWidget()) {
        walk(true);
        walk(false);
    } else if (m_level == 1 && isMultiLevelMode()) {
        walk(false);
    } else if (m_level == 2 && isMultiLevelMode()) {
        walk(true);
    }
    // Joins relations between any two drawn nodes, including ones the walks skipped as already
    // drawn.
    linkDrawn();
    if (m_level == 0 && m_drawing)
        m_drawing->shiftIntoView();
}

void KxnVchrRelNode::showDocument(const QString &eri, const KxnVchrRelDoc &doc)
{
    // The list is told before m_eri changes, so it gets both the old and the new document.
    if (m_drawing)
        m_drawing->setERI(this, m_eri, eri);
    m_eri = eri;
    m_doc = doc;
    update();
}

void KxnVchrRelNode::readRelations()
{
    // Only the side the node grows to is asked for here: the relations to documents
    // drawn already are joined once the drawing is complete (linkDrawn).
    KxnVchrRelRecorder *rel = GetVchrRelCtl();
    const bool multi = isMultiLevelMode();
    // The root reads both sides; in multi-level mode a target reads only targets and a source only
    // sources; every other case gets an empty list.
    m_relatedTargets = m_level == 0 || (m_level == 2 && multi) ? rel->GetTargets(m_eri) : QStringList();
    m_relatedSources = m_level == 0 || (m_level == 1 && multi) ? rel->GetSources(m_eri) : QStringList();
}

void KxnVchrRelNode::linkDrawn()
{
    if (!m_drawing)
        return;
    const QList<KxnVchrRelNode *> drawn = m_drawing->nodes();
    QStringList eris;
    eris.reserve(drawn.size());
    for (const KxnVchrRelNode *n : drawn)
        eris << n->m_eri;
    // Relations with an end not drawn are skipped, and link refuses pairs that already have a
    // line, so calling this again adds no duplicates.
    for (const auto &[source, target] : GetVchrRelCtl()->GetRelationsFrom(eris)) {
        KxnVchrRelNode *from = m_drawing->nodeOf(source);
        KxnVchrRelNode *to = m_drawing->nodeOf(target);
        if (from && to)
            from->link(to, true);
    }
}

void KxnVchrRelNode::walk(bool targets)
{
    if (!m_drawing)
        return;
    KxnVchrRelRecorder *rel = GetVchrRelCtl();
    const bool multi = isMultiLevelMode();
    // 1. The documents the drawing grows by on this side, depth first and read in one
    //    go: each not drawn yet, with the node (-1: this one) or planned document it is
    //    drawn from and the relations it grows by in turn.
    struct Planned
    {
        QString eri;
        KxnVchrRelDoc doc;
        int from = -1;
        QStringList related;
    };
    struct Step
    {
        int from;
        QStringList eris;
        qsizetype next = 0;
    };
    QList<Planned> plan;
    QSet<QString> planned;
    // A document related to the current one directly goes beside it on its own side,
    // not further out on this side (where its line to the current document would run
    // back across the drawing).
    const QStringList &otherSide = targets ? m_relatedSources : m_relatedTargets;
    // Only for the root; deeper walks keep documents related to the root as they come.
    const QSet<QString> besideCurrent = m_level == 0 ? QSet<QString>(otherSide.cbegin(), otherSide.cend()) : QSet<QString>();
    // An explicit stack instead of recursion: each step holds its list of documents and the index
    // of the next one.
    QList<Step> path{{-1, targets ? m_relatedTargets : m_relatedSources, 0}};
    while (!path.isEmpty()) {
        // The reference may not outlive an append to path, so from and eri are copied out before
        // the stack can grow.
        Step &step = path.last();
        if (step.next >= step.eris.size()) {
            path.removeLast();
            continue;
        }
        const int from = step.from;
        const QString eri = step.eris.at(step.next++);
        // Drawn or planned already: joined by its relation once the drawing is complete.
        if (m_drawing->hasERI(eri) || planned.contains(eri) || (from >= 0 && besideCurrent.contains(eri)))
            continue;
        // A document whose record is gone is left out (its row read tells, else its table).
        KxnVchrRelDoc doc = rel->ReadDocument(eri);
        // A row already read decides by whether it was found; otherwise the table is asked whether
        // the record exists.
        if (doc.read ? !doc.found : !rel->RecordExists(eri))
            continue;
        QStringList related;
        if (multi)
            related = targets ? rel->GetTargets(eri) : rel->GetSources(eri);
        planned.insert(eri);
        plan.append({eri, std::move(doc), from, related});
        // In single-level mode nothing is pushed, so only the direct relations are planned.
        if (multi)
            path.append({int(plan.size() - 1), std::move(related), 0});
    }
    // 2. Their nodes, in that order, each placed beside the node it is drawn from.
    QList<KxnVchrRelNode *> made;
    made.reserve(plan.size());
    for (const Planned &p : std::as_const(plan)) {
        // A planned document's from always indexes an earlier plan entry, so its node already
        // exists in made.
        KxnVchrRelNode *from = p.from < 0 ? this : made.at(p.from);
        made << from->drawRelated(p.eri, p.doc, p.related, targets);
    }
}

KxnVchrRelNode *KxnVchrRelNode::drawRelated(const QString &eri, const KxnVchrRelDoc &doc, const QStringList &related,
                                            bool target)
{
    const int level = target ? 2 : 1;
    auto *node = new KxnVchrRelNode(parentWidget(), this, level);
    // Placed before its own relations are drawn, so that they find their column.
    node->SetAnchorX(KxnVchrRelLayout::AnchorOf(level, geometry()));
    node->move(node->x(), KxnVchrRelLayout::TopOf(m_drawing->countAtLeft(node->x(), node), node->height()));
    m_drawing->noteLeft(node);
    (target ? m_targets : m_sources).append(node);
    KxnConnector *line = connectTo(node, level);
    (target ? m_targetConnectors : m_sourceConnectors).append(line);
    // Lines are keyed source to target: on the target side this node is the source, on the source
    // side the new node is.
    m_drawing->addLine(target ? m_eri : eri, target ? eri : m_eri, this, node, line);
    node->show();
    node->showDocument(eri, doc);
    (target ? node->m_relatedTargets : node->m_relatedSources) = related;
    return node;
}

void KxnVchrRelNode::link(KxnVchrRelNode *other, bool otherIsTarget)
{
    if (!m_drawing || !other || other == this)
        return;
    const QString &source = otherIsTarget ? m_eri : other->m_eri;
    const QString &target = otherIsTarget ? other->m_eri : m_eri;
    // One line per source-target pair, whichever node asks.
    if (m_drawing->hasLine(source, target))
        return;
    m_drawing->addLine(source, target, this, other, connectTo(other, otherIsTarget ? 2 : 1));
}

void KxnVchrRelNode::SetAnchorX(int x)
{
    // The root always goes on, so its children are re-anchored even when its x is unchanged.
    if (x == m_anchorX && m_level != 0)
        return;
    m_anchorX = x;
    if (m_level == 1 || m_level == 2) {
        move(KxnVchrRelLayout::LeftOf(m_level, x, width()), y());
        if (m_drawing)
            m_drawing->noteLeft(this);
    }
    // Sources anchor at this node's left and targets at its right, e.g. a node at x 480 width 140
    // anchors its targets at 620, placing them at 660.
    for (KxnVchrRelNode *n : SourceNodes())
        n->SetAnchorX(this->x());
    for (KxnVchrRelNode *n : TargetNodes())
        n->SetAnchorX(this->x() + width());
}

KxnConnector *KxnVchrRelNode::connectTo(KxnVchrRelNode *node, int kind)
{
    auto *c = new KxnConnector(parentWidget());
    // Lines to sources are green; lines to targets use the target line colour.
    const TColor colour = kind == 1 ? clGreen : kTargetLineColour;
    c->setLineColor(colour);
    // Built once and shared by every connector.
    static const QFont captionFont = [] {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(9);
        return f;
    }();
    c->setFont(captionFont);
    c->arrows()->setBeginStyle(KxCt::asOvalArrow);
    c->arrows()->setBeginSize(9);
    c->arrows()->setEndStyle(KxCt::asArrow);
    c->arrows()->setEndSize(9);
    c->setLineStyle(KxCt::lsSolid);
    c->setLineTurn(true);
    c->setLineTurnType(KxCt::ltTurn3);
    c->setConnectToControl1(KxCt::cpAuto);
    c->setConnectToControl2(KxCt::cpAuto);
    // Round the other nodes of the drawing, never through one.
    c->OnRoute = [drawing = m_drawing](const KxnConnector *line) {
        // Ends in neighbouring columns: the plain elbow keeps to the gap between them.
        if (std::abs(line->endPoint2().x() - line->endPoint1().x()) <= KxnVchrRelLayout::ColumnGap)
            return QList<QPoint>();
        QList<QRect> others;
        if (drawing) {
            for (const KxnVchrRelNode *n : drawing->nodes())
                if (n != line->controlWidget1() && n != line->controlWidget2())
                    others << n->geometry();
        }
        return KxnVchrRelLayout::Route(line->endPoint1(), line->endPoint2(), others);
    };
    // This node is control 1 and the new one control 2; closeNodes finds the connector by that
    // order.
    c->setControls(this, node);
    // Read from the node at either end: this one made from the other ("来自") or the
    // other made from this one ("抛转至").
    c->setCaption(kind == 1 ? QStringLiteral("来自") : QStringLiteral("抛转至"));
    c->setReverseCaption(kind == 1 ? QStringLiteral("抛转至") : QStringLiteral("来自"));
    c->show();
    return c;
}

void KxnVchrRelNode::closeNodes(bool targets)
{
    QList<QPointer<KxnVchrRelNode>> &nodes = targets ? m_targets : m_sources;
    QList<QPointer<KxnConnector>> &connectors = targets ? m_targetConnectors : m_sourceConnectors;
    // Taking each entry first keeps the loop sound while DELETEREL deletes nested nodes; entries
    // already deleted are skipped.
    while (!nodes.isEmpty()) {
        const QPointer<KxnVchrRelNode> node = nodes.takeFirst();
        if (!node)
            continue;
        for (qsizetype i = 0; i < connectors.size(); ++i) {
            KxnConnector *c = connectors.at(i);
            // Only the connector running from this node to that node is deleted here, matched by
            // object names.
            if (c && c->control1() == objectName() && c->control2() == node->objectName()) {
                connectors.removeAt(i);
                delete c;
                break;
            }
        }
        // The node closes its own sources and targets and deletes itself.
        SendKxnMsg(this, node, QString::fromLatin1(KxMsg::DELETEREL));
    }
    // Connectors deleted elsewhere leave null entries, dropped here.
    connectors.removeAll(nullptr);
}

void KxnVchrRelNode::CloseTargets()
{
    closeNodes(true);
}

void KxnVchrRelNode::CloseSources()
{
    closeNodes(false);
}

void KxnVchrRelNode::ExpandAll()
{
    const bool multi = isMultiLevelMode();
    // In single-level mode only the root can expand.
    if (m_level != 0 && !multi)
        return;
    // While the drawing grows the recorder keeps its statements; the lines are laid out
    // once, at the end.
    const KxnVchrRelRecorder::Batch statements(GetVchrRelCtl());
    const KxnConnector::Batch lines;
    // What is missing next to this node, then, in "MUTI" mode, next to every node drawn
    // from it, depth first and in drawing order (each keeps to its side).
    readRelations();
    if (m_level == 0) {
        walk(true);
        walk(false);
    } else {
        walk(m_level == 2);
    }
    if (multi) {
        QList<QPointer<KxnVchrRelNode>> pending;
        // Children are pushed in reverse and taken from the end, so they are expanded depth first
        // in drawing order.
        const auto pushChildren = [&pending](const KxnVchrRelNode *n, bool targets) {
            const QList<KxnVchrRelNode *> children = targets ? n->TargetNodes() : n->SourceNodes();
            for (qsizetype i = children.size() - 1; i >= 0; --i)
                pending.append(children.at(i));
        };
        // The root expands both sides, a source only sources and a target only targets.
        if (m_level != 2)
            pushChildren(this, false);
        if (m_level != 1)
            pushChildren(this, true);
        while (!pending.isEmpty()) {
            const QPointer<KxnVchrRelNode> n = pending.takeLast();
            // A node deleted meanwhile leaves a null pointer and is skipped.
            if (!n)
                continue;
            const bool targets = n->m_level == 2;
            n->readRelations();
            n->walk(targets);
            pushChildren(n, targets);
        }
    }
    linkDrawn();
    if (m_level == 0 && m_drawing)
        m_drawing->shiftIntoView();
}

void KxnVchrRelNode::handleMsg(const QString &msg, int &result)
{
    // Every message answers 0, including ones not handled.
    result = 0;
    if (KxMsg::is(msg, KxMsg::DELETEREL)) {
        CloseTargets();
        CloseSources();
        // After this the node no longer exists, and nothing of it is touched again.
        delete this;
    } else if (KxMsg::is(msg, KxMsg::CLOSEALLCHILD)) {
        CloseTargets();
    } else if (KxMsg::is(msg, KxMsg::CLOSEALLPARENT)) {
        CloseSources();
    } else if (KxMsg::is(msg, KxMsg::EXPANDALL)) {
        ExpandAll();
    }
}

QList<KxnVchrRelNode *> KxnVchrRelNode::SourceNodes() const
{
    return liveVchrRelItems(m_sources);
}

QList<KxnVchrRelNode *> KxnVchrRelNode::TargetNodes() const
{
    return liveVchrRelItems(m_targets);
}

QList<KxnConnector *> KxnVchrRelNode::SourceConnectors() const
{
    return liveVchrRelItems(m_sourceConnectors);
}

QList<KxnConnector *> KxnVchrRelNode::TargetConnectors() const
{
    return liveVchrRelItems(m_targetConnectors);
}

void KxnVchrRelNode::OpenDocument()
{
    KxnRepository *rps = Repository();
    // Needs a repository and the document's table to find its process.
    if (!rps || m_doc.tableERI.isEmpty())
        return;
    // Reread so the current rights and number decide, not the copy shown in the node.
    const KxnVchrRelDoc now = GetVchrRelCtl()->ReadDocument(m_eri);
    if (now.denied || now.number.trimmed().isEmpty())
        return;
    KxnProcessOpener *opener = KxProcessOpener();
    // A voucher opens a fixed process; any other document opens its table's defined process.
    QObject *form = now.isVoucher ? opener->RunProcess(QStringLiteral("ACCVCHR2"))
                                  : opener->ExecProcess(rps->GetTblDefPrc(m_doc.tableERI));
    QObject *navigator = recordNavigatorOf(form);
    if (!navigator)
        return;
    // The controller is sent to this document's record, and the first editor is shown and focused.
    if (auto *ctl = qobject_cast<KxnDBController *>(GetObjProp(navigator, QStringLiteral("DBController"))))
        ctl->VchrRelCall(this, m_eri);
    if (auto *editor = qobject_cast<QWidget *>(GetObjProp(navigator, QStringLiteral("FirstEditor"))))
        RevealAndFocus(editor);
}

void KxnVchrRelNode::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        KxnPanel::mousePressEvent(event);
        return;
    }
    // A press on the number line may become a click; a press anywhere else starts a drag.
    m_pressedOnNumber = NumberLineRect().contains(event->position().toPoint());
    m_dragging = !m_pressedOnNumber;
    // The offset between the pointer's global position and the node's position, so a move keeps
    // the pointer on the same spot of the node.
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void KxnVchrRelNode::moveEvent(QMoveEvent *event)
{
    KxnPanel::moveEvent(event);
    // Every move, dragged or laid out, updates the drawing's record of lefts, so column counts
    // follow the nodes.
    if (m_drawing)
        m_drawing->noteLeft(this);
}

void KxnVchrRelNode::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    // The hand cursor shows only over the number line.
    setCursor(NumberLineRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    KxnPanel::mouseMoveEvent(event);
}

void KxnVchrRelNode::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        KxnPanel::mouseReleaseEvent(event);
        return;
    }
    // A click needs both press and release on the number line; moving off it before release
    // cancels the click.
    const bool click = m_pressedOnNumber && NumberLineRect().contains(event->position().toPoint());
    m_dragging = false;
    m_pressedOnNumber = false;
    if (click)
        OpenDocument();
}
