#pragma once

#include <QDomDocument>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class Diagram;
class KxnMsgObj;
class QWidget;

// The process-navigation manager: it knows the diagram catalogue (a main definition
// file, PnsFileName, and the extension file PNSExt.xml of the system variant), turns
// diagram names into files and captions, shows the viewer (TFormPNS) and carries out
// what a clicked diagram object points to: a process (PC), a record by ERI (ERI) or by
// key (RC, "table.field=value"), another diagram (DG), a web page (HTTP, FTP), a mail
// address (MAILTO) or a file (FI).
//
// Catalogue files: any root element; "Params/Home" with NA, the home diagram's name;
// "Items/<NAME>" (the upper-case diagram name) with FI, the diagram file, and CP, its
// caption. Diagram names resolve to files without regard to case.
//
// Links are opened only as http, https, ftp and mailto URLs through UrlOpener (the
// desktop's handler), never through a shell; a file target is opened the same way,
// and an executable or a script is refused.
class KxnPNS : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString PnsFileName READ PnsFileName WRITE SetPnsFileName)
public:
    explicit KxnPNS(QObject *owner = nullptr);
    ~KxnPNS() override;

    QString PnsFileName() const { return m_pnsFileName; }
    void SetPnsFileName(const QString &fileName) { m_pnsFileName = fileName; }

    QString HomeName;
    QString ExtHomeName;
    QString CurrentName;
    QString LayerName;
    // Of the object clicked last.
    QString Target;
    QString TargetType;
    QString TargetOption;

    // Fired before a viewer is made; it may hand one over with SetPnsViewer.
    std::function<void(KxnPNS *sender)> OnNeedViewer;
    // Fired before a target is carried out; clearing isDoIt stops it.
    std::function<void(KxnPNS *sender, bool &isDoIt)> OnBeforeExecute;
    // Opens a web, mail or file URL; the desktop's handler unless replaced.
    std::function<bool(const QUrl &url)> UrlOpener;

    // The viewer and its message object (the last one it owns); null clears both. A
    // viewer the manager makes itself is freed with it.
    void SetPnsViewer(QWidget *form);
    QWidget *PnsViewer() const { return m_viewer; }

    // Reads both catalogue files (once per manager); the home names come from them.
    void LoadPnsFiles();
    bool IsLoaded() const { return m_loaded; }
    // Where the extension file is: <ProfilePath>Diagrams/<SystemVariant>/PNSExt.xml, in
    // share mode 2 under the install root (the program's folder without its Bin).
    QString ExtFileName() const;
    // "#EXTHOME" gives the extension's home; any other name is upper-cased.
    QString ResolvePnsName(const QString &name) const;
    // The catalogue element of the diagram, from the extension file first.
    QDomElement FindPnsItem(const QString &name) const;
    QString GetPnsItemAttr(const QString &name, const QString &attr) const;
    // The item's FI; else <ProfilePath>Diagrams/<variant>/<NAME>.pnd, and when that does
    // not exist the same under the system folder (share mode 2: the install root).
    QString GetPnsDiagramFile(const QString &name) const;
    // The item's CP, else the resolved name.
    QString GetPnsItemCaption(const QString &name) const;
    void SetCurrentDiagram(const QString &name);
    void ShowPnsDiagram(const QString &name);
    // Makes the viewer when there is none, shows it and hands it msg ("CURRENT" when empty).
    void ShowPnsViewer(const QString &msg = {});
    void ShowPnsHome();
    void SetPnsLayerVisible(const QString &layer, bool isVisible);
    void ClosePnsRelForm();
    // Carries out Target of TargetType (see the class comment).
    void ExecutePnsTarget();

    // Sets the Strings of the diagram's objects from the sidecar file beside the diagram
    // file (same name, ".xml"): each child element of its root names an object (without
    // regard to case) and holds its text.
    static void ApplyPnsSidecar(Diagram &diagram, const QString &diagramFile);
    static QString SidecarFileName(const QString &diagramFile);
    // The URL of a link target of type HTTP, FTP or MAILTO: the target as written when it
    // has its own scheme, else with the type's; invalid when it is no http, https or ftp
    // URL (HTTP, FTP) or no mailto URL of one plain address (MAILTO).
    static QUrl LinkUrl(const QString &type, const QString &target);
    // The file a file target opens: the document a name (or a link) leads to when both
    // the name and that document are of a document type and the document is not
    // executable; empty when the target may not be opened.
    static QString OpenableFile(const QString &path);

private:
    QString resolvedFile(const QString &base, const QString &name) const;
    static QHash<QString, QDomElement> itemsOf(const QDomDocument &catalogue);
    void sendToViewer(const QString &msg);
    void openUrl(const QUrl &url);

    QString m_pnsFileName;
    QDomDocument m_main;
    QDomDocument m_ext;
    // The items of each catalogue by name (the first of a name), made when it is read:
    // a diagram linking to many others looks each of them up.
    QHash<QString, QDomElement> m_mainItems;
    QHash<QString, QDomElement> m_extItems;
    bool m_loaded = false;
    QPointer<QWidget> m_viewer;
    QPointer<QObject> m_viewerMsgObj;
    bool m_ownsViewer = false;   // made here (a viewer handed over belongs to its giver)
};

// The program's manager; null until a host makes one and installs it.
KxnPNS *PNS();
void SetPNS(KxnPNS *manager);
