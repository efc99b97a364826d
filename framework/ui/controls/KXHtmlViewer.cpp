#include "framework/ui/controls/KXHtmlViewer.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "platform/win/PathPolicy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>

namespace {

const QLatin1String kHtmlProcessPrefix("PRC:");

// A file of the HTML folder: both resolved as they are on disk (".." and links followed) and
// compared as spelled there, so a sibling folder whose name differs only in case is not inside.
bool insideHtmlFolder(const QString &file, const QString &folder)
{
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realFile = QFileInfo(file).canonicalFilePath();
    return !realFolder.isEmpty() && !realFile.isEmpty()
           && realFile.startsWith(realFolder + u'/', Qt::CaseSensitive);
}

} // namespace

KxnHtmlViewer::KxnHtmlViewer(QWidget *parent)
    : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    // Whatever else replaces the page's text brings no runnable links with it.
    connect(this, &QTextEdit::textChanged, this, [this] { m_runnable.clear(); });
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // The href as the page wrote it (QUrl lower-cases a scheme such as "PRC:").
        QString src = url.toString();
        for (const QString &candidate : {m_pressedAnchor, textCursor().charFormat().anchorHref()})
            if (!candidate.isEmpty() && QUrl(candidate) == url)
                src = candidate;
        HotSpotClick(src);
    });
}

QString KxnHtmlViewer::InsertableText(const QString &text)
{
    return text.toHtmlEscaped();
}

QString KxnHtmlViewer::htmlFolderFile(const QString &relativeName)
{
    const QString folder = KxEnv::current().htmlPath;
    if (folder.isEmpty() || relativeName.trimmed().isEmpty())
        return {};
    const QString file = QDir::cleanPath(PathPolicy::join(folder, relativeName));
    return insideHtmlFolder(file, folder) ? file : QString();
}

bool KxnHtmlViewer::readHtmlFolderFile(const QString &file, QString &text)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // Pages are UTF-8, or GBK as the older ones were written.
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8(bytes);
    if (utf8.hasError())
        text = QStringDecoder("GB18030")(bytes);
    return true;
}

QSet<QString> KxnHtmlViewer::processLinks(const QString &pageText)
{
    static const QRegularExpression link(QStringLiteral("PRC:([^\"'\\s<>]+)"), QRegularExpression::CaseInsensitiveOption);
    QSet<QString> names;
    for (auto it = link.globalMatch(pageText); it.hasNext();)
        names.insert(it.next().captured(1).toUpper());
    return names;
}

bool KxnHtmlViewer::LoadFromHtmlFolder(const QString &relativeName, const std::function<void(QStringList &lines)> &insert)
{
    const QString file = htmlFolderFile(relativeName);
    QString text;
    if (file.isEmpty() || !readHtmlFolderFile(file, text)) {
        qWarning().noquote() << "KxnHtmlViewer: no page" << relativeName.left(200);
        return false;
    }
    // The links the file itself holds, before anything is put into the page.
    const QSet<QString> runnable = processLinks(text);
    QStringList lines = text.split(u'\n');
    if (insert)
        insert(lines);
    document()->setBaseUrl(QUrl::fromLocalFile(file));
    setHtml(lines.join(u'\n'));
    m_runnable = runnable;
    return true;
}

void KxnHtmlViewer::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    QTextBrowser::doSetSource(name, type);
    // A page of the HTML folder reached by a link runs its own links too.
    const QString folder = KxEnv::current().htmlPath;
    QString text;
    if (name.isLocalFile() && !folder.isEmpty() && insideHtmlFolder(name.toLocalFile(), folder)
        && readHtmlFolderFile(name.toLocalFile(), text))
        m_runnable = processLinks(text);
}

void KxnHtmlViewer::mousePressEvent(QMouseEvent *e)
{
    m_pressedAnchor = anchorAt(e->position().toPoint());
    QTextBrowser::mousePressEvent(e);
}

void KxnHtmlViewer::HotSpotClick(const QString &src)
{
    bool handled = false;
    if (OnHotSpotClick)
        OnHotSpotClick(this, src, handled);
    if (handled)
        return;
    if (src.startsWith(kHtmlProcessPrefix, Qt::CaseInsensitive)) {
        const QString name = src.mid(kHtmlProcessPrefix.size()).trimmed();
        if (!m_runnable.contains(name.toUpper())) {
            qWarning().noquote() << "KxnHtmlViewer: process link not from the page's file, not run:" << name.left(60);
            return;
        }
        if (KxnLauncher *launcher = Launcher())
            launcher->RunProcess(name, false, false);
        return;
    }
    QUrl url(src);
    if (url.isRelative() && document()->baseUrl().isValid())
        url = document()->baseUrl().resolved(url);
    setSource(url);
}
