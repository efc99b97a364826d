#pragma once

// KxnGrpRptParser: the reports offered for each process (definition "P_GRPRPT").
//
//   <P_GRPRPT><PGRP0080000000000001>            "PGRP" + the process's ERI
//     <PRCRPT><ERI/><NAME/><CAPTION/></PRCRPT>  one per report, in menu order
//
// Each report gives one line named by its NAME whose list holds ERI, NAME, CAPTION and
// LAYERI (always empty).

#include "framework/data/transfer/KxXMLDefParser.h"

class KxnGrpRptParser : public KxnXMLDefParser
{
    Q_OBJECT
public:
    explicit KxnGrpRptParser(QObject *owner = nullptr);

    // True when the process has a report group; its reports are appended to list.
    bool GetGroupReports(const QString &processERI, KxnNamedLists &list) const;
};

// The global parser, created with the application as owner on first use.
KxnGrpRptParser *GetKxnGrpRptParser();
