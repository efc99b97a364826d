#pragma once

// KxnComponentPrinter: prints a grid the way the browse panel's "预览打印" shows it: the
// visible columns with their captions on a coloured header row, alternating row
// colours, grey lines, the title, a header with the print time at the left and
// "page n of m" at the right, landscape and centred. It draws on any QPrinter (paper,
// PDF) and opens Qt's print preview; a page-setup dialog takes the place of the print
// designer.

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

class KxnDBGrid;
class QPrinter;
class QWidget;

class KxnComponentPrinter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString PrintTitle MEMBER PrintTitle)

public:
    explicit KxnComponentPrinter(QObject *owner = nullptr);
    ~KxnComponentPrinter() override;

    QString PrintTitle;
    QString PreviewCaption;
    QString HeaderLeft = QStringLiteral("打印时间:[打印日期和时间]");
    QString HeaderRight = QStringLiteral("页次: [第 # 页 共 # 页]");
    QColor HeaderColor{0xCE, 0xDF, 0xAE};
    QColor EvenColor{Qt::white};
    QColor OddColor{0xF4, 0xF8, 0xF0};
    bool Landscape = true;
    int TitleFontSize = 16;

    KxnDBGrid *Grid() const { return m_grid; }
    void SetGrid(KxnDBGrid *grid) { m_grid = grid; }

    // Draws every page on the printer (set up by the caller); answers the page count.
    int Print(QPrinter *printer);
    // Qt's print preview of the grid (modal).
    void Preview(QWidget *parent);
    // The page setup of the printer the preview uses.
    bool PageSetup(QWidget *parent);
    // A header text with "[打印日期和时间]", "[第 # 页 共 # 页]" (and "#" alone) filled in.
    static QString ExpandHeader(const QString &text, int page, int pageCount, const QDateTime &now);

private:
    QPointer<KxnDBGrid> m_grid;
    QPrinter *m_printer = nullptr;
};
