#pragma once
// kx::DesignPalette: the designer's object palette: the selection arrow, the
// engine's own objects (text, band, picture, line, subreport), then every add-in
// kind registered with the engine (ReportObjectKind) with its tool picture and hint
// ("插入复选框"). One tool is chosen at a time; toolChosen gives its kind (empty
// for the arrow).

#include <QHash>
#include <QToolBar>

class QActionGroup;

namespace kx {

class DesignPalette : public QToolBar
{
    Q_OBJECT
public:
    explicit DesignPalette(QWidget *parent = nullptr);

    QString tool() const { return m_tool; }
    void setTool(const QString &kind);
    // The tool's action; nullptr when the palette has no tool of the kind.
    QAction *toolAction(const QString &kind) const;
    QStringList kinds() const;
    // Adds the kinds registered since the palette was built.
    void refreshKinds();
    // A tool picture drawn from a kind's name, for kinds without one.
    static QImage letterPicture(const QString &kind);

Q_SIGNALS:
    void toolChosen(const QString &kind);

private:
    QAction *addTool(const QString &kind, const QString &hint, const QImage &picture);

    QActionGroup *m_group;
    QHash<QString, QAction *> m_actions; // upper-case kind -> action
    QStringList m_kinds;
    QString m_tool;
};

} // namespace kx
