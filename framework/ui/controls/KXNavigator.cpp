/*
 * Builds the framework's record toolbar: a fixed head (caption button, separator and spacer), then
 * one button per "NAME=Caption" line of m_useButtons. BuildButtons creates, reuses or deletes
 * buttons keyed by upper-cased name and gives each its line index as tag. ArrangeButtons then
 * sizes them and refills the layout: head first, then buttons in tag order. setProcess sets the
 * caption and, through a rights check shared by every navigator, hides the buttons the process may
 * not use. A click logs the action on the process and emits OnBtnClick with the name from the
 * button's line.
 */
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxUIUtils.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/controls/KxSharedImages.h"

#include <QEvent>
#include <QHBoxLayout>

namespace {
// One check shared by every navigator; SetRightsCheck replaces it for all of them, and while it is
// empty no rights are checked.
KxnNavigator::RightsCheck &rightsCheck()
{
    static KxnNavigator::RightsCheck check;
    return check;
}

QString processName(QObject *process)
{
    // The Name property, with the object name passed as its default.
    return GetStrPropDef(process, QStringLiteral("Name"), process->objectName());
}
} // namespace

void KxnNavigator::SetRightsCheck(RightsCheck check)
{
    rightsCheck() = std::move(check);
}

KxnNavigator::KxnNavigator(QWidget *parent)
    : QWidget(nullptr)
{
    m_msgObj = new KxnMsgObj(this);   // the toolbar's message endpoint: it answers every message with 0
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setFixedHeight(36);
    setAutoFillBackground(true);
    setColor(KxEnv::tcolor(9346970));

    m_captionBtn = new KxnPrcCaptionBtn(this);
    m_captionBtn->setObjectName(QStringLiteral("PrcCaptionBtn"));
    m_headSep = CreateSeparatorBtn(this, 32);
    m_headSep->setVisible(false);
    m_headSpacer = new KxnNavigatorBtn(this);
    m_headSpacer->unsetCursor();
    m_headSpacer->setColor(QColor(192, 192, 192));
    m_headSpacer->setOpaque(false);
    m_headSpacer->setFixedSize(34, 20);
    m_headSpacer->setSpacing(0);
    m_headSpacer->setEnabled(false);
    m_head = {m_captionBtn, m_headSep, m_headSpacer};
    if (parent)
        setParent(parent);
    ArrangeButtons();
}

KxnNavigator::~KxnNavigator() = default;

QObject *KxnNavigator::kxMsgObj() const
{
    return m_msgObj;
}

bool KxnNavigator::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange && parentWidget())
        parented();
    return QWidget::event(e);
}

void KxnNavigator::parented()
{
    // On each new parent the layout is redone for that parent (dock column or row), then the
    // scheme colour and font are applied.
    ArrangeButtons();
    setColor(KxEnv::schemeColor(KxEnv::kxcNav));
    setFont(KxEnv::frameworkFont());
    // The toolbar's own font is white; its buttons keep the caption font colour
    // (kxcPrcCapFont) each took when it was parented, so they read on kxcNav.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
}

void KxnNavigator::setColor(const QColor &c)
{
    m_color = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    setPalette(pal);
}

QString KxnNavigator::prcCaption() const { return m_captionBtn->prcCaption(); }

void KxnNavigator::setPrcCaption(const QString &caption)
{
    // Only a change in caption length rearranges the toolbar; an equal-length change just updates
    // the caption button.
    const bool lengthChanged = caption.size() != m_captionBtn->prcCaption().size();
    m_captionBtn->setPrcCaption(caption);
    if (lengthChanged)
        ArrangeButtons();
}

QString KxnNavigator::diagram() const { return m_captionBtn->diagram(); }
void KxnNavigator::setDiagram(const QString &diagram) { m_captionBtn->setDiagram(diagram); }

void KxnNavigator::setUseButtons(const QStringList &lines)
{
    m_useButtons = lines;
    BuildButtons();
    ArrangeButtons();
}

void KxnNavigator::setVertical(bool on)
{
    if (on == m_vertical)
        return;
    m_vertical = on;
    // Switching orientation resets the default button size, 34x60 when vertical and 54x32
    // otherwise, replacing any size set through setDefaultBtnWidth or setDefaultBtnHeight.
    m_btnWidth = on ? 34 : 54;
    m_btnHeight = on ? 60 : 32;
    ArrangeButtons();
}

void KxnNavigator::setDefaultBtnWidth(int w) { if (w != m_btnWidth) { m_btnWidth = w; ArrangeButtons(); } }
void KxnNavigator::setDefaultBtnHeight(int h) { if (h != m_btnHeight) { m_btnHeight = h; ArrangeButtons(); } }

