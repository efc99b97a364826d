/*
 * Manages diagram navigation. It loads a main catalogue and an extension catalogue once, then maps
 * diagram names to catalogue items, captions and .pnd files in the profile or shared folders.
 * ShowPnsViewer finds or creates the viewer form and drives it through string messages sent to the
 * form's message object. ExecutePnsTarget acts on a clicked block's Target according to
 * TargetType: it runs a process, opens a record, switches diagram, or opens a filtered link or
 * document. ApplyPnsSidecar fills objects' Strings from an XML file named after the diagram, and a
 * global pointer holds the current manager.
 */
#include "framework/ui/diagram/KxPNS.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/xml/KxXMLUtil.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "framework/ui/diagram/fmPNS.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcessOpener.h"
#include "platform/diagram/Diagram.h"
#include "platform/win/PathPolicy.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>
#include <QHash>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcPns, "kx.ui.pns")

namespace {

// A QPointer turns null by itself when the manager it points to is deleted.
QPointer<KxnPNS> g_pnsManager;

// Reads a catalogue or sidecar file as the framework reads its XML definitions (the
// system code page unless the file says UTF-8); false for a missing or broken file.
bool loadPnsXml(const QString &fileName, QDomDocument &doc)
{
    // The document is cleared first, so any early return leaves the caller with an empty document.
    doc = QDomDocument();
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString error;
    if (!KxParseXMLDefinition(KxDecodeXMLDefinitionBytes(file.readAll()), doc, &error)) {
        qCWarning(lcPns).noquote() << fileName << "is not read:" << error;
        doc = QDomDocument();
        return false;
    }
    return true;
}

QString pnsProfileFolder()
{
    // With no system info, the folder is empty, and resolvedFile then returns an empty path.
    KxnSystemInfo *sys = SysInfo();
    return sys ? sys->GetProfilePath() : QString();
}

// The shared folder of the diagrams: the system folder, in share mode 2 the install
// root (the program's folder without a trailing Bin).
QString pnsSharedFolder()
{
    KxnSystemInfo *sys = SysInfo();
    if (!sys)
        return {};
    return sys->ShareMode == 2 ? PathPolicy::folder(sys->InstallRoot()) : sys->GetSystemPath();
}

QString pnsVariant()
{
    return SysInfo() ? SysInfo()->SystemVariant : QString();
}

// The types of documents a diagram opens (any other file, a program or script above
// all, is refused).
bool isDocumentSuffix(const QString &suffix)
{
    static const QStringList documents{
        QStringLiteral("pdf"),  QStringLiteral("txt"),  QStringLiteral("csv"),  QStringLiteral("rtf"),
        QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),  QStringLiteral("xlsx"),
        QStringLiteral("ppt"),  QStringLiteral("pptx"), QStringLiteral("odt"),  QStringLiteral("ods"),
        QStringLiteral("odp"),  QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
        QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
    };
    // Lower-casing first lets "PDF" and "pdf" match alike.
    return documents.contains(suffix.toLower());
}

// Whether a diagram name names a file in the diagrams folder itself.
bool isPlainDiagramName(const QString &name)
{
    // Rejecting dots, slashes, backslashes, colons and NUL keeps the name inside the diagrams
    // folder; for example "..\\X" or "C:X" give false.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
        && !name.contains(QChar(0));
}

} // namespace

// By default, links open through QDesktopServices. UrlOpener can be replaced, and it returns false
// when no program opened the link.
KxnPNS::KxnPNS(QObject *owner)
    : QObject(owner)
    , UrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

KxnPNS::~KxnPNS()
{
    // The viewer is deleted only when ShowPnsViewer created it; a form passed in from outside is
    // left alone.
    if (m_ownsViewer)
        delete m_viewer.data();
    // The global pointer is cleared only when it refers to this manager, so another manager set
    // with SetPNS stays registered.
    if (g_pnsManager == this)
        g_pnsManager = nullptr;
}

void KxnPNS::SetPnsViewer(QWidget *form)
{
    // Passing a different form drops ownership, while passing the current form again keeps it.
    if (form != m_viewer)
        m_ownsViewer = false;
    m_viewer = form;
    // Uses the form's own message object if it has one, otherwise one found through FindKxnMsgObj;
    // a null form clears it.
    m_viewerMsgObj = form ? (GetKxnMsgObj(form) ? GetKxnMsgObj(form) : FindKxnMsgObj(form)) : nullptr;
}

