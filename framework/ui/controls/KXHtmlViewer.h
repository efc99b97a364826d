#pragma once

#include <QSet>
#include <QStringList>
#include <QTextBrowser>

#include <functional>

// The framework's HTML viewer, without a border. A clicked link goes first to
// OnHotSpotClick; when that leaves it, a link "PRC:" + process name runs that process
// through the launcher (which checks the run right), and any other link is opened by
// the viewer.
//
// Only pages of the environment's HTML folder start processes, and only through links
// that the page's file itself holds: a page made of other text, or a link that came in
// with a text put into a page, starts nothing. Texts put into a page go through
// InsertableText.
class KxnHtmlViewer : public QTextBrowser
{
    Q_OBJECT
public:
    explicit KxnHtmlViewer(QWidget *parent = nullptr);

    // Shows a page of the HTML folder ("Prc\DbSrh.htm"); insert may change its lines
    // before they are shown. False when the file is missing, unreadable or outside the
    // folder.
    bool LoadFromHtmlFolder(const QString &relativeName, const std::function<void(QStringList &lines)> &insert = {});
    // A text made fit to stand in a page as text (HTML-escaped).
    static QString InsertableText(const QString &text);
    // The processes the shown page may start (upper-cased names).
    QSet<QString> RunnableProcesses() const { return m_runnable; }

    // The click on a link, as the viewer handles it (the href as written in the page).
    void HotSpotClick(const QString &src);

    // handled: set to true to keep the viewer from handling the link.
    std::function<void(KxnHtmlViewer *sender, const QString &src, bool &handled)> OnHotSpotClick;

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    static QSet<QString> processLinks(const QString &pageText);
    static bool readHtmlFolderFile(const QString &file, QString &text);
    static QString htmlFolderFile(const QString &relativeName);

    QSet<QString> m_runnable;
    QString m_pressedAnchor;
};
