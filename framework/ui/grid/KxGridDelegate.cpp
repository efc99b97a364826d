/*
 * Paints and edits the cells of a KxnDBGrid as its Qt item delegate. paint wraps paintCell so that
 * an exception draws a placeholder cell instead of escaping into Qt. paintCell takes its colours
 * from the grid's scheme and draws check boxes, image descriptions or text, marking the type-ahead
 * prefix. createEditor builds a combo, plain-text or line editor by column class and installs this
 * delegate as its event filter; setEditorData loads the editor, and setModelData validates through
 * the grid and writes to the model. refuse and clearRefusal track the editor and index whose value
 * was turned down, so a refusal is shown once per action; editorEvent toggles check cells in
 * place.
 */
#include "framework/ui/grid/KxGridDelegate.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/edits/KxWholeCharacters.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "framework/ui/grid/KxTypeAhead.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>

namespace {

// Side in pixels of the check box, shared by painting and by the hit test in editorEvent so a
// click counts where the box is drawn.
constexpr int kGridCheckBoxSize = 13;

// The box a check column draws, centred in the cell.
QRect KxGridCheckBoxRect(const QRect &cell)
{
    // A cell centred on (50,10) gives a 13x13 box from (44,4), since 13 / 2 is 6.
    return QRect(cell.center().x() - kGridCheckBoxSize / 2, cell.center().y() - kGridCheckBoxSize / 2, kGridCheckBoxSize,
                 kGridCheckBoxSize);
}

} // namespace

KxGridDelegate::KxGridDelegate(KxnDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid), m_metrics(grid->font())
{
    // m_metrics is initialised first because fontChanged replaces it and derives the row height
    // from it.
    fontChanged(grid->font());
}

void KxGridDelegate::fontChanged(const QFont &font)
{
    m_metrics = QFontMetrics(font);
    // Font height plus 4, at least 20: a height of 14 gives 20, a height of 22 gives 26.
    m_rowHeight = qMax(20, m_metrics.height() + 4);
}

QSize KxGridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Only the height follows the font; the width hint is a fixed 64.
    return QSize(64, m_rowHeight);
}

bool KxGridDelegate::isChecked(const KxnDBGridColumn *column, const QString &text) const
{
    const kx::Field *f = column ? column->field() : nullptr;
    // The true text is the first ';'-separated part of the field's display values, so "Yes;No"
    // gives "Yes"; without display values it is "True", and the match ignores case.
    const QString trueText = f && !f->displayValues().isEmpty() ? f->displayValues().section(u';', 0, 0)
                                                                 : QStringLiteral("True");
    return text.compare(trueText, Qt::CaseInsensitive) == 0;
}

void KxGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Qt paints without exception support: a failure is caught here and the cell shows
    // the placeholder instead of leaving the view's painter half done.
    painter->save();
    // cause stays null when paintCell returns normally; the isNull test below tells success from
    // failure.
    QString cause;
    try {
        paintCell(painter, option, index);
    } catch (const std::exception &e) {
        cause = QString::fromUtf8(e.what());
    } catch (...) {
        cause = QStringLiteral("unknown failure");
    }
    // Restored before the placeholder is drawn, so the placeholder starts from the view's own
    // painter state.
    painter->restore();
    if (cause.isNull())
        return;
    // Only a message different from the last one logged is written, so a failure repeated at every
    // repaint gives one warning.
    if (cause != m_lastPaintFailure) {
        m_lastPaintFailure = cause;
        qWarning("%s: a cell cannot be painted: %s", qPrintable(m_grid->objectName()), qPrintable(cause));
    }
    painter->save();
    painter->fillRect(option.rect, m_grid->schemeColor(kxcGrd));
    painter->setPen(m_grid->schemeColor(kxcGrdFont));
    painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      kx::DataSetModel::FailedCellText());
    painter->restore();
}

