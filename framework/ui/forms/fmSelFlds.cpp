/*
 * Builds the column-picker dialog in code and runs its list. Each field of a data set becomes a
 * checkable line that carries the field name in Qt::UserRole. The user ticks lines and reorders
 * them with the triangle buttons or by dragging, and the ticked names are read back in list order.
 * FillFields is meant to run before the dialog is shown, because it also widens the window to fit
 * the longest line. The buttons act only on the list; OK and Cancel end the dialog.
 */
#include "framework/ui/forms/fmSelFlds.h"

#include "framework/core/boxes/KxColorUtil.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/controls/KXTriangleBtn.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Unticked lines are drawn in the list's colour darkened by 64 (darker still where that
// would not stand out from the list); every line ends in a white rule two pixels above
// its bottom.
class SelFldsLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works on a copy of the option so that only this line's colours change; ticked lines keep the
    // palette's own colours.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        if (index.data(Qt::CheckStateRole).toInt() != Qt::Checked) {
            const QColor base = option.palette.color(QPalette::Base);
            // Darkens by a further 16 each round until the contrast test passes or the colour
            // reaches value 0, so the loop always ends.
            QColor dim = KxEnv::darken(base, 64);
            while (ContrastRatio(dim, base) < kMinCaptionContrast && dim.value() > 0)
                dim = KxEnv::darken(dim, 16);
            opt.palette.setColor(QPalette::Text, dim);
            // HighlightedText is set too, so a selected unticked line still looks unticked.
            opt.palette.setColor(QPalette::HighlightedText, dim);
        }
        QStyledItemDelegate::paint(painter, opt, index);
        painter->save();
        painter->setPen(Qt::white);
        // The rule is drawn two pixels above the line's bottom edge, inside the five pixels that
        // sizeHint adds.
        const int y = option.rect.bottom() - 2;
        painter->drawLine(option.rect.left(), y, option.rect.right(), y);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(s.height() + 5);   // room for the text's offset and the rule
        return s;
    }
};

KxnCapsuleBtn *selFldsButton(QWidget *parent, const char *name, const QString &caption)
{
    // Every bottom button gets the same colour and a fixed 65×20 size, so the layout never
    // stretches them.
    auto *b = new KxnCapsuleBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setColor(QColor(58, 110, 140));
    b->setFixedSize(65, 20);
    return b;
}

KxnTriangleBtn *selFldsMoveButton(QWidget *parent, const char *name, KxnTriangleBtn::KxButtonDirection direction,
                                  const QString &hint)
{
    auto *b = new KxnTriangleBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setDirection(direction);
    b->setToolTip(hint);
    // 33 pixels fits the 44-pixel button column exactly once its left and right margins of 5 and 6
    // are taken off.
    b->setFixedSize(33, 33);
    return b;
}

// The window's smallest size (its size before it could be resized).
constexpr QSize kSelFldsMinimum(330, 300);

bool selFldsContainsName(const QStringList &list, const QString &name)
{
    // Compared without case, as the design lists are; hiddenByRights is matched differently,
    // exactly, against the upper-cased name.
    return list.contains(name, Qt::CaseInsensitive);
}

} // namespace

