#pragma once

// KxnComponentPrinter: prints a grid the way the browse panel's "预览打印" shows it: the
// visible columns with their captions on a coloured header row, alternating row
// colours, grid lines, the title, a header with the print time at the left and
// "page n of m" at the right, centred. It draws on any QPrinter (paper, PDF) and
// opens Qt's print preview; a page-setup dialog sets the paper of the print style in
// use.
//
// The look comes from its grid link (Link(): the styles "Header", "Content",
// "ContentOdd", "ContentEven" and "Caption", the grid line colour, whether the title
// and the column captions print, and on every page), the paper, orientation and
// margins from the print style in use (StyleManager(), saved as
// "KxGridPrintStyles.style"). Both are read from the option folder the first time a
// printout of a title is printed or previewed. The preview offers "报表设定" (the
// link's designer; confirmed, the styles are saved as "<title>_Styles.ini") and
// "定义打印样式" (the print styles with their save buttons).

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class KxnDBGrid;
class KxnGridReportLink;
class KxnPrintStyleManager;
class QPrintPreviewDialog;
class QPrinter;
class QWidget;
class TKxDefinePrintStyles;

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
    // The printer's own look: what a style that is not assigned prints with.
    QColor HeaderColor{0xCE, 0xDF, 0xAE};
    QColor EvenColor{Qt::white};
    QColor OddColor{0xF4, 0xF8, 0xF0};
    bool Landscape = true; // the orientation while no print style is in use
    int TitleFontSize = 16;

    KxnDBGrid *Grid() const { return m_grid; }
    void SetGrid(KxnDBGrid *grid) { m_grid = grid; }
    KxnGridReportLink *Link() const { return m_link; }
    KxnPrintStyleManager *StyleManager() const { return m_styles; }
    static QString StyleStorageName() { return QStringLiteral("KxGridPrintStyles"); }

    // Draws every page on the printer (set up by the caller); answers the page count.
    int Print(QPrinter *printer);
    // Qt's print preview of the grid (modal), with "报表设定" and "定义打印样式".
    void Preview(QWidget *parent);
    // The page setup of the print style in use.
    bool PageSetup(QWidget *parent);
    // The preview's commands: the link's designer (its styles saved when confirmed),
    // and the print styles window. True when something changed.
    bool DesignReport(QWidget *parent);
    bool DefinePrintStyles(QWidget *parent);
    // Reads the saved styles of PrintTitle and the print styles, once per title; a
    // file that cannot be read is said (the printer's own look stays).
    void LoadStyles();
    // A header text with "[打印日期和时间]", "[第 # 页 共 # 页]" (and "#" alone) filled in.
    static QString ExpandHeader(const QString &text, int page, int pageCount, const QDateTime &now);

    // Run the preview and the print styles window (a test answers them through the
    // real windows).
    std::function<int(QPrintPreviewDialog &dialog)> OnExecPreview;
    std::function<int(TKxDefinePrintStyles &dialog)> OnExecDefineStyles;

private:
    void applyPrintStyle(QPrinter *printer);
    QPrinter *ownPrinter();

    QPointer<KxnDBGrid> m_grid;
    QPrinter *m_printer = nullptr;
    KxnGridReportLink *m_link;
    KxnPrintStyleManager *m_styles;
    QString m_loadedTitle;
    bool m_stylesLoaded = false;
};
