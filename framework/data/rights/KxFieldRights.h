#pragma once

// KxnFieldRights: the field rights of the logged-in user, lines
// "class;dataset;field=letters" with the letters the user may not use on that field
// ("S" see, "E" edit).
//
// A host program creates it after its login and fills it; the new object becomes the
// global one. While none exists every field is allowed (the framework's rule).

#include "framework/data/rights/KxRightsList.h"

class KxnFieldRights : public KxnRightsList
{
    Q_OBJECT

public:
    explicit KxnFieldRights(QObject *owner = nullptr);
    ~KxnFieldRights() override;

    // The key "class;dataset;field"; a field name "dataset.field" gives the data set
    // name and the field name (the data set argument is then ignored).
    static QString FieldKey(const QString &className, const QString &dataSetName, const QString &fieldName);

    // True when the class, data set, field or letter is empty, when the object is
    // inactive or has no line of the key; otherwise true exactly when the letter is not
    // among the line's letters.
    bool IsFieldAllowed(const QString &className, const QString &dataSetName, const QString &fieldName,
                        const QString &letter) const;
};

// The global field rights; null when none exists.
KxnFieldRights *FieldRights();

// True without a field-rights object; otherwise its check.
bool IsFieldAllowed(const QString &className, const QString &dataSetName, const QString &fieldName,
                    const QString &letter);
