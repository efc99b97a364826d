#include "framework/ui/forms/fmSelFlds.h"

#include "framework/core/boxes/KxColorUtil.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/controls/KXTriangleBtn.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QListWidget>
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

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        if (index.data(Qt::CheckStateRole).toInt() != Qt::Checked) {
            const QColor base = option.palette.color(QPalette::Base);
            QColor dim = KxEnv::darken(base, 64);
            while (ContrastRatio(dim, base) < kMinCaptionContrast && dim.value() > 0)
                dim = KxEnv::darken(dim, 16);
            opt.palette.setColor(QPalette::Text, dim);
            opt.palette.setColor(QPalette::HighlightedText, dim);
        }
        QStyledItemDelegate::paint(painter, opt, index);
        painter->save();
        painter->setPen(Qt::white);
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

KxnCapsuleBtn *selFldsButton(QWidget *parent, const char *name, const QString &caption, int x)
{
    auto *b = new KxnCapsuleBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setColor(QColor(58, 110, 140));
    b->setGeometry(x, 10, 65, 20);
    return b;
}

bool selFldsContainsName(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

} // namespace

TFormSelFlds::TFormSelFlds(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormSelFlds"));
    setWindowTitle(QStringLiteral("挑选栏位"));
    setFont(KxEnv::frameworkFont());
    setFixedSize(330, 430);

    TilePanel1 = new KxnPanel(this);
    TilePanel1->setObjectName(QStringLiteral("TilePanel1"));
    TilePanel1->setColorType(KxEnv::kxcNav);
    TilePanel1->setGeometry(0, 0, 330, 390);

    CheckListBoxFlds = new QListWidget(TilePanel1);
    CheckListBoxFlds->setObjectName(QStringLiteral("CheckListBoxFlds"));
    CheckListBoxFlds->setFont(KxEnv::frameworkFont());
    CheckListBoxFlds->setItemDelegate(new SelFldsLineDelegate(CheckListBoxFlds));
    CheckListBoxFlds->setSelectionMode(QAbstractItemView::SingleSelection);
    CheckListBoxFlds->setGeometry(10, 10, 262, 370);

    TilePanel2 = new KxnPanel(TilePanel1);
    TilePanel2->setObjectName(QStringLiteral("TilePanel2"));
    TilePanel2->setColorType(KxEnv::kxcNav);
    TilePanel2->setGeometry(278, 140, 44, 90);
    KxnTriangleBtnMoveUp = new KxnTriangleBtn(TilePanel2);
    KxnTriangleBtnMoveUp->setObjectName(QStringLiteral("KxnTriangleBtnMoveUp"));
    KxnTriangleBtnMoveUp->setDirection(KxnTriangleBtn::kxarwUP);
    KxnTriangleBtnMoveUp->setToolTip(QStringLiteral("上移"));
    KxnTriangleBtnMoveUp->setGeometry(5, 6, 33, 33);
    KxnTriangleBtnMoveDn = new KxnTriangleBtn(TilePanel2);
    KxnTriangleBtnMoveDn->setObjectName(QStringLiteral("KxnTriangleBtnMoveDn"));
    KxnTriangleBtnMoveDn->setDirection(KxnTriangleBtn::kxarwDOWN);
    KxnTriangleBtnMoveDn->setToolTip(QStringLiteral("下移"));
    KxnTriangleBtnMoveDn->setGeometry(5, 50, 33, 33);

    TilePanel3 = new KxnPanel(this);
    TilePanel3->setObjectName(QStringLiteral("TilePanel3"));
    TilePanel3->setColorType(KxEnv::kxcNav);
    TilePanel3->setGeometry(0, 390, 330, 40);
    KxnCapsuleBtnSelAll = selFldsButton(TilePanel3, "KxnCapsuleBtnSelAll", QStringLiteral("全 选"), 12);
    KxnCapsuleBtnSelNone = selFldsButton(TilePanel3, "KxnCapsuleBtnSelNone", QStringLiteral("全不选"), 89);
    KxnCapsuleBtnOk = selFldsButton(TilePanel3, "KxnCapsuleBtnOk", QStringLiteral("确 定"), 176);
    KxnCapsuleBtnCancel = selFldsButton(TilePanel3, "KxnCapsuleBtnCancel", QStringLiteral("取 消"), 253);

    connect(KxnCapsuleBtnSelAll, &QAbstractButton::clicked, this, [this] { SelectAll(true); });
    connect(KxnCapsuleBtnSelNone, &QAbstractButton::clicked, this, [this] { SelectAll(false); });
    connect(KxnCapsuleBtnOk, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(KxnCapsuleBtnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(KxnTriangleBtnMoveUp, &QAbstractButton::clicked, this, [this] { MoveSelected(-1); });
    connect(KxnTriangleBtnMoveDn, &QAbstractButton::clicked, this, [this] { MoveSelected(1); });
}

QString TFormSelFlds::LineText(const QString &label, const QString &fieldName, int width)
{
    return label.leftJustified(width, QLatin1Char(' ')) + QStringLiteral(" : ") + fieldName;
}

bool TFormSelFlds::FillFields(kx::DataSet *dataSet, const QStringList &hiddenByRights, const QStringList &designOrder,
                              const QStringList &designHidden)
{
    CheckListBoxFlds->clear();
    if (!dataSet)
        return false;
    const QList<kx::Field *> &fields = dataSet->fields();
    qsizetype longest = 0;
    for (const kx::Field *f : fields)
        longest = qMax(longest, f->fieldName().size());
    const int width = int(longest) + 5;
    for (const kx::Field *f : fields) {
        const QString name = f->fieldName();
        if (hiddenByRights.contains(name.toUpper()) || selFldsContainsName(designHidden, name)
            || (!designOrder.isEmpty() && !selFldsContainsName(designOrder, name)))
            continue;
        auto *item = new QListWidgetItem(LineText(f->displayLabel(), name, width), CheckListBoxFlds);
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(f->visible() ? Qt::Checked : Qt::Unchecked);
    }
    return CheckListBoxFlds->count() > 0;
}

void TFormSelFlds::GetTickedFields(QStringList &list) const
{
    list.clear();
    for (int i = 0; i < CheckListBoxFlds->count(); ++i) {
        const QListWidgetItem *item = CheckListBoxFlds->item(i);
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

void TFormSelFlds::MoveSelected(int step)
{
    const int row = CheckListBoxFlds->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= CheckListBoxFlds->count())
        return;
    QListWidgetItem *item = CheckListBoxFlds->takeItem(row);
    CheckListBoxFlds->insertItem(target, item);
    CheckListBoxFlds->setCurrentRow(target);
}
