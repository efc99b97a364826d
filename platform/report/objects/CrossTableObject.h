#pragma once
// kx::CrossTableObject: the cross table add-in ("CrossTable"). Over the records of
// a data set it puts the values of RowField down the side and those of ColumnField
// across the top (each in the order they first appear) and in every cell the total
// (Function: SUM, COUNT, AVG, MIN or MAX) of CellField over the records of that row
// and column, formatted with CellFormat; ShowTotals adds a total row and column
// ("合计"). The table is printed as framed memos from the object's corner: a row
// header column RowHeaderWidth units wide, cells CellWidth by CellHeight. Columns
// that do not fit the object's width continue in a further block below, with the
// row headers again. The band grows with the table and breaks across pages between
// its rows.

#include "platform/report/model/AddInView.h"
#include "platform/report/objects/ReportObjectKind.h"

namespace kx {

class CrossTableView : public AddInView
{
    Q_OBJECT
    Q_PROPERTY(QString DataSet MEMBER m_dataSet)
    Q_PROPERTY(QString RowField MEMBER m_rowField)
    Q_PROPERTY(QString ColumnField MEMBER m_columnField)
    Q_PROPERTY(QString CellField MEMBER m_cellField)
    Q_PROPERTY(QString Function MEMBER m_function)
    Q_PROPERTY(QString CellFormat MEMBER m_cellFormat)
    Q_PROPERTY(bool ShowTotals MEMBER m_showTotals)
    Q_PROPERTY(int RowHeaderWidth MEMBER m_rowHeaderWidth)
    Q_PROPERTY(int CellWidth MEMBER m_cellWidth)
    Q_PROPERTY(int CellHeight MEMBER m_cellHeight)
    Q_PROPERTY(QString FontName MEMBER m_fontName)
    Q_PROPERTY(int FontSize MEMBER m_fontSize)
public:
    explicit CrossTableView(QObject *parent = nullptr) : AddInView(QStringLiteral("CrossTable"), parent) {}

    QString m_dataSet, m_rowField, m_columnField, m_cellField;
    QString m_function = QStringLiteral("SUM");
    QString m_cellFormat;
    bool m_showTotals = true;
    int m_rowHeaderWidth = 80, m_cellWidth = 60, m_cellHeight = 18;
    QString m_fontName = QStringLiteral("Arial");
    int m_fontSize = 9;
};

class CrossTableObject : public ReportObjectKind
{
public:
    QString kind() const override { return QStringLiteral("CrossTable"); }
    QString hint() const override { return QStringLiteral("插入交叉表"); }
    ReportView *create() const override { return new CrossTableView; }
    void prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const override;
    // The table's memos are drawn as memos; the object itself draws nothing.
    void draw(QPainter &, const PreparedObject &) const override {}
};

} // namespace kx