QString KxnNavigator::namePart(const QString &line)
{
    // A line without '=' yields an empty name and an empty value; "A=b=c" yields name "A" and
    // value "b=c".
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

QString KxnNavigator::valuePart(const QString &line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

QString KxnNavigator::captionOf(const QString &upperName) const
{
    // The first line with that name wins, so when a name is repeated, the caption comes from its
    // first line.
    for (const QString &line : m_useButtons)
        if (namePart(line).toUpper() == upperName)
            return valuePart(line);
    return QString();
}

void KxnNavigator::BuildButtons()
{
    const KxnSharedImageList *images = SharedImageList();
    m_builtWithImages = images != nullptr;
    for (int i = 0; i < m_useButtons.size(); ++i) {
        const QString name = namePart(m_useButtons.at(i)).toUpper();
        if (name.isEmpty())
            continue;
        const QString caption = captionOf(name);
        KxnNavigatorBtn *button = nullptr;
        // An existing button of that name is reused with its glyph and kind; only its tag and text
        // are refreshed below.
        for (const auto &entry : m_buttons)
            if (entry.first == name)
                button = entry.second;
        if (!button) {
            // A caption of "-" makes a separator instead of a button.
            if (caption != QLatin1String("-")) {
                button = new KxnNavigatorBtn(this);
                button->setColor(QColor(192, 192, 192));
                button->setOpaque(false);
                button->setFixedSize(m_btnWidth, m_btnHeight);
                button->setButtonLayout(m_vertical ? KxnNavigatorBtn::blGlyphTop : KxnNavigatorBtn::blGlyphLeft);
                connect(button, &QAbstractButton::clicked, this, [this, button] { BtnClick(button); });
                if (images) {
                    QPixmap glyph;
                    QString glyphCaption;
                    GetSharedImage(images, name, glyph, glyphCaption);
                    // When the lookup by name returns an empty image caption, the SEARCH image is
                    // looked up instead.
                    if (glyphCaption.isEmpty())
                        GetSharedImage(images, QStringLiteral("SEARCH"), glyph, glyphCaption);
                    button->setGlyph(glyph);
                }
            } else {
                button = CreateSeparatorBtn(this, 32);
            }
            button->setObjectName(name);
            m_buttons.append({name, button});
        }
        // The tag is the line index; when a name is on two lines, the button ends up with the
        // later index. BtnClick uses the tag to find the line, and orderedItems uses it to place
        // the button after the head.
        button->setTag(i);
        button->setText(caption);
    }
    QStringList names;
    for (const QString &line : m_useButtons)
        names << namePart(line).toUpper();
    // Runs backwards so removeAt does not shift entries still to be checked; buttons whose name
    // left the list are deleted.
    for (int i = m_buttons.size() - 1; i >= 0; --i) {
        if (!names.contains(m_buttons.at(i).first)) {
            delete m_buttons.at(i).second.data();
            m_buttons.removeAt(i);
        }
    }
}

void KxnNavigator::ArrangeButtons()
{
    // In a dock at the left or right edge the buttons stack top to bottom.
    const auto *dock = qobject_cast<const KxnNavigatorDock *>(parentWidget());
    // Only a column dock turns the layout vertical; m_vertical changes button sizes and glyph
    // placement, not the layout direction.
    const bool column = dock && dock->isColumn();
    m_headSep->setVisible(!m_captionBtn->isHidden());
    m_headSpacer->setVisible(m_vertical);
    m_captionBtn->setFixedHeight(m_btnHeight);
    m_headSep->setFixedHeight(m_btnHeight);
    m_headSpacer->setFixedWidth(m_btnWidth);
    // Example: with the caption shown, the head becomes caption, separator, spacer when
    // horizontal, and separator, spacer, caption when vertical, since the spacer is shown only
    // while m_vertical is set.
    if (!m_captionBtn->isHidden()) {
        m_head.removeOne(m_captionBtn);
        m_head.removeOne(m_headSep);
        m_head.insert(0, m_captionBtn);
        m_head.insert(1, m_headSep);
        if (!m_headSpacer->isHidden()) {
            m_head.removeOne(m_captionBtn);
            m_head.insert(2, m_captionBtn);
        }
    }
    for (const auto &entry : m_buttons) {
        KxnNavigatorBtn *b = entry.second;
        if (!b)
            continue;
        // Separators are 5 pixels thick across the run: 5 high in a column or vertical bar, 5 wide
        // otherwise.
        if (!qobject_cast<KxnSeparaterBtn *>(b)) {
            b->setFixedSize(m_btnWidth, m_btnHeight);
            b->setButtonLayout(m_vertical ? KxnNavigatorBtn::blGlyphTop : KxnNavigatorBtn::blGlyphLeft);
        } else if (m_vertical || column) {
            b->setFixedSize(m_btnWidth, 5);
        } else {
            b->setFixedSize(5, m_btnHeight);
        }
    }
    // takeAt hands back only the layout item; deleting it leaves the widget, which is added again
    // below.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    m_layout->setDirection(column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (KxnNavigatorBtn *item : orderedItems())
        m_layout->addWidget(item, 0, column ? Qt::AlignHCenter : Qt::AlignVCenter);
    m_layout->addStretch(1);
    if (column) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        // The bar is at least 36 pixels thick: button width 54 gives 58, and button height 32
        // gives 36.
        setFixedWidth(qMax(36, m_btnWidth + 4));
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(qMax(36, m_btnHeight + 4));
    }
}

QList<KxnNavigatorBtn *> KxnNavigator::orderedItems() const
{
    QList<KxnNavigatorBtn *> items = m_head;
    QList<KxnNavigatorBtn *> buttons;
    for (const auto &entry : m_buttons)
        if (entry.second)
            buttons << entry.second;
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const KxnNavigatorBtn *a, const KxnNavigatorBtn *b) { return a->tag() < b->tag(); });
    return items + buttons;
}

