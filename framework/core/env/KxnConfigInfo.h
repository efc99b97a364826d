#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

// One XML settings file: the children of the document element are the
// settings (element name = key, its text = value). Saving rewrites the whole
// file atomically (QSaveFile), indented by 2, in the encoding its declaration
// names (a "GB2312" file is written in code page 936, as the Windows programs
// that share it read it), so the file always parses again.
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
    // created, or the save fails (LastError()). A name that is not an XML name, a
    // value with characters XML cannot carry, or text the file's encoding cannot
    // hold is refused with a clear error (naming the setting, never showing the
    // value): nothing is changed or written.
    bool SetValue(const QString &name, const QString &value, bool createIfMissing = false);

    // The encoding the file is written in: its declared encoding (GBK for the
    // GB2312 family), UTF-8 when it declares none.
    QByteArray Encoding() const { return m_encoding; }

    // XML 1.0 rules.
    static bool IsXmlName(const QString &name);
    static bool IsXmlText(const QString &text);

private:
    QString m_fileName;
    bool m_active = false;
    QDomDocument m_doc;
    QDomElement m_root;
    QString m_lastError;
    QByteArray m_encoding = QByteArrayLiteral("UTF-8");
};

// The version file: same behaviour, its own type.
class KxnVersionConfigInfo : public KxnConfigInfo
{
};