void KxGridDelegate::paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    KxnDBGridColumn *column = m_grid->columnOfSection(index.column());
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = index == m_grid->currentIndex();
    // The focus colour needs the cell to be both current and selected; otherwise the selection or
    // plain grid colour is used.
    painter->fillRect(r, focused && selected ? m_grid->focusColor()
                                             : m_grid->schemeColor(selected ? kxcGrdHigh : kxcGrd));
    painter->setPen(m_grid->schemeColor(kxcGrdLine));
    // Right and bottom edges only; neighbouring cells supply the other two, which gives the grid
    // lines.
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    // A cell the user cannot type into (a read-only column, a calculated or lookup field)
    // keeps its colour in the selected row too: the current row is where it is looked at.
    const bool readOnly = !m_grid->isSectionEditable(index.column());
    // Read-only is tested first, so a read-only cell keeps its colour even when selected.
    const QColor textColor = readOnly   ? m_grid->schemeColor(kxcGrdFontReadOnly)
                             : selected ? m_grid->schemeColor(kxcGrdHighFont)
                                        : m_grid->schemeColor(kxcGrdFont);
    const QString shown = index.data(Qt::DisplayRole).toString();
    // A check cell draws only the box and, when checked, the tick; its display text is not drawn.
    if (column && column->columnClass() == KxnDBGridColumn::Check) {
        const QRect box = KxGridCheckBoxRect(r);
        painter->setPen(textColor);
        painter->setBrush(Qt::white);
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        if (isChecked(column, shown)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            QPen pen(textColor, 2);
            painter->setPen(pen);
            painter->drawPolyline(QPolygon({QPoint(box.left() + 3, box.center().y()),
                                            QPoint(box.center().x() - 1, box.bottom() - 3),
                                            QPoint(box.right() - 2, box.top() + 3)}));
            painter->restore();
        }
        return;
    }
    QString text = shown;
    // Image columns show the description of the stored edit value, not the display text.
    if (column && column->columnClass() == KxnDBGridColumn::Image)
        text = column->imageText(index.data(Qt::EditRole).toString());
    if (text.isEmpty())
        return;
    const QRect textRect = r.adjusted(3, 0, -3, 0);
    const int align = index.data(Qt::TextAlignmentRole).toInt() | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->setPen(textColor);
    // simplified collapses line breaks and whitespace runs into single spaces and trims the ends,
    // so a multi-line value fits one line.
    if (text.contains(u'\n') || text.contains(u'\r'))
        text = text.simplified();
    painter->drawText(textRect, align, text);
    // The column is given the text as drawn, after the line breaks were removed.
    if (column)
        column->noteText(text);
    const QString typed = m_grid->autoSearchText();
    // Marked only on the focused cell, when the typed text is a case-insensitive prefix, and not
    // in right-aligned cells because the mark is measured from the left edge.
    if (focused && !typed.isEmpty() && text.startsWith(typed, Qt::CaseInsensitive) && !(align & Qt::AlignRight)) {
        // The part comes from the cell text, so the mark shows the cell's own letter case rather
        // than what was typed.
        const QString part = text.left(typed.size());
        QRect mark(textRect.left(), r.top() + 1, m_metrics.horizontalAdvance(part), r.height() - 2);
        painter->fillRect(mark, QColor(255, 0, 0));
        painter->setPen(Qt::white);
        painter->drawText(textRect, align, part);
    }
}

