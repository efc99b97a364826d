#pragma once

// KxGridDelegate: draws the cells of a KxnDBGrid and makes their editors.
//
// Cells are drawn in the scheme's grid colours; read-only cells (a read-only
// column, a read-only field, a calculated or lookup field) in the read-only
// font colour. Check columns draw a box, image columns the description of the
// value. While the user searches by typing, the typed part of the focused cell
// is marked. Each column notes the widest text drawn so far (for the automatic
// column width).
//
// An edited value passes the grid's validation (numbers rounded by domain, the
// warehouse check) before it reaches the field; a refused value leaves the
// editor open and the error is shown.

#include <QFontMetrics>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <exception>

class KxnDBGrid;
class KxnDBGridColumn;

class KxGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit KxGridDelegate(KxnDBGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Whether the last value written from this editor was refused (the editor stays open).
    bool refused(QWidget *editor) const { return editor && editor == m_refusedEditor; }
    QModelIndex refusedIndex() const { return m_refusedIndex; }
    void clearRefusal() const;
    // The font the cells are drawn with changed.
    void fontChanged(const QFont &font);
    // The text an editor holds now (what would be written).
    static QString editorText(const QWidget *editor);
    // The editor open now (null when none).
    QWidget *openEditor() const { return m_openEditor; }
    // An editor's value is being written into its field now.
    bool writing() const { return m_writing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // failure: the exception that refused the value, when one did (shown by the grid's
    // showFailure); else message is shown.
    void refuse(QWidget *editor, const QModelIndex &index, const QString &message,
                std::exception_ptr failure = nullptr) const;
    void showEditMenu(QWidget *editor, const QPoint &pos) const;
    bool isChecked(const KxnDBGridColumn *column, const QString &text) const;

    KxnDBGrid *m_grid;
    mutable QString m_lastPaintFailure;   // logged once, not at every paint
    QFontMetrics m_metrics;
    int m_rowHeight = 20;
    mutable QPointer<QWidget> m_openEditor;
    mutable QPointer<QWidget> m_refusedEditor;
    mutable QPersistentModelIndex m_refusedIndex;
    mutable bool m_refusalSaid = false;   // this action's refusal was shown already
    mutable bool m_writing = false;
};