void KxnPNS::LoadPnsFiles()
{
    // m_loaded is set before reading, so a missing or broken file is not tried again on later
    // calls.
    if (m_loaded)
        return;
    m_loaded = true;
    if (loadPnsXml(m_pnsFileName, m_main)) {
        HomeName = GetXMLNodeAttr(m_main.documentElement(), QStringLiteral("Params/Home/NA"));
        // The extension home defaults to the main home and is replaced below only if the extension
        // catalogue loads.
        ExtHomeName = HomeName;
        // A current diagram chosen before loading is kept; otherwise the main home becomes
        // current.
        if (CurrentName.isEmpty())
            CurrentName = HomeName;
    }
    if (loadPnsXml(ExtFileName(), m_ext))
        ExtHomeName = GetXMLNodeAttr(m_ext.documentElement(), QStringLiteral("Params/Home/NA"));
    m_mainItems = itemsOf(m_main);
    m_extItems = itemsOf(m_ext);
}

// Indexes the children of Items by tag name and keeps the first element of each name. An empty
// document gives an empty hash.
QHash<QString, QDomElement> KxnPNS::itemsOf(const QDomDocument &catalogue)
{
    QHash<QString, QDomElement> items;
    const QDomElement list = GetXMLChildElement(catalogue.documentElement(), QStringLiteral("Items"));
    for (QDomElement e = list.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (!items.contains(e.tagName()))   // the first of a name, as a path look-up finds
            items.insert(e.tagName(), e);
    return items;
}

QString KxnPNS::resolvedFile(const QString &base, const QString &name) const
{
    // An empty base folder gives an empty path instead of a relative one.
    if (base.isEmpty())
        return {};
    // This builds base/Diagrams/<variant>/name; the variant level is skipped when the variant is
    // empty.
    QString folder = PathPolicy::childFolder(base, QStringLiteral("Diagrams"));
    if (!pnsVariant().isEmpty())
        folder = PathPolicy::childFolder(folder, pnsVariant());
    return PathPolicy::childFile(folder, name);
}

QString KxnPNS::ExtFileName() const
{
    // In share mode 2 the extension catalogue is read from the shared folder; otherwise it is read
    // from the user's profile.
    const bool shared = SysInfo() && SysInfo()->ShareMode == 2;
    return resolvedFile(shared ? pnsSharedFolder() : pnsProfileFolder(), QStringLiteral("PNSExt.xml"));
}

QString KxnPNS::ResolvePnsName(const QString &name) const
{
    // "#EXTHOME", in any case, maps to the extension home. Every other name is upper-cased, for
    // example "sales" becomes "SALES".
    if (name.compare(QLatin1String("#EXTHOME"), Qt::CaseInsensitive) == 0)
        return ExtHomeName;
    return name.toUpper();
}

QDomElement KxnPNS::FindPnsItem(const QString &name) const
{
    const QString resolved = ResolvePnsName(name);
    if (resolved.isEmpty())
        return {};
    // A name with slashes is looked up as a child path under Items, extension catalogue first. A
    // plain name uses the prebuilt indexes.
    if (resolved.contains(u'/')) {
        const QString path = QStringLiteral("Items/") + resolved;
        const QDomElement ext = GetXMLChildPath(m_ext.documentElement(), path);
        return ext.isNull() ? GetXMLChildPath(m_main.documentElement(), path) : ext;
    }
    // The extension item takes precedence over a main item with the same name.
    const QDomElement ext = m_extItems.value(resolved);
    return ext.isNull() ? m_mainItems.value(resolved) : ext;
}

QString KxnPNS::GetPnsItemAttr(const QString &name, const QString &attr) const
{
    const QDomElement item = FindPnsItem(name);
    return item.isNull() ? QString() : item.attribute(attr);
}

QString KxnPNS::GetPnsDiagramFile(const QString &name) const
{
    // An FI attribute on the item names the file directly, converted from a Windows-style path.
    const QString fi = GetPnsItemAttr(name, QStringLiteral("FI"));
    if (!fi.isEmpty())
        return PathPolicy::fromWindows(fi);
    const QString resolved = ResolvePnsName(name);
    if (!isPlainDiagramName(resolved))
        return {};
    const QString fileName = resolved + QStringLiteral(".pnd");
    // A user's own copy in the profile folder takes precedence. For example, "Sales" is looked for
    // as profile/Diagrams/SALES.pnd before the shared copy.
    const QString own = resolvedFile(pnsProfileFolder(), fileName);
    if (!own.isEmpty() && QFileInfo::exists(own))
        return own;
    return resolvedFile(pnsSharedFolder(), fileName);
}

QString KxnPNS::GetPnsItemCaption(const QString &name) const
{
    const QString caption = GetPnsItemAttr(name, QStringLiteral("CP"));
    // With no CP attribute, the caption falls back to the resolved name, for example "MAIN".
    return caption.isEmpty() ? ResolvePnsName(name) : caption;
}

void KxnPNS::SetCurrentDiagram(const QString &name)
{
    CurrentName = ResolvePnsName(name);
}

void KxnPNS::ShowPnsDiagram(const QString &name)
{
    // Loading first makes "#EXTHOME" resolve against the extension home read from the catalogue.
    LoadPnsFiles();
    SetCurrentDiagram(name);
    ShowPnsViewer();
}

void KxnPNS::ShowPnsViewer(const QString &msg)
{
    LoadPnsFiles();
    // The hook may supply a form through SetPnsViewer before a default viewer is created.
    if (!m_viewer && OnNeedViewer)
        OnNeedViewer(this);
    if (!m_viewer) {
        auto *viewer = new TFormPNS(this);
        SetPnsViewer(viewer);
        // This comes after SetPnsViewer, which resets ownership to false for any new form.
        m_ownsViewer = true;
        KxnLauncher *launcher = Launcher();
        if (QMdiArea *area = launcher ? launcher->MdiArea() : nullptr)
            area->addSubWindow(viewer);
    }
    // Inside an MDI area, the sub-window is what has to be shown maximized, not the form itself.
    QWidget *frame = m_viewer;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(m_viewer->parentWidget()))
        frame = sub;
    if (frame->isHidden() || frame->isMinimized())
        frame->showMaximized();
    m_viewer->show();
    // With no message given, the viewer is told to show the current diagram.
    sendToViewer(msg.isEmpty() ? QString::fromLatin1(KxMsg::CURRENT) : msg);
}

