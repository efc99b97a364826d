#pragma once

// KxnTrItemParser: the document-transfer items of every process (definition
// "P_TRANSITEM"): which processes a document can be transferred out to, in from, or
// automatically.
//
//   <P_TRANSITEM>
//    <进货单>                                      one element per process name
//     <TRANS_OUT> <TRANS_IN> <TRANS_AUTO>          the three item groups
//      <转出货单>                                  one element per item, named by the item
//       <TRANSERI/> <TRANSDSTERI/> <PRCNAME/> <PRCCAPTION/>
//       <ISCURRENTDAY/> <ISAUTOAPPLY/> <ISCOMPARE/> <ISTRANART/> <ISSHOWPLUSMSG/>   "1"/"0"
//
// Each item gives one line named by its PRCNAME whose list holds Trans_Mode ("OUT" for
// TRANS_OUT and TRANS_AUTO, "IN" for TRANS_IN), DstTransItemERI, DstTransItemNAME,
// DstERI, DstPrcERI, DstPrcName, DstPrcCap, isCurrentDay, isAutoApply, isCompare,
// isTranArt and isShowPlusMsg.

#include "framework/data/transfer/KxXMLDefParser.h"

class KxnTrItemParser : public KxnXMLDefParser
{
    Q_OBJECT
public:
    explicit KxnTrItemParser(QObject *owner = nullptr);

    // True when the process has the group; its items are appended to list in document order.
    bool GetTransOutItems(const QString &processName, KxnNamedLists &list) const;
    bool GetTransInItems(const QString &processName, KxnNamedLists &list) const;
    bool GetAutoItems(const QString &key, KxnNamedLists &list) const;

private:
    bool getItems(const QString &key, const QString &group, const QString &mode, KxnNamedLists &list) const;
};

// The global parser, created with the application as owner on first use.
KxnTrItemParser *GetKxnTrItemParser();