int KxnNavigator::positionOf(const KxnNavigatorBtn *item) const
{
    // Head items sit at 0 to 2, and a button sits at its tag plus 3, the head's size.
    const int head = int(m_head.indexOf(const_cast<KxnNavigatorBtn *>(item)));
    if (head >= 0)
        return head;
    for (const auto &entry : m_buttons)
        if (entry.second == item)
            return item->tag() + 3;
    return -1;
}

KxnNavigatorBtn *KxnNavigator::FindButton(const QString &name) const
{
    const QString upper = name.toUpper();
    for (const auto &entry : m_buttons)
        if (entry.first == upper)
            return entry.second;
    return nullptr;
}

void KxnNavigator::SetButtonVisible(const QString &name, bool isVisible)
{
    KxnNavigatorBtn *button = FindButton(name);
    if (!button)
        return;
    // Showing a button is refused when a process is set and the rights check denies action X for
    // that process and button; hiding is never checked.
    if (isVisible && m_process && rightsCheck()
        && !rightsCheck()(processName(m_process), name, QStringLiteral("X")))
        isVisible = false;
    button->setVisible(isVisible);
}

void KxnNavigator::SetButtonCaption(const QString &name, const QString &caption)
{
    if (KxnNavigatorBtn *button = FindButton(name))
        button->setText(caption);
}

void KxnNavigator::setProcess(QObject *process)
{
    if (process == m_process)
        return;
    m_process = process;
    m_captionBtn->setProcess(process);
    // Each button the check denies for this process is hidden; allowed buttons keep their
    // visibility.
    if (process && rightsCheck()) {
        for (const QString &line : m_useButtons) {
            const QString name = namePart(line);
            if (!rightsCheck()(processName(process), name, QStringLiteral("X")))
                SetButtonVisible(name, false);
        }
    }
    if (process) {
        QObject *form = GetObjProp(process, QStringLiteral("Form"));
        // The caption comes from the process only when its form has no RecordNavigator object.
        const bool formShowsCaption = form && GetObjProp(form, QStringLiteral("RecordNavigator"));
        if (!formShowsCaption)
            setPrcCaption(GetStrPropDef(process, QStringLiteral("Caption"), QString()).trimmed());
    }
    Q_EMIT OnProcessChanged();
}

void KxnNavigator::BtnClick(KxnNavigatorBtn *button)
{
    setFocus();
    const int tag = button->tag();
    // The name is taken from the button's line as written, not upper-cased; a tag outside the list
    // gives an empty name.
    const QString name = tag >= 0 && tag < m_useButtons.size() ? namePart(m_useButtons.at(tag)) : QString();
    QString text = QStringLiteral("%1 (%2)").arg(name, button->text());
    if (m_process) {
        QString eri;
        if (QWidget *form = KxnFormWidgetOf(parentWidget());
            form && form->metaObject()->indexOfMethod("GetCurrentERI()") >= 0)
            QMetaObject::invokeMethod(form, "GetCurrentERI", Qt::DirectConnection, Q_RETURN_ARG(QString, eri));
        if (!eri.isEmpty())
            text = QStringLiteral("[%1] %2").arg(eri, text);
        // Logging runs only when the process has LogAction(QString,QString), which is called
        // directly with kind F.
        if (m_process->metaObject()->indexOfMethod("LogAction(QString,QString)") >= 0)
            QMetaObject::invokeMethod(m_process, "LogAction", Qt::DirectConnection, Q_ARG(QString, QStringLiteral("F")),
                                      Q_ARG(QString, text));
    }
    Q_EMIT OnBtnClick(this, name);
}

QString KxnNavigator::FuncBtnDef() const
{
    QString def;
    // Each line is followed by ';': lines A=x and B=y give "A=x;B=y;", and no lines give an empty
    // string.
    for (const QString &line : m_useButtons)
        def += line + QLatin1Char(';');
    return def;
}