void KxnPNS::ShowPnsHome()
{
    ShowPnsViewer();
}

void KxnPNS::sendToViewer(const QString &msg)
{
    // Without a message object the message is dropped.
    if (auto *msgObj = qobject_cast<KxnMsgObj *>(m_viewerMsgObj.data()))
        msgObj->DoMsg(this, msg);
}

void KxnPNS::SetPnsLayerVisible(const QString &layer, bool isVisible)
{
    // The layer name is stored before the message is sent, because the message carries only the
    // command.
    LayerName = layer;
    sendToViewer(QString::fromLatin1(isVisible ? KxMsg::SETLAYERVISIBLE : KxMsg::SETLAYERINVISIBLE));
}

void KxnPNS::ClosePnsRelForm()
{
    sendToViewer(QString::fromLatin1(KxMsg::CLOSERELFORM));
}

QUrl KxnPNS::LinkUrl(const QString &type, const QString &target)
{
    static const QRegularExpression ownScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://|mailto:)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString text = target.trimmed();
    const QString kind = type.trimmed().toUpper();
    if (text.isEmpty())
        return {};
    QString written = text;
    if (!ownScheme.match(text).hasMatch()) {
        if (kind == QLatin1String("HTTP"))
            written = QStringLiteral("http://") + text;
        else if (kind == QLatin1String("FTP"))
            written = QStringLiteral("ftp://") + text;
        else if (kind == QLatin1String("MAILTO"))
            written = QStringLiteral("mailto:") + text;
        else
            return {};
    }
    const QUrl url(written, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    // A mail target opens only as mail, a web or file-transfer target never as mail.
    if ((kind == QLatin1String("MAILTO")) != (scheme == QLatin1String("mailto")))
        return {};
    if (scheme == QLatin1String("mailto")) {
        // One plain address, judged as the mail program reads it (decoded): an encoded
        // "?" or "&" would bring its own query past the one kept below.
        static const QRegularExpression plainAddress(QStringLiteral("^[\\w.+-]+@[\\w-]+(\\.[\\w-]+)*$"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
        // The decoded path is the address itself; a query such as "?cc=..." is not part of it.
        const QString address = url.path(QUrl::FullyDecoded);
        if (!plainAddress.match(address).hasMatch())
            return {};
        // Only a subject and a body go with the address (no attachment, no copy to others).
        const QUrlQuery asked(url);
        QUrlQuery kept;
        // Keys are compared without case, while the kept items keep their original encoded form.
        for (const auto &item : asked.queryItems(QUrl::FullyEncoded)) {
            const QString key = item.first.toLower();
            if (key == QLatin1String("subject") || key == QLatin1String("body"))
                kept.addQueryItem(item.first, item.second);
        }
        QUrl mail;
        mail.setScheme(QStringLiteral("mailto"));
        mail.setPath(address);
        // An empty query is cleared so that the URL has no trailing "?".
        if (kept.isEmpty())
            mail.setQuery(QString());
        else
            mail.setQuery(kept);
        return mail;
    }
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        && !url.host().isEmpty())
        return url;
    return {};
}

QString KxnPNS::OpenableFile(const QString &path)
{
    const QFileInfo named(PathPolicy::fromWindows(path.trimmed()));
    // The suffix is checked on the name as written, and again below on the file it resolves to.
    if (path.trimmed().isEmpty() || !named.isFile() || !isDocumentSuffix(named.suffix()))
        return {};
    // A link is judged by the file it leads to, and that file is what opens.
    const QFileInfo real(named.canonicalFilePath());
    if (real.filePath().isEmpty() || !real.isFile() || real.isExecutable() || !isDocumentSuffix(real.suffix()))
        return {};
    return real.filePath();
}

void KxnPNS::openUrl(const QUrl &url)
{
    // With no opener set, nothing opens and nothing is logged.
    if (UrlOpener && !UrlOpener(url))
        qCWarning(lcPns).noquote() << "no program opened" << url.toDisplayString();
}

void KxnPNS::ExecutePnsTarget()
{
    const QString type = TargetType.trimmed().toUpper();
    bool isDoIt = true;
    // The hook can cancel the action by setting isDoIt to false.
    if (OnBeforeExecute)
        OnBeforeExecute(this, isDoIt);
    if (!isDoIt)
        return;
    KxnProcessOpener *opener = KxProcessOpener();
    if (type == QLatin1String("PC")) {
        // The related form is closed before the process runs; PC, ERI and RC targets all do this.
        ClosePnsRelForm();
        opener->RunProcess(Target);
    } else if (type == QLatin1String("ERI")) {
        ClosePnsRelForm();
        opener->OpenRecordByERI(Target.trimmed());
    } else if (type == QLatin1String("RC")) {
        ClosePnsRelForm();
        // An RC target has the form "A.B=C"; for example "CUST.ID=42" opens with "CUST", "ID",
        // TargetOption and "42". A dot after the "=" makes the target refused, but the related
        // form has already been closed.
        const qsizetype dot = Target.indexOf(QLatin1Char('.'));
        const qsizetype eq = Target.indexOf(QLatin1Char('='));
        if (dot < 0 || eq < 0 || eq < dot)
            return;
        opener->OpenRecordByKey(Target.left(dot).trimmed(), Target.mid(dot + 1, eq - dot - 1).trimmed(), TargetOption,
                                Target.mid(eq + 1));
    } else if (type == QLatin1String("DG")) {
        // The name is resolved as usual, so "#EXTHOME" switches to the extension home.
        SetCurrentDiagram(Target);
        ShowPnsViewer();
    } else if (type == QLatin1String("HTTP") || type == QLatin1String("FTP") || type == QLatin1String("MAILTO")) {
        const QUrl url = LinkUrl(type, Target);
        if (!url.isValid()) {
            // The target is cut to 200 characters in both the log and the warning shown to the
            // user. Unknown target types do nothing.
            qCWarning(lcPns).noquote() << "link refused:" << Target.left(200);
            ShowKxnWarning(QStringLiteral("此连结无法开启:&%1").arg(Target.left(200)));
            return;
        }
        openUrl(url);
    } else if (type == QLatin1String("FI")) {
        const QString file = OpenableFile(Target);
        if (file.isEmpty()) {
            qCWarning(lcPns).noquote() << "file refused:" << Target.left(200);
            ShowKxnWarning(QStringLiteral("此档案不存在或不可由流程图开启:&%1").arg(Target.left(200)));
            return;
        }
        openUrl(QUrl::fromLocalFile(file));
    }
}

QString KxnPNS::SidecarFileName(const QString &diagramFile)
{
    const QFileInfo fi(diagramFile);
    // completeBaseName keeps inner dots, so "/d/a.b.pnd" gives "/d/a.b.xml".
    return PathPolicy::childFile(PathPolicy::folder(fi.absolutePath()), fi.completeBaseName() + QStringLiteral(".xml"));
}

void KxnPNS::ApplyPnsSidecar(Diagram &diagram, const QString &diagramFile)
{
    QDomDocument doc;
    if (!loadPnsXml(SidecarFileName(diagramFile), doc))
        return;
    // Object names are upper-cased for matching; when two objects share a name, the one inserted
    // later wins.
    QHash<QString, QObject *> byName;
    for (QObject *o : diagram.objects())
        byName.insert(o->objectName().toUpper(), o);
    // Each child element's tag names an object, matched without case. Its text becomes that
    // object's Strings property only where that property is published.
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        QObject *o = byName.value(e.tagName().toUpper());
        if (o && HasPublishedProp(o, QStringLiteral("Strings")))
            o->setProperty("Strings", e.text());
    }
}

KxnPNS *PNS()
{
    // Returns null when no manager is set or after the set manager is destroyed.
    return g_pnsManager;
}

void SetPNS(KxnPNS *manager)
{
    // Setting null clears the current manager.
    g_pnsManager = manager;
}
