#pragma once

// KxnRightsList: what the process-rights and field-rights objects share: an active flag
// and lines "key=letters", where the letters are the operations the user may NOT use.
// Keys compare without regard to case; letters exactly.

#include <QObject>
#include <QString>
#include <QStringList>

class KxnRightsList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)

public:
    explicit KxnRightsList(QObject *owner = nullptr);

    bool Active() const { return m_active; }
    void SetActive(bool on) { m_active = on; }
    QStringList Lines() const { return m_lines; }
    void SetLines(const QStringList &lines) { m_lines = lines; }
    // Adds or replaces the line of key.
    void SetDenied(const QString &key, const QString &letters);

    // True while inactive, without a line for key, for an empty letter, or when the
    // letter does not occur in the line's letters.
    bool IsAllowed(const QString &key, const QString &letter) const;

    // The letters of key's line; false when there is no line.
    bool FindLine(const QString &key, QString &letters) const;

private:
    bool m_active = true;
    QStringList m_lines;
};
