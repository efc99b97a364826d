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

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

constexpr TColor kNodeTextTargetColour = 20480;
constexpr TColor kTargetLineColour = 16384;

int g_vchrRelNodeCounter = 0;

QString relViewMode()
{
    KxnSystemInfo *sys = SysInfo();
    return sys ? sys->RelViewMode : QStringLiteral("MUTI");
}

int relViewLines()
{
    KxnSystemInfo *sys = SysInfo();
    return sys ? sys->RelViewLines : 4;
}

bool isMultiLevelMode()
{
    return relViewMode().compare(QLatin1String("MUTI"), Qt::CaseInsensitive) == 0;
}

void setTextColour(QLabel *label, const QColor &c)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

// The record navigator of a process's form: the first object that drives a controller
// and names the control editing starts in (found by what it publishes, so that any
// record navigator serves).
QObject *recordNavigatorOf(QObject *form)
{
    if (!form)
        return nullptr;
    const QList<QObject *> all = form->findChildren<QObject *>();
    for (QObject *o : all)
        if (o->inherits("KxnDBNavigator")
            || (HasPublishedProp(o, QStringLiteral("DBController")) && HasPublishedProp(o, QStringLiteral("FirstEditor"))))
            return o;
    return nullptr;
}

} // namespace

KxnVchrRelNode::KxnVchrRelNode(QWidget *parent, KxnVchrRelNode *from)
    : KxnPanel(parent)
    , m_msgObj(new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        handleMsg(msg, result);
    }))
{
    setObjectName(QStringLiteral("KX%1").arg(++g_vchrRelNodeCounter, 9, 10, QLatin1Char('0')));
    setTransparent(false);
    setBevelInner(bvNone);
    setBevelOuter(bvNone);
    setBorderWidth(2);
    setColorType(KxEnv::kxcPrc);
    resize(NodeWidth, NodeHeight);
    setFont(KxEnv::frameworkFont());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(0);
    m_header = new KxnPanel(this);
    m_header->setObjectName(QStringLiteral("Header"));
    m_header->setTransparent(false);
    m_header->setBevelOuter(bvNone);
    m_header->setBorderWidth(4);
    m_header->setFixedHeight(24);
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(4, 4, 4, 4);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("Title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFixedHeight(16);
    headerLayout->addWidget(m_title);
    outer->addWidget(m_header);

    m_body = new KxnPanel(this);
    m_body->setObjectName(QStringLiteral("Body"));
    m_body->setTransparent(false);
    m_body->setBevelOuter(bvNone);
    m_body->setBorderWidth(8);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(8, 8, 8, 8);
    bodyLayout->setSpacing(0);
    const auto line = [this, bodyLayout](const char *name) {
        auto *l = new QLabel(m_body);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setAttribute(Qt::WA_TranslucentBackground);
        bodyLayout->addWidget(l);
        return l;
    };
    m_date = line("DateLine");
    m_number = line("NumberLine");
    m_partner = line("PartnerLine");
    m_creator = line("CreatorLine");
    bodyLayout->addStretch(1);
    outer->addWidget(m_body, 1);

    QFont underlined = m_number->font();
    underlined.setUnderline(true);
    m_number->setFont(underlined);
    m_number->setToolTip(QStringLiteral("按此可至该张单据"));
    m_number->setCursor(Qt::PointingHandCursor);
    m_number->installEventFilter(this);
    for (QWidget *w : {static_cast<QWidget *>(m_header), static_cast<QWidget *>(m_body), static_cast<QWidget *>(m_title),
                       static_cast<QWidget *>(m_date), static_cast<QWidget *>(m_partner), static_cast<QWidget *>(m_creator)})
        w->installEventFilter(this);

    applyColours();
    applyLines();
    m_date->setText(QStringLiteral("日期:"));
    m_number->setText(QStringLiteral("单号:"));
    m_partner->setText(QStringLiteral("对象:"));
    m_creator->setText(QStringLiteral("制单:"));

    m_drawing = from ? from->m_drawing : QPointer<KxnVchrRelNodeList>(new KxnVchrRelNodeList(this));
    if (m_drawing)
        m_drawing->add(this);
    if (!from && parent)
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
}

KxnVchrRelNode::~KxnVchrRelNode()
{
    if (OnDestroyNotify)
        OnDestroyNotify(this);
    // The nodes drawn from this one go with it.
    closeNodes(false);
    closeNodes(true);
    if (m_drawing)
        m_drawing->remove(this);
}

KxnVchrRelNode *KxnVchrRelNode::Draw(QWidget *area, const QString &eri)
{
    auto *root = new KxnVchrRelNode(area);
    KxnVarPack *registry = SysInfo() ? SysInfo()->Registry() : nullptr;
    const QString entry = QString::fromLatin1(KxReg::KXNVCHRRELNODETOP);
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
    if (level == m_level)
        return;
    m_level = level;
    applyColours();
    applyLines();
}

void KxnVchrRelNode::applyColours()
{
    const bool fewColours = KxEnv::isLowColor();
    TColor header, body, text;
    if (m_level == 0) {
        header = fewColours ? clRed : 10008831;
        body = fewColours ? clSilver : 11585023;
        text = clNavy;
    } else {
        header = fewColours ? clGray : 11519919;
        body = fewColours ? clSilver : 10137775;
        text = fewColours ? clGreen : kNodeTextTargetColour;
    }
    m_header->setColor(KxEnv::tcolor(header));
    m_body->setColor(KxEnv::tcolor(body));
    for (QLabel *l : {m_title, m_date, m_number, m_partner, m_creator})
        setTextColour(l, KxEnv::tcolor(text));
}

void KxnVchrRelNode::applyLines()
{
    const int lines = relViewLines();
    m_body->setVisible(lines >= 0);
    m_date->setVisible(lines > 0);
    m_number->setVisible(lines > 1);
    m_partner->setVisible(lines > 2);
    m_creator->setVisible(lines > 3);
}

QList<QLabel *> KxnVchrRelNode::DetailLines() const
{
    return {m_date, m_number, m_partner, m_creator};
}

void KxnVchrRelNode::LoadERI(const QString &eri)
{
    if (eri == m_eri)
        return;
    m_eri = eri;
    m_title->clear();
    m_doc = GetVchrRelCtl()->ReadDocument(eri);
    m_title->setText(m_doc.caption);
    m_date->setText(QStringLiteral("日期:") + m_doc.date);
    m_number->setText(QStringLiteral("单号:") + m_doc.number);
    m_partner->setText(QStringLiteral("对象:") + m_doc.partner);
    m_creator->setText(QStringLiteral("制单:") + m_doc.editor);

    if (m_level == 0 && parentWidget()) {
        loadTargets();
        loadSources();
    } else if (m_level == 1 && isMultiLevelMode()) {
        loadSources();
    } else if (m_level == 2 && isMultiLevelMode()) {
        loadTargets();
    }
    if (m_level == 0 && m_drawing)
        m_drawing->shiftIntoView();
}

void KxnVchrRelNode::loadTargets()
{
    loadRelated(true);
}

void KxnVchrRelNode::loadSources()
{
    loadRelated(false);
}

void KxnVchrRelNode::loadRelated(bool targets)
{
    KxnVchrRelRecorder *rel = GetVchrRelCtl();
    const QStringList eris = targets ? rel->GetTargets(m_eri) : rel->GetSources(m_eri);
    const int level = targets ? 2 : 1;
    for (const QString &eri : eris) {
        // A document drawn already (a cycle of relations, a second expansion) is not drawn again.
        if (!m_drawing || m_drawing->hasERI(eri) || !rel->RecordExists(eri))
            continue;
        auto *node = new KxnVchrRelNode(parentWidget(), this);
        node->SetLevel(level);
        // Placed before its own relations are drawn, so that they find their column.
        node->SetAnchorX(KxnVchrRelLayout::AnchorOf(level, geometry()));
        node->move(node->x(), KxnVchrRelLayout::TopOf(m_drawing->countAtLeft(node->x(), node), node->height()));
        (targets ? m_targets : m_sources).append(node);
        (targets ? m_targetConnectors : m_sourceConnectors).append(connectTo(node, targets ? 2 : 1));
        node->show();
        node->LoadERI(eri);
    }
}

void KxnVchrRelNode::SetAnchorX(int x)
{
    if (x == m_anchorX && m_level != 0)
        return;
    m_anchorX = x;
    if (m_level == 1 || m_level == 2)
        move(KxnVchrRelLayout::LeftOf(m_level, x, width()), y());
    for (KxnVchrRelNode *n : SourceNodes())
        n->SetAnchorX(this->x());
    for (KxnVchrRelNode *n : TargetNodes())
        n->SetAnchorX(this->x() + width());
}

KxnConnector *KxnVchrRelNode::connectTo(KxnVchrRelNode *node, int kind)
{
    auto *c = new KxnConnector(parentWidget());
    const TColor colour = kind == 1 ? clGreen : kTargetLineColour;
    c->setLineColor(colour);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    c->setFont(f);
    c->arrows()->setBeginStyle(KxCt::asOvalArrow);
    c->arrows()->setBeginSize(9);
    c->arrows()->setEndStyle(KxCt::asArrow);
    c->arrows()->setEndSize(9);
    c->setLineStyle(KxCt::lsSolid);
    c->setLineTurn(true);
    c->setLineTurnType(KxCt::ltTurn3);
    c->setConnectToControl1(KxCt::cpAuto);
    c->setConnectToControl2(KxCt::cpAuto);
    c->setControl1(objectName());
    c->setControl2(node->objectName());
    c->setCaption(kind == 1 ? QStringLiteral("来自") : QStringLiteral("抛转至"));
    c->show();
    return c;
}

void KxnVchrRelNode::closeNodes(bool targets)
{
    QList<QPointer<KxnVchrRelNode>> &nodes = targets ? m_targets : m_sources;
    QList<QPointer<KxnConnector>> &connectors = targets ? m_targetConnectors : m_sourceConnectors;
    while (!nodes.isEmpty()) {
        const QPointer<KxnVchrRelNode> node = nodes.takeFirst();
        if (!node)
            continue;
        for (qsizetype i = 0; i < connectors.size(); ++i) {
            KxnConnector *c = connectors.at(i);
            if (c && c->control1() == objectName() && c->control2() == node->objectName()) {
                connectors.removeAt(i);
                delete c;
                break;
            }
        }
        SendKxnMsg(this, node, QString::fromLatin1(KxMsg::DELETEREL));
    }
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
    if (m_level == 0) {
        loadTargets();
        loadSources();
    } else if (m_level == 2 && multi) {
        loadTargets();
    } else if (m_level == 1 && multi) {
        loadSources();
    } else {
        return;
    }
    if (m_level != 1)
        for (KxnVchrRelNode *n : TargetNodes())
            SendKxnMsg(this, n, QString::fromLatin1(KxMsg::EXPANDALL));
    if (m_level != 2)
        for (KxnVchrRelNode *n : SourceNodes())
            SendKxnMsg(this, n, QString::fromLatin1(KxMsg::EXPANDALL));
    if (m_level == 0 && m_drawing)
        m_drawing->shiftIntoView();
}

void KxnVchrRelNode::handleMsg(const QString &msg, int &result)
{
    result = 0;
    if (KxMsg::is(msg, KxMsg::DELETEREL)) {
        CloseTargets();
        CloseSources();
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
    QList<KxnVchrRelNode *> out;
    for (const QPointer<KxnVchrRelNode> &n : m_sources)
        if (n)
            out << n.data();
    return out;
}

QList<KxnVchrRelNode *> KxnVchrRelNode::TargetNodes() const
{
    QList<KxnVchrRelNode *> out;
    for (const QPointer<KxnVchrRelNode> &n : m_targets)
        if (n)
            out << n.data();
    return out;
}

QList<KxnConnector *> KxnVchrRelNode::SourceConnectors() const
{
    QList<KxnConnector *> out;
    for (const QPointer<KxnConnector> &c : m_sourceConnectors)
        if (c)
            out << c.data();
    return out;
}

QList<KxnConnector *> KxnVchrRelNode::TargetConnectors() const
{
    QList<KxnConnector *> out;
    for (const QPointer<KxnConnector> &c : m_targetConnectors)
        if (c)
            out << c.data();
    return out;
}

void KxnVchrRelNode::OpenDocument()
{
    KxnRepository *rps = Repository();
    if (!rps || m_doc.tableERI.isEmpty())
        return;
    const KxnVchrRelDoc now = GetVchrRelCtl()->ReadDocument(m_eri);
    if (now.number.trimmed().isEmpty())
        return;
    KxnProcessOpener *opener = KxProcessOpener();
    QObject *form = now.isVoucher ? opener->RunProcess(QStringLiteral("ACCVCHR2"))
                                  : opener->ExecProcess(rps->GetTblDefPrc(m_doc.tableERI));
    QObject *navigator = recordNavigatorOf(form);
    if (!navigator)
        return;
    if (auto *ctl = qobject_cast<KxnDBController *>(GetObjProp(navigator, QStringLiteral("DBController"))))
        ctl->VchrRelCall(this, m_eri);
    if (auto *editor = qobject_cast<QWidget *>(GetObjProp(navigator, QStringLiteral("FirstEditor"))))
        RevealAndFocus(editor);
}

bool KxnVchrRelNode::dragEvent(QEvent *event)
{
    auto *me = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton)
            return false;
        m_dragging = true;
        m_dragOffset = me->globalPosition().toPoint() - pos();
        return true;
    case QEvent::MouseMove:
        if (!m_dragging)
            return false;
        move(me->globalPosition().toPoint() - m_dragOffset);
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_dragging || me->button() != Qt::LeftButton)
            return false;
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

bool KxnVchrRelNode::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_number) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton && m_number->rect().contains(me->position().toPoint())) {
                OpenDocument();
                return true;
            }
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
        || event->type() == QEvent::MouseButtonRelease)
        return dragEvent(event);
    return false;
}

void KxnVchrRelNode::mousePressEvent(QMouseEvent *event)
{
    if (!dragEvent(event))
        KxnPanel::mousePressEvent(event);
}

void KxnVchrRelNode::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragEvent(event))
        KxnPanel::mouseMoveEvent(event);
}

void KxnVchrRelNode::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragEvent(event))
        KxnPanel::mouseReleaseEvent(event);
}
