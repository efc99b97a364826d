#pragma once
// kx::MemoView: a text object. Its lines may hold [expressions]; DisplayFormat is
// kept as stored (written back to the template) and resolved once by the report's
// format hook when the template loads.

#include "platform/report/model/ReportView.h"

namespace kx {

class MemoView : public ReportView
{
    Q_OBJECT
    Q_PROPERTY(QString FontName READ fontName WRITE setFontName)
    Q_PROPERTY(int FontSize READ fontSize WRITE setFontSize)
    Q_PROPERTY(int FontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(int FontStyle READ fontStyle WRITE setFontStyle)
    Q_PROPERTY(int Alignment MEMBER m_alignment)
    Q_PROPERTY(QString DisplayFormat READ displayFormat WRITE setDisplayFormat)
    Q_PROPERTY(QString HighlightCondition READ highlightCondition WRITE setHighlightCondition)
    Q_PROPERTY(int HighlightFontColor READ highlightFontColor WRITE setHighlightFontColor)
    Q_PROPERTY(int HighlightFontStyle READ highlightFontStyle WRITE setHighlightFontStyle)
    Q_PROPERTY(int HighlightFillColor READ highlightFillColor WRITE setHighlightFillColor)
    Q_PROPERTY(bool CostEffect MEMBER m_costEffect)
    Q_PROPERTY(bool Stretched MEMBER m_stretched)

public:
    explicit MemoView(QObject *parent = nullptr);
    QString kind() const override { return QStringLiteral("Memo"); }

    const ReportFont &font() const { return m_font; }
    void setFont(const ReportFont &f) { m_font = f; }
    QString fontName() const { return m_font.name; }
    void setFontName(const QString &n) { m_font.name = n; }
    int fontSize() const { return m_font.size; }
    void setFontSize(int s) { m_font.size = s; }
    TColor fontColor() const { return m_font.color; }
    void setFontColor(TColor c) { m_font.color = c; }
    int fontStyle() const { return m_font.style; }
    void setFontStyle(int s) { m_font.style = s; }

    int alignment() const { return m_alignment; }
    void setAlignment(int bits) { m_alignment = bits; }

    // The format text as stored; setting it also makes it the displayed format.
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &f) { m_displayFormat = f; m_resolvedFormat = f; }
    // The format the memo displays with (the format hook's result).
    QString resolvedFormat() const { return m_resolvedFormat; }
    void setResolvedFormat(const QString &f) { m_resolvedFormat = f; }

    const MemoHighlight &highlight() const { return m_highlight; }
    void setHighlight(const MemoHighlight &h) { m_highlight = h; }
    QString highlightCondition() const { return m_highlight.condition; }
    void setHighlightCondition(const QString &c) { m_highlight.condition = c; }
    TColor highlightFontColor() const { return m_highlight.fontColor; }
    void setHighlightFontColor(TColor c) { m_highlight.fontColor = c; }
    int highlightFontStyle() const { return m_highlight.fontStyle; }
    void setHighlightFontStyle(int s) { m_highlight.fontStyle = s; }
    TColor highlightFillColor() const { return m_highlight.fillColor; }
    void setHighlightFillColor(TColor c) { m_highlight.fillColor = c; }

    bool costEffect() const { return m_costEffect; }
    void setCostEffect(bool on) { m_costEffect = on; }
    // A stretched memo grows with its text, and keeps its distance to the bottom of
    // its band when the band grows; its band grows with it and pushes the bands
    // below, breaking across pages between lines.
    bool stretched() const { return m_stretched; }
    void setStretched(bool on) { m_stretched = on; }

private:
    ReportFont m_font;
    int m_alignment = 0;
    QString m_displayFormat;
    QString m_resolvedFormat;
    MemoHighlight m_highlight;
    bool m_costEffect = false;
    bool m_stretched = false;
};

} // namespace kx