QWidget *KxGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    KxnDBGridColumn *column = m_grid->columnOfSection(index.column());
    if (!column)
        return nullptr;
    QWidget *editor = nullptr;
    switch (column->columnClass()) {
    case KxnDBGridColumn::Image: {
        auto *combo = new QComboBox(parent);
        // Each item shows a description and carries the value as its data; a missing description
        // becomes an empty item text.
        for (qsizetype i = 0; i < column->imageValues().size(); ++i)
            combo->addItem(column->imageDescriptions().value(i), column->imageValues().at(i));
        editor = combo;
        break;
    }
    case KxnDBGridColumn::Memo: {
        auto *memo = new QPlainTextEdit(parent);
        memo->setTabChangesFocus(true);
        memo->setFrameShape(QFrame::NoFrame);
        editor = memo;
        break;
    }
    case KxnDBGridColumn::Mask:
    case KxnDBGridColumn::Date: {
        auto *line = new QLineEdit(parent);
        line->setFrame(false);
        const kx::Field *f = column->field();
        // A maximum length is set only for string fields with a positive size.
        if (f && f->isString() && f->size() > 0)
            line->setMaxLength(f->size());
        KxKeepWholeCharacters(line);   // whole characters, one line
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(line, &QWidget::customContextMenuRequested, line, [this, line](const QPoint &pos) { showEditMenu(line, pos); });
        m_grid->typeAhead()->attach(line, column);
        if (column->OnButtonClick) {
            QAction *button = line->addAction(KxEditLook::dotsIcon(), QLineEdit::TrailingPosition);
            // The button is connected in the column's context, and the QPointer lets the handler
            // skip a column that is already gone.
            const QPointer<KxnDBGridColumn> owner(column);
            connect(button, &QAction::triggered, column, [owner] {
                if (owner && owner->OnButtonClick)
                    owner->OnButtonClick(owner);
            });
        }
        editor = line;
        break;
    }
    // Returning null for these classes leaves the view without an editor.
    default: return nullptr; // check boxes toggle in place; blobs and graphics are not typed
    }
    editor->setFont(m_grid->view()->font());
    // const_cast is needed because createEditor is const while installEventFilter takes a
    // non-const object.
    editor->installEventFilter(const_cast<KxGridDelegate *>(this));
    // m_openEditor is a QPointer, so it goes null by itself when the editor is deleted.
    m_openEditor = editor;
    return editor;
}

void KxGridDelegate::showEditMenu(QWidget *editor, const QPoint &pos) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    QMenu menu(line);
    // Cut and copy are enabled only while text is selected; paste is always enabled.
    menu.addAction(QStringLiteral("剪下"), line, &QLineEdit::cut)->setEnabled(line->hasSelectedText());
    menu.addAction(QStringLiteral("复制"), line, &QLineEdit::copy)->setEnabled(line->hasSelectedText());
    menu.addAction(QStringLiteral("贴上"), line, &QLineEdit::paste);
    KxnNestedLoop nested;   // the editor owns the menu: nothing may free it while it is open
    menu.exec(line->mapToGlobal(pos));
}

void KxGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(text);
        // Selecting all makes the first key typed replace the old value.
        line->selectAll();
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        memo->setPlainText(text);
        memo->selectAll();
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // findData gives -1 for a value not in the list, which leaves no item chosen.
        combo->setCurrentIndex(combo->findData(text));
    }
}

QString KxGridDelegate::editorText(const QWidget *editor)
{
    if (auto *line = qobject_cast<const QLineEdit *>(editor))
        return line->text();
    if (auto *memo = qobject_cast<const QPlainTextEdit *>(editor))
        return memo->toPlainText();
    if (auto *combo = qobject_cast<const QComboBox *>(editor))
        return combo->currentIndex() >= 0 ? combo->currentData().toString() : QString();
    return {};
}

void KxGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    KxnDBGridColumn *column = m_grid->columnOfSection(index.column());
    if (!column)
        return;
    const QString typed = editorText(editor);
    // Only a changed value is written: leaving a cell untouched does not put the record into Edit.
    if (typed == index.data(Qt::EditRole).toString()) {
        // An unchanged value also drops an earlier refusal, so refused() stops reporting this
        // editor.
        clearRefusal();
        return;
    }
    // writing() reads true while validation and setData run, and the rollback resets it on every
    // return, the exception path included.
    QScopedValueRollback<bool> writing(m_writing, true);
    QString text;
    try {
        // Validation may change the text; the returned text is what goes to the model.
        text = m_grid->ValidateEditText(column, typed);
    } catch (const std::exception &e) {
        // The exception itself is passed on so the grid can show it through showFailure.
        refuse(editor, index, KxnExceptionText(e), std::current_exception());
        return;
    }
    // A refused value leaves what was typed in the editor, to be corrected.
    if (!model->setData(index, text, Qt::EditRole)) {
        refuse(editor, index, m_grid->dataSetModel()->lastError());
        return;
    }
    // Only a line editor is updated with a changed validated text; a memo or combo keeps what it
    // shows.
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && text != typed)
        line->setText(text);
    clearRefusal();
}

