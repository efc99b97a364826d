#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

// One XML settings file: the children of the document element are the
// settings (element name = key, its text = value). Saving rewrites the whole
// file atomically (QSaveFile), indented by 2.
class KxnConfigInfo
{
public:
    KxnConfigInfo() = default;
    virtual ~KxnConfigInfo() = default;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName) { m_fileName = fileName; }

    // Inactive, empty model, no document element.
    void Clear();
    bool Active() const { return m_active; }
    // false: Clear. true: loads the file; false when there is no file name, the
    // file is missing or it does not parse (LastError() says which; the text is
    // the framework's message).
    bool SetActive(bool active);
    QString LastError() const { return m_lastError; }

    // The text of the child element `name` (matched exactly, as XML names are),
    // or def when the element is missing or empty, or the file is not active.
    QString GetValue(const QString &name, const QString &def = {}) const;
    // Sets the element's text (creating the element when allowed) and saves the
    // whole file. False when inactive, the element is missing and may not be
    // created, or the save fails (LastError()).
    bool SetValue(const QString &name, const QString &value, bool createIfMissing = false);

private:
    QString m_fileName;
    bool m_active = false;
    QDomDocument m_doc;
    QDomElement m_root;
    QString m_lastError;
};

// The version file: same behaviour, its own type.
class KxnVersionConfigInfo : public KxnConfigInfo
{
};
