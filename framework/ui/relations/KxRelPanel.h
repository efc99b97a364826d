#pragma once

#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPanel.h"

#include <QPointer>
#include <QScrollArea>
#include <QStringList>

class KxnRelCanvas;
class KxnVchrRelNode;

// The page the record navigator draws the relation view on: a vertical function-button
// toolbar on the left (close the sources, close the targets, draw again, close the
// page, and the form's own buttons) and a scroll box with a tiled background picture
// in which the nodes are drawn. The record navigator hands itself over before it
// draws; the panel speaks to it only through messages.
class KxnRelPanel : public KxnPanel
{
    Q_OBJECT
    Q_PROPERTY(QScrollArea *ScrollBox READ ScrollBox)
    Q_PROPERTY(KxnNavigatorDock *OrgDock READ OrgDock)
    Q_PROPERTY(KxnNavigator *Navigator READ Navigator)
    Q_PROPERTY(QString PicPath READ PicPath WRITE SetPicPath)
    Q_PROPERTY(QStringList UseBtns READ UseBtns WRITE SetUseBtns)
    Q_PROPERTY(QObject *RecordNavigator READ RecordNavigator WRITE SetRecordNavigator)
public:
    explicit KxnRelPanel(QWidget *parent = nullptr);

    QScrollArea *ScrollBox() const { return m_scrollBox; }
    // The area the nodes are drawn in (the scroll box's widget).
    QWidget *Canvas() const;
    KxnNavigatorDock *OrgDock() const { return m_dock; }
    KxnNavigator *Navigator() const { return m_navigator; }
    // The background picture file; empty means HtmlPath's Prc/Grid.bmp.
    QString PicPath();
    void SetPicPath(const QString &path) { m_picPath = path; }
    QStringList UseBtns() const { return m_useBtns; }
    void SetUseBtns(const QStringList &lines);
    QObject *RecordNavigator() const { return m_recordNavigator; }
    // The record navigator that draws here (null is ignored).
    void SetRecordNavigator(QObject *navigator);

    // What the form does once the panel is placed: its tab sheet becomes the last page,
    // and the background picture is read when it exists.
    void Loaded();
    // The toolbar's lines with the panel's standard buttons merged in: the relation
    // commands the panel answers itself are dropped, and "LEFTEST=关闭父阶",
    // "RIGHTEST=关闭子阶", "CATCH=重新读取", "CANCEL=关闭" follow the first remaining
    // line (or stand alone), each once.
    static QStringList MergeStandardButtons(const QStringList &lines);
    // A toolbar click (name as in UseBtns, any case).
    void BtnClick(const QString &name);
    // The node of the current document: the first level-0 node in the drawing area.
    KxnVchrRelNode *RootNode() const;
    // Draws the relation view of a document in the drawing area (KxnVchrRelNode::Draw),
    // out of sight until it is complete; answers the document's node.
    KxnVchrRelNode *Draw(const QString &eri);

private:
    void setTabVisible(bool visible);

    KxnNavigatorDock *m_dock = nullptr;
    KxnNavigator *m_navigator = nullptr;
    KxnPanel *m_inner = nullptr;
    QScrollArea *m_scrollBox = nullptr;
    KxnRelCanvas *m_canvas = nullptr;
    QString m_picPath;
    QStringList m_useBtns;
    QPointer<QObject> m_recordNavigator;
};
