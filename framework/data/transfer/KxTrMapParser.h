#pragma once

// KxnTrMapParser: the field maps of the document transfers (definition "P_TRANSMAP").
// The document element holds one element per key (a transfer item's ERI, which may
// begin with a digit); its child TRANS_MST holds the master field map as its first
// child element (ERI, FLDSRC, FLDDST, TBLSRC, TBLDST, MASTFLD and TRANS_DTL children,
// read by the data reader).

#include "framework/data/transfer/KxXMLDefParser.h"

class KxnTrMapParser : public KxnXMLDefParser
{
    Q_OBJECT
public:
    explicit KxnTrMapParser(QObject *owner = nullptr);

    // The first child element of key/TRANS_MST; null without a document, for an empty key
    // or when either element is missing.
    QDomElement GetMasterMapNode(const QString &key) const;
};

// The global parser, created with the application as owner on first use.
KxnTrMapParser *GetKxnTrMapParser();
