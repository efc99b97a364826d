#pragma once

// KxnPrintStyleManager: the component printer's named print styles (paper,
// orientation and margins of a printout), the one in use and its Tag (the index of
// the default style, which is the current one after loading). It is saved in the
// option folder as "<storage name>.style", in this system's own versioned INI layout
// (section "KxPrintStyles" with Version, Tag and Count, then one section "Style<n>"
// per style); the Windows printing system's own stream format is
// not written. Reading takes the styles the file holds, whatever its Count claims. The storage name is made one plain file-name component.

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QString>

struct KxnPrintStyleEntry
{
    QString Name;
    int PaperNumber = 9;       // Windows paper number (A4)
    bool Landscape = false;
    QMarginsF MarginsMm{10, 10, 10, 10};
    bool operator==(const KxnPrintStyleEntry &o) const = default;
};

class KxnPrintStyleManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString StorageName MEMBER m_storageName)
    Q_PROPERTY(int Tag MEMBER m_tag)
public:
    explicit KxnPrintStyleManager(QObject *owner = nullptr);

    QString storageName() const { return m_storageName; }
    void setStorageName(const QString &name) { m_storageName = name; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QList<KxnPrintStyleEntry> styles;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    // "<option folder>/<storage name>.style"; empty without a storage name.
    QString storageFile() const;
    // Saves to storageFile(); nothing without a storage name. Errors raise.
    void save() const;
    // Reads storageFile(); false when there is none. A later format version raises.
    bool load();

private:
    QString m_storageName;
    int m_tag = 0;
    int m_current = -1;
};
