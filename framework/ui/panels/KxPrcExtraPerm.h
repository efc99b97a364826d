#pragma once

// KxPrcExtraPerm: the extra rights of the function buttons. A list of lines
// "process;button=letters" holds, per button of a process, the letters the user is
// denied. The system creates no such object: a host that wants button rights creates
// one (it becomes the global object and the toolbars' check) and fills it.

#include <QObject>
#include <QString>
#include <QStringList>

class KxnPrcExtraPerm : public QObject
{
    Q_OBJECT
public:
    explicit KxnPrcExtraPerm(QObject *owner = nullptr);
    ~KxnPrcExtraPerm() override;

    bool Active = true;
    // Lines "process;button=letters" (names compared without regard to case).
    QStringList Lines;

    // Whether the button may use every one of the letters.
    bool IsAllowed(const QString &process, const QString &button, const QString &letters) const;
};

// The global object; null unless a host created one.
KxnPrcExtraPerm *PrcExtraPerm();

// True without the object, while it is inactive, for an empty process or button, or
// without a line for them; otherwise true exactly when none of the letters is denied
// (each letter on its own: "SK" against a stored "KS" is refused).
bool IsPrcBtnAllowed(const QString &process, const QString &button, const QString &letters);
