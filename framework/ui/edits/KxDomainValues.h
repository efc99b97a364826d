#pragma once

// The select values of a field domain: the repository's P_DMN.SELECTVALUES of the
// domain, "value=description;value=description", each item shown with the image of
// its position.

#include <QList>
#include <QString>

struct KxnSelectValue
{
    QString value;
    int imageIndex = 0;
    QString description;
    bool operator==(const KxnSelectValue &o) const = default;
};

class KxnDomainValues
{
public:
    // Splits the text at ";" into items "value=description" (an item without "=" is its
    // own description); empty items are skipped, image indexes count the items kept.
    static QList<KxnSelectValue> Parse(const QString &selectValues);

    // The select values of a domain. Each domain is read once for the run; the answers
    // are dropped when another repository becomes the global one. Empty without a
    // repository, for an unknown domain, or when the repository cannot be read (logged,
    // and read again next time).
    static QList<KxnSelectValue> Of(const QString &domainName);
    static void ClearCache();
};
