#pragma once
// kx::ReportView: an object of a report template ("view"): memo, picture, band,
// subreport, line, or an add-in kind. Every published property is a Q_PROPERTY, so
// the template file, the designer and set-property-by-name all reach it by name.
// Views are children of their ReportPage, in the page's order; a view belongs to the
// band whose vertical span holds its top edge.

#include "platform/report/model/KeptProperties.h"
#include "platform/report/model/ReportTypes.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace kx {

class ReportPage;

class ReportView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ name WRITE setName)
    Q_PROPERTY(int Left MEMBER m_left)
    Q_PROPERTY(int Top MEMBER m_top)
    Q_PROPERTY(int Width MEMBER m_width)
    Q_PROPERTY(int Height MEMBER m_height)
    Q_PROPERTY(bool Visible MEMBER m_visible)
    Q_PROPERTY(int FrameTyp MEMBER m_frameTyp)
    Q_PROPERTY(int FrameColor MEMBER m_frameColor)
    Q_PROPERTY(int FrameStyle MEMBER m_frameStyle)
    Q_PROPERTY(double FrameWidth MEMBER m_frameWidth)
    Q_PROPERTY(int FillColor MEMBER m_fillColor)
    Q_PROPERTY(QStringList Memo MEMBER m_memo)
    Q_PROPERTY(QStringList Script MEMBER m_script)
    Q_PROPERTY(int Restrictions MEMBER m_restrictions)

public:
    explicit ReportView(QObject *parent = nullptr);

    // The kind written to the template file ("Memo", "Band", ...). Add-in kinds are
    // registered by name.
    virtual QString kind() const = 0;
    ReportPage *page() const;

    QString name() const { return objectName(); }
    void setName(const QString &name) { setObjectName(name); }

    int left() const { return m_left; }
    int top() const { return m_top; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setGeometry(int left, int top, int width, int height);
    bool visible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }
    int frameTyp() const { return m_frameTyp; }
    void setFrameTyp(int bits) { m_frameTyp = bits; }
    TColor frameColor() const { return m_frameColor; }
    void setFrameColor(TColor c) { m_frameColor = c; }
    FrameStyle frameStyle() const { return FrameStyle(m_frameStyle); }
    void setFrameStyle(FrameStyle s) { m_frameStyle = int(s); }
    double frameWidth() const { return m_frameWidth; }
    void setFrameWidth(double w) { m_frameWidth = w; }
    TColor fillColor() const { return m_fillColor; }
    void setFillColor(TColor c) { m_fillColor = c; }
    QStringList memo() const { return m_memo; }
    void setMemo(const QStringList &lines) { m_memo = lines; }
    QStringList script() const { return m_script; }
    void setScript(const QStringList &lines) { m_script = lines; }
    // What a designer may not do with the object (ViewRestriction bits).
    int restrictions() const { return m_restrictions; }
    void setRestrictions(int bits) { m_restrictions = bits; }
    bool isRestricted(int bit) const { return (m_restrictions & bit) != 0; }

    // Set-property-by-name (case-insensitive); false when the view has no such
    // property or the value does not convert.
    bool setProp(const QString &propName, const QVariant &value);
    QVariant prop(const QString &propName) const;
    // A method that scripts call (Object.Method(args)), name compared without case;
    // false when the view has no such method. Throws ReportError on bad arguments.
    virtual bool callMethod(const QString &method, const QVariantList &args);

    // Kind registry: the built-in kinds and add-ins register a factory by kind name.
    using Factory = std::function<ReportView *()>;
    static void registerKind(const QString &kind, Factory factory);
    static bool isKindRegistered(const QString &kind);
    // A new view of the kind; nullptr when the kind is unknown.
    static ReportView *create(const QString &kind);

    // Copies every property (published and kept) from another view of the same kind.
    void assignFrom(const ReportView &other);

    // Attributes of the template that this build does not know, written back as read.
    KeptProperties &keptProperties() { return m_kept; }
    const KeptProperties &keptProperties() const { return m_kept; }

private:
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    bool m_visible = true;
    int m_frameTyp = 0;
    int m_frameColor = clBlack;
    int m_frameStyle = 0;
    double m_frameWidth = 1;
    int m_fillColor = clNone;
    QStringList m_memo;
    QStringList m_script;
    int m_restrictions = 0;
    KeptProperties m_kept;
};

} // namespace kx