TFormSelFlds::TFormSelFlds(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormSelFlds"));
    setWindowTitle(QStringLiteral("挑选栏位"));
    setFont(KxEnv::frameworkFont());
    // The user sizes the window: the list takes what the buttons leave.
    setSizeGripEnabled(true);
    setMinimumSize(kSelFldsMinimum);
    // Opens at the minimum width and 430 high; fitWidthToLines can later widen the window but
    // never narrows it.
    resize(kSelFldsMinimum.width(), 430);

    TilePanel1 = new KxnPanel(this);
    TilePanel1->setObjectName(QStringLiteral("TilePanel1"));
    TilePanel1->setColorType(KxEnv::kxcNav);

    CheckListBoxFlds = new QListWidget(TilePanel1);
    CheckListBoxFlds->setObjectName(QStringLiteral("CheckListBoxFlds"));
    CheckListBoxFlds->setFont(KxEnv::frameworkFont());
    CheckListBoxFlds->setItemDelegate(new SelFldsLineDelegate(CheckListBoxFlds));
    CheckListBoxFlds->setSelectionMode(QAbstractItemView::SingleSelection);
    // A line too long for the list is cut in the middle (its tooltip holds it whole);
    // lines are dragged to their place.
    CheckListBoxFlds->setTextElideMode(Qt::ElideMiddle);
    CheckListBoxFlds->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // InternalMove lets a line be dragged only within this list, and the line moves whole, with
    // its tick and stored field name.
    CheckListBoxFlds->setDragDropMode(QAbstractItemView::InternalMove);
    CheckListBoxFlds->setDefaultDropAction(Qt::MoveAction);

    TilePanel2 = new KxnPanel(TilePanel1);
    TilePanel2->setObjectName(QStringLiteral("TilePanel2"));
    TilePanel2->setColorType(KxEnv::kxcNav);
    TilePanel2->setFixedWidth(44);
    KxnTriangleBtnMoveTop = selFldsMoveButton(TilePanel2, "KxnTriangleBtnMoveTop", KxnTriangleBtn::kxarwUP,
                                              QStringLiteral("移到最上"));
    KxnTriangleBtnMoveUp = selFldsMoveButton(TilePanel2, "KxnTriangleBtnMoveUp", KxnTriangleBtn::kxarwUP,
                                             QStringLiteral("上移"));
    KxnTriangleBtnMoveDn = selFldsMoveButton(TilePanel2, "KxnTriangleBtnMoveDn", KxnTriangleBtn::kxarwDOWN,
                                             QStringLiteral("下移"));
    KxnTriangleBtnMoveBottom = selFldsMoveButton(TilePanel2, "KxnTriangleBtnMoveBottom", KxnTriangleBtn::kxarwDOWN,
                                                 QStringLiteral("移到最下"));
    auto *moves = new QVBoxLayout(TilePanel2);
    moves->setContentsMargins(5, 6, 6, 6);
    moves->setSpacing(11);
    KxnTriangleBtnMoveTop->setToEnd(true);
    KxnTriangleBtnMoveBottom->setToEnd(true);
    for (KxnTriangleBtn *b : {KxnTriangleBtnMoveTop, KxnTriangleBtnMoveUp, KxnTriangleBtnMoveDn, KxnTriangleBtnMoveBottom})
        moves->addWidget(b);

    auto *middle = new QHBoxLayout(TilePanel1);
    middle->setContentsMargins(10, 10, 8, 10);
    middle->setSpacing(6);
    // Stretch factor 1 gives the list all spare width, while the 44-pixel button column stays
    // centred vertically beside it.
    middle->addWidget(CheckListBoxFlds, 1);
    middle->addWidget(TilePanel2, 0, Qt::AlignVCenter);

    TilePanel3 = new KxnPanel(this);
    TilePanel3->setObjectName(QStringLiteral("TilePanel3"));
    TilePanel3->setColorType(KxEnv::kxcNav);
    TilePanel3->setFixedHeight(40);
    KxnCapsuleBtnSelAll = selFldsButton(TilePanel3, "KxnCapsuleBtnSelAll", QStringLiteral("全 选"));
    KxnCapsuleBtnSelNone = selFldsButton(TilePanel3, "KxnCapsuleBtnSelNone", QStringLiteral("全不选"));
    KxnCapsuleBtnOk = selFldsButton(TilePanel3, "KxnCapsuleBtnOk", QStringLiteral("确 定"));
    KxnCapsuleBtnCancel = selFldsButton(TilePanel3, "KxnCapsuleBtnCancel", QStringLiteral("取 消"));
    auto *bottom = new QHBoxLayout(TilePanel3);
    bottom->setContentsMargins(12, 10, 12, 10);
    bottom->addWidget(KxnCapsuleBtnSelAll);
    bottom->addWidget(KxnCapsuleBtnSelNone);
    // The stretch pushes OK and Cancel to the right edge, away from the two tick buttons.
    bottom->addStretch(1);
    bottom->addWidget(KxnCapsuleBtnOk);
    bottom->addWidget(KxnCapsuleBtnCancel);

    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(TilePanel1, 1);
    whole->addWidget(TilePanel3);

    connect(KxnCapsuleBtnSelAll, &QAbstractButton::clicked, this, [this] { SelectAll(true); });
    connect(KxnCapsuleBtnSelNone, &QAbstractButton::clicked, this, [this] { SelectAll(false); });
    connect(KxnCapsuleBtnOk, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(KxnCapsuleBtnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Up and down call MoveSelected, top and bottom call MoveSelectedToEnd; in both, -1 means
    // towards the top.
    connect(KxnTriangleBtnMoveUp, &QAbstractButton::clicked, this, [this] { MoveSelected(-1); });
    connect(KxnTriangleBtnMoveDn, &QAbstractButton::clicked, this, [this] { MoveSelected(1); });
    connect(KxnTriangleBtnMoveTop, &QAbstractButton::clicked, this, [this] { MoveSelectedToEnd(-1); });
    connect(KxnTriangleBtnMoveBottom, &QAbstractButton::clicked, this, [this] { MoveSelectedToEnd(1); });
}

QString TFormSelFlds::LineText(const QString &label, const QString &fieldName, int width)
{
    // leftJustified pads but never cuts, so a label longer than width is kept whole and that line
    // does not align. Example: label "Qty" with width 8 becomes "Qty" plus five blanks, followed
    // by " : QTY".
    return label.leftJustified(width, QLatin1Char(' ')) + QStringLiteral(" : ") + fieldName;
}

bool TFormSelFlds::FillFields(kx::DataSet *dataSet, const QStringList &hiddenByRights, const QStringList &designOrder,
                              const QStringList &designHidden)
{
    // The list is cleared first, so a refill or a null data set leaves no stale lines; a null data
    // set returns false.
    CheckListBoxFlds->clear();
    if (!dataSet)
        return false;
    const QList<kx::Field *> &fields = dataSet->fields();
    qsizetype longest = 0;
    for (const kx::Field *f : fields)
        longest = qMax(longest, f->fieldName().size());
    // The pad width is the longest name among all fields, including those filtered out, plus 5.
    // Example: names of 4 and 9 characters give a width of 14.
    const int width = int(longest) + 5;
    for (const kx::Field *f : fields) {
        const QString name = f->fieldName();
        // designOrder only filters here: the lines keep the data set's field order, not the order
        // of that list.
        if (hiddenByRights.contains(name.toUpper()) || selFldsContainsName(designHidden, name)
            || (!designOrder.isEmpty() && !selFldsContainsName(designOrder, name)))
            continue;
        auto *item = new QListWidgetItem(LineText(f->displayLabel(), name, width), CheckListBoxFlds);
        item->setToolTip(f->displayLabel() + QStringLiteral(" : ") + name);
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Each tick starts from the field's current visibility, so the picker opens showing what
        // the grid shows now.
        item->setCheckState(f->visible() ? Qt::Checked : Qt::Unchecked);
    }
    fitWidthToLines();
    // Returns false when every field was filtered out or the data set has no fields.
    return CheckListBoxFlds->count() > 0;
}

void TFormSelFlds::fitWidthToLines()
{
    // Wide enough for the longest line, as far as the screen allows.
    layout()->activate();
    const QFontMetrics metrics(CheckListBoxFlds->font());
    int widest = 0;
    for (int i = 0; i < CheckListBoxFlds->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(CheckListBoxFlds->item(i)->text()));
    // Beside the text in the list: the check box with its gaps, the frame, the scroll bar.
    const QStyle *st = CheckListBoxFlds->style();
    const int besideText = st->pixelMetric(QStyle::PM_IndicatorWidth) + 3 * st->pixelMetric(QStyle::PM_FocusFrameHMargin)
                           + 2 * CheckListBoxFlds->frameWidth() + st->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
    // Example: a dialog 330 wide holding a list 260 wide leaves 70 beside the list. With a widest
    // line of 400 and besideText of 50, the dialog asks for 520, capped at nine tenths of the
    // screen's available width.
    int wanted = width() - CheckListBoxFlds->width() + widest + besideText;
    if (const QScreen *s = screen())
        wanted = qMin(wanted, s->availableGeometry().width() * 9 / 10);
    // The window only grows here: one the user has already made wider is not shrunk.
    if (wanted > width())
        resize(wanted, height());
}

void TFormSelFlds::GetTickedFields(QStringList &list) const
{
    list.clear();
    for (int i = 0; i < CheckListBoxFlds->count(); ++i) {
        const QListWidgetItem *item = CheckListBoxFlds->item(i);
        // Read in the list's current order, so moves and drags decide the order of the returned
        // names.
        if (item->checkState() == Qt::Checked)
            list.append(item->data(Qt::UserRole).toString());
    }
}

QStringList TFormSelFlds::TickedFields() const
{
    QStringList list;
    GetTickedFields(list);
    return list;
}

void TFormSelFlds::SelectAll(bool ticked)
{
    for (int i = 0; i < CheckListBoxFlds->count(); ++i)
        CheckListBoxFlds->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    CheckListBoxFlds->viewport()->update();
}

void TFormSelFlds::MoveSelectedToEnd(int direction)
{
    const int row = CheckListBoxFlds->currentRow();
    // The bottom target is count-1: once takeItem has removed the line, inserting at that row
    // appends it. With no current line, or a line already at its end, nothing happens.
    const int target = direction < 0 ? 0 : CheckListBoxFlds->count() - 1;
    if (row < 0 || row == target)
        return;
    QListWidgetItem *item = CheckListBoxFlds->takeItem(row);
    CheckListBoxFlds->insertItem(target, item);
    CheckListBoxFlds->setCurrentRow(target);
    // Scrolled into view because the line may jump far beyond the visible rows.
    CheckListBoxFlds->scrollToItem(item);
}

void TFormSelFlds::MoveSelected(int step)
{
    const int row = CheckListBoxFlds->currentRow();
    const int target = row + step;
    // Nothing happens without a current line or when the neighbour would lie outside the list.
    // Taking the line out and reinserting it one row over swaps it with its neighbour.
    if (row < 0 || target < 0 || target >= CheckListBoxFlds->count())
        return;
    QListWidgetItem *item = CheckListBoxFlds->takeItem(row);
    CheckListBoxFlds->insertItem(target, item);
    CheckListBoxFlds->setCurrentRow(target);
}