void KxGridDelegate::refuse(QWidget *editor, const QModelIndex &index, const QString &message,
                            std::exception_ptr failure) const
{
    // One user action can ask the editor for its value several times (the focus leaving
    // it, then the view's current cell changing): the refusal is said once per action.
    const bool said = m_refusalSaid && editor == m_refusedEditor && index == m_refusedIndex;
    m_refusedEditor = editor;
    m_refusedIndex = index;
    // Whoever took the focus away learns that the value was refused (a save stops).
    KxnCountAppError();
    if (said || message.isEmpty())
        return;
    // The box runs its own event loop: the grid may have gone with its form meanwhile.
    QPointer<const KxGridDelegate> self(this);
    if (failure)
        m_grid->showFailure(failure);
    else
        m_grid->showError(message);
    // If the delegate was destroyed while the box was open, no member is touched.
    if (!self)
        return;
    m_refusalSaid = true;
    // Cleared on the next event-loop turn, so a later action on the same cell shows its refusal
    // again.
    QTimer::singleShot(0, this, [this] { m_refusalSaid = false; });
}

void KxGridDelegate::clearRefusal() const
{
    m_refusedEditor = nullptr;
    m_refusedIndex = QPersistentModelIndex();
}

void KxGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // One pixel smaller on the right and bottom, so the cell's grid lines stay visible around the
    // editor.
    QRect r = option.rect.adjusted(0, 0, -1, -1);
    if (qobject_cast<QPlainTextEdit *>(editor))
        r.setHeight(qMax(r.height(), 4 * m_metrics.height()));
    editor->setGeometry(r);
}

bool KxGridDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The type-ahead gets each key first; a key it consumes goes no further.
        if (m_grid->typeAhead()->editorKey(key))
            return true;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // In a memo Ctrl+Enter makes a new line; everywhere else Enter is the grid's.
        if (enter && !(qobject_cast<QPlainTextEdit *>(editor) && (key->modifiers() & Qt::ControlModifier))) {
            m_grid->EnterMove();
            return true;
        }
        // Ctrl+Enter in a memo is passed on so the memo inserts the line break.
        if (enter)
            return false;
    }
    // While an error box of this editor is up, the editor losing the focus to it writes nothing.
    if (editor && event->type() == QEvent::FocusOut && editor == m_refusedEditor)
        return false;
    return QStyledItemDelegate::eventFilter(watched, event);
}

bool KxGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    KxnDBGridColumn *column = m_grid->columnOfSection(index.column());
    // Returning false lets the view go on with its normal handling for any other column class.
    if (!column || column->columnClass() != KxnDBGridColumn::Check)
        return false;
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left-button release inside the drawn box toggles; a click elsewhere in the cell
        // does not.
        toggle = mouse->button() == Qt::LeftButton && KxGridCheckBoxRect(option.rect).contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        toggle = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
    }
    if (!toggle)
        return false;
    const kx::Field *f = column->field();
    const QStringList names = (f && !f->displayValues().isEmpty() ? f->displayValues() : QStringLiteral("True;False"))
                                  .split(u';');
    const bool now = isChecked(column, index.data(Qt::DisplayRole).toString());
    // With display values "Yes;No" a checked cell becomes "No"; with a single name "Yes" it
    // becomes "False", and an unchecked cell always takes the first name.
    const QString text = now ? names.value(1, QStringLiteral("False")) : names.value(0);
    if (!model->setData(index, text, Qt::EditRole))
        m_grid->showError(m_grid->dataSetModel()->lastError());
    // The event is reported handled even when setData failed, so the view does not act on it
    // again.
    return true;
}
