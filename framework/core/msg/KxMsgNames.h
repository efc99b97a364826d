#pragma once

// Every message name sent through KxnMsgObj and every name used in the environment
// object's singleton registry, in one place. Message names are compared without regard
// to case (KxMsg::is); the spelling here is the one the sender uses.

#include <QString>

namespace KxMsg {

// Compares a received message name with a constant, ignoring case.
inline bool is(const QString &msg, const char *name)
{
    return msg.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}
inline bool is(const QString &msg, const QString &name)
{
    return msg.compare(name, Qt::CaseInsensitive) == 0;
}
// True when the message starts with the given family prefix ("DBCtl.", "KxnQuery."), ignoring case.
inline bool hasPrefix(const QString &msg, const char *prefix)
{
    return msg.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// --- Broadcasts of the environment object to the registered singletons -----------------
inline constexpr const char *SYSINFOCHANGED = "SYSINFOCHANGED";
inline constexpr const char *SYSINFOCHANGED_DEFAULT = "SysInfoChanged";   // what an empty broadcast sends
inline constexpr const char *SYSTEMPATHCHANGE = "SYSTEMPATHCHANGE";
inline constexpr const char *DBCHANGED = "DBCHANGED";

// --- Commands of the framework query (and the ADO query) ---------------------------------
inline constexpr const char *AUTOOPEN = "AutoOpen";
inline constexpr const char *POST = "Post";
inline constexpr const char *CANCEL = "Cancel";
inline constexpr const char *DELETE = "Delete";
inline constexpr const char *APPEND = "Append";
inline constexpr const char *CLONE = "Clone";
inline constexpr const char *CLONEEDITINGRECORD = "CLONEEDITINGRECORD";
inline constexpr const char *EDIT = "Edit";
inline constexpr const char *REEDIT = "ReEdit";
inline constexpr const char *ADDCLIENT = "AddClient";
inline constexpr const char *DELCLIENT = "DelClient";
inline constexpr const char *ADDCHN = "AddChn";
inline constexpr const char *DELCHN = "DelChn";
inline constexpr const char *ACTIVECHNS = "ACTIVECHNS";
inline constexpr const char *INACTIVECHNS = "INACTIVECHNS";
inline constexpr const char *COMMITUPDATES = "CommitUpdates";
inline constexpr const char *SETDATASTATE = "SETDATASTATE";
inline constexpr const char *SETOPMASTER = "SetOpMaster";
inline constexpr const char *BACKUPRECORDS = "BackupRecords";
inline constexpr const char *CLONEFROMBACKUP = "CloneFromBackup";
inline constexpr const char *BLANKRECORD = "BLANKRECORD";
inline constexpr const char *CHKNONBLANKFLD = "ChkNonBlankFld";
inline constexpr const char *CHKRQRFLD = "ChkRqrFld";
inline constexpr const char *QRYUPDABORTED = "QRYUPDABORTED";
inline constexpr const char *FIREREALPOST = "FIREREALPOST";
inline constexpr const char *BFREALPOST = "BFRealPost";

// Arguments of the framework query's commands: CLONEEDITINGRECORD an int (the number of
// copies); AddClient, DelClient, AddChn, DelChn a QObject* (the component); SETDATASTATE an
// int (the state 0-3); SetOpMaster and FIREREALPOST a bool; the others none. The results of
// ChkRqrFld (0 blank, 1 filled) and QRYUPDABORTED (1 aborted) are the handler's result.
// Arguments of its notifications: AFTEROPEN a QObject* (the query); SetOpMaster a bool
// (false); SETLGTABLENAME a QString (the logical table name); FIREREALPOST the bool it got;
// the others none.
// The ADO query (KxnAdoQry) takes the same arguments for the commands it knows (SETDATASTATE
// an int, SetOpMaster a bool, AddChn and DelChn a QObject*) and sends the same notifications,
// to its chains only.

// --- Notifications of the framework query to its chains and clients -----------------------
inline constexpr const char *MSTBEFPOST = "MstBefPost";
inline constexpr const char *SLAVEREALPOST = "SlaveRealPost";
inline constexpr const char *MSTAFTPOST = "MstAftPost";
inline constexpr const char *MSTBEFCANCEL = "MstBefCancel";
inline constexpr const char *MSTAFTCANCEL = "MstAftCancel";
inline constexpr const char *MSTBEFDEL = "MstBefDel";
inline constexpr const char *MSTAFTDEL = "MstAftDel";
inline constexpr const char *MSTBEFEDIT = "MstBefEdit";
inline constexpr const char *MSTAFTEDIT = "MstAftEdit";
inline constexpr const char *MSTBEFAPPEND = "MstBefAppend";
inline constexpr const char *MSTAFTAPPEND = "MstAftAppend";
inline constexpr const char *MSTDEFAULTFILL = "MstDefaultFill";
inline constexpr const char *MSTDEFAULTFILLEND = "MstDefaultFillEnd";
inline constexpr const char *AFTERSCROLL = "AfterScroll";
inline constexpr const char *AFTEROPEN = "AFTEROPEN";
inline constexpr const char *SLVBEFINS = "SlvBefIns";
inline constexpr const char *SLVAFTINS = "SlvAftIns";
inline constexpr const char *SLVBEFDEL = "SlvBefDel";
inline constexpr const char *SLVAFTDEL = "SlvAftDel";
inline constexpr const char *SETLGTABLENAME = "SETLGTABLENAME";
inline constexpr const char *ACTIVE = "Active";       // to a chain
inline constexpr const char *INACTIVE = "Inactive";   // to a chain

// SQL-part messages of the framework query ("KxnQuery." + part name)
inline constexpr const char *KXNQUERY_PREFIX = "KxnQuery.";
inline constexpr const char *KXNQUERY_SQLFROM = "KxnQuery.SQLFrom";
inline constexpr const char *KXNQUERY_SQLWHERE = "KxnQuery.SQLWhere";
inline constexpr const char *KXNQUERY_SQLWHERE0 = "KxnQuery.SQLWhere0";
inline constexpr const char *KXNQUERY_SQLWHERE1 = "KxnQuery.SQLWhere1";
inline constexpr const char *KXNQUERY_SQLWHERE2 = "KxnQuery.SQLWhere2";
inline constexpr const char *KXNQUERY_SQLWHERE3 = "KxnQuery.SQLWhere3";
inline constexpr const char *KXNQUERY_SQLWHEREC = "KxnQuery.SQLWhereC";
inline constexpr const char *KXNQUERY_SQLWHEREP = "KxnQuery.SQLWhereP";
inline constexpr const char *KXNQUERY_SQLORDERBY = "KxnQuery.SQLOrderBy";
inline constexpr const char *KXNQUERY_SQLORDERBY0 = "KxnQuery.SQLOrderBy0";

// --- Commands of the data controller ------------------------------------------------------
inline constexpr const char *FORMACTIVED = "FormActived";
inline constexpr const char *FIRST = "First";
inline constexpr const char *LAST = "Last";
inline constexpr const char *PREV = "Prev";
inline constexpr const char *NEXT = "Next";
inline constexpr const char *FIND = "FIND";
inline constexpr const char *BROWSE = "BROWSE";
inline constexpr const char *LOCATE = "LOCATE";
inline constexpr const char *REFRESH = "REFRESH";
inline constexpr const char *REALREFRESH = "REALREFRESH";
inline constexpr const char *FINDMODE = "FindMode";
inline constexpr const char *BROWSEMODE = "BROWSEMODE";
inline constexpr const char *CATCH = "CATCH";
inline constexpr const char *ASSIGNRECORD = "ASSIGNRECORD";
inline constexpr const char *ASSIGNRANGE = "ASSIGNRANGE";
inline constexpr const char *DBPAGECHANGING = "DBPAGECHANGING";
inline constexpr const char *ACTIVEDPAGE = "ActiveDPage";   // the form's page message "Active%sPage"
inline constexpr const char *ACTIVEIPAGE = "ActiveIPage";
inline constexpr const char *ACTIVEBPAGE = "ActiveBPage";
inline constexpr const char *ACTIVEPAGE_FORMAT = "Active%sPage";
inline constexpr const char *BATCHSCRUTINY = "BATCHSCRUTINY";
inline constexpr const char *BATCHENGLECT = "BATCHENGLECT";
inline constexpr const char *BATCHDELETE = "BATCHDELETE";
inline constexpr const char *AUTORELATION = "AUTORELATION";
inline constexpr const char *RELATION = "Relation";
inline constexpr const char *TRANSOUT = "TRANSOUT";
inline constexpr const char *TRANSIN = "TRANSIN";
inline constexpr const char *SETLAYOUT = "SetLayout";
inline constexpr const char *TRANSFINISHED = "TransFinished";
inline constexpr const char *DBCTL_SETFETCH = "DBCTL.SETFETCH";

// --- Notifications of the data controller to its clients ("DBCtl." family) ---------------
inline constexpr const char *DBCTL_PREFIX = "DBCtl.";
inline constexpr const char *DBCTL_ACTIVECHANGED = "DBCtl.ActiveChanged";
inline constexpr const char *DBCTL_EDITINGCHANGED = "DBCtl.EditingChanged";
inline constexpr const char *DBCTL_DATACHANGED = "DBCtl.DataChanged";
inline constexpr const char *DBCTL_RECORDCHANGED = "DBCtl.RecordChanged";
inline constexpr const char *DBCTL_DOAPPEND = "DBCtl.DoAppend";
inline constexpr const char *DBCTL_DOCLONE = "DBCtl.DoClone";
inline constexpr const char *DBCTL_DOEDIT = "DBCtl.DoEdit";
inline constexpr const char *DBCTL_BEFDELETE = "DBCtl.BefDelete";
inline constexpr const char *DBCTL_DODELETE = "DBCtl.DoDelete";
inline constexpr const char *DBCTL_FINISHDELETE = "DBCtl.FinishDelete";
inline constexpr const char *DBCTL_DOPOST = "DBCtl.DoPost";
inline constexpr const char *DBCTL_FINISHPOST = "DBCtl.FinishPost";
inline constexpr const char *DBCTL_BEFCANCEL = "DBCtl.BefCancel";
inline constexpr const char *DBCTL_DOCANCEL = "DBCtl.DoCancel";
inline constexpr const char *DBCTL_FINISHCANCEL = "DBCtl.FinishCancel";
inline constexpr const char *DBCTL_DOREFRESH = "DBCtl.DoRefresh";
inline constexpr const char *DBCTL_DOFIND = "DBCtl.DoFind";
inline constexpr const char *DBCTL_DOBROWSE = "DBCtl.DoBrowse";
inline constexpr const char *DBCTL_FINDMODE = "DBCtl.FindMode";
inline constexpr const char *DBCTL_BROWSEMODE = "DBCtl.BrowseMode";
inline constexpr const char *DBCTL_DOCATCH = "DBCtl.DoCatch";
inline constexpr const char *DBCTL_ASSIGNRECORD = "DBCtl.AssignRecord";
inline constexpr const char *DBCTL_ASSIGNRANGE = "DBCtl.AssignRange";
// A record opened by its identifier was shown with the search dropped: the list holds the
// query scheme's rows again and no range of the search page narrows it.
inline constexpr const char *DBCTL_SEARCHDROPPED = "DBCtl.SearchDropped";
inline constexpr const char *DBCTL_DBPAGECHANGING = "DBCtl.DBPageChanging";
inline constexpr const char *DBCTL_ACTIVEDPAGE = "DBCtl.ACTIVEDPAGE";
inline constexpr const char *DBCTL_ACTIVEIPAGE = "DBCtl.ACTIVEIPAGE";
inline constexpr const char *DBCTL_ACTIVEBPAGE = "DBCtl.ACTIVEBPAGE";
inline constexpr const char *DBCTL_LAYOUTCHANGED = "DBCtl.LayoutChanged";

// --- Base form ---------------------------------------------------------------------------
inline constexpr const char *SETPROCESS = "SetProcess";
inline constexpr const char *SETRPTPROCESS = "SETRPTPROCESS";
inline constexpr const char *ASSHOWMODAL = "ASSHOWMODAL";
inline constexpr const char *ONLOOKUPDETAILMODE = "ONLOOKUPDETAILMODE";
inline constexpr const char *DELGRPCOLUMN = "DelGrpColumn";
inline constexpr const char *BEFOREPRINTREPORT = "BeforePrintReport";
inline constexpr const char *CLOSE = "CLOSE";
inline constexpr const char *INEDITMODE = "INEDITMODE";
inline constexpr const char *GETPHRASE = "GETPHRASE";
inline constexpr const char *FORM_ACTIVEBPAGE = "FORM.ACTIVEBPAGE";

// --- Record navigator --------------------------------------------------------------------
inline constexpr const char *TRANSPORTEDIT = "TransportEdit";
inline constexpr const char *REDRAWVCHRREL = "REDRAWVCHRREL";
inline constexpr const char *REDRAWVCHRRELALL = "REDRAWVCHRRELALL";
inline constexpr const char *REQUESTINFOCHANGED = "RequestInfoChanged";
inline constexpr const char *DETAILPAGE = "DETAILPAGE";
inline constexpr const char *FORM_CHKPRNSCRU = "FORM.CHKPRNSCRU";
inline constexpr const char *SETTRSRCPRCNAME = "SettrSrcPrcName";
inline constexpr const char *PRNIMMED = "PRNIMMED";

// --- Document-relation nodes ---------------------------------------------------------------
inline constexpr const char *DELETEREL = "DELETEREL";
inline constexpr const char *CLOSEALLCHILD = "CLOSEALLCHILD";
inline constexpr const char *CLOSEALLPARENT = "CLOSEALLPARENT";
inline constexpr const char *EXPANDALL = "EXPANDALL";

// --- Process-navigation diagram viewer -----------------------------------------------------
inline constexpr const char *HOME = "HOME";
inline constexpr const char *EXTHOME = "EXTHOME";
inline constexpr const char *CURRENT = "CURRENT";
inline constexpr const char *SETLAYERVISIBLE = "SetLayerVisible";
inline constexpr const char *SETLAYERINVISIBLE = "SetLayerInvisible";
inline constexpr const char *CLOSERELFORM = "CloseRelForm";

// --- Processes and requests ----------------------------------------------------------------
inline constexpr const char *PROCESSCONNECTED = "ProcessConnected";
inline constexpr const char *PROCESSREPLIEDOK = "ProcessRepliedOk";
inline constexpr const char *PROCESSREPLIEDCANCEL = "ProcessRepliedCancel";

// --- Repository, parameter reader, lookups, system bar -------------------------------------
inline constexpr const char *RPS_ACTIVE = "RPS.ACTIVE";
inline constexpr const char *ONREADPARA = "ONREADPARA";   // arg: KxMsgArgPtr(KxnDBReadParaInfo *), whose Value the handler may change
inline constexpr const char *AFTERSELECTED = "AFTERSELECTED";
inline constexpr const char *FOCUSBROWSE = "FOCUSBROWSE";

// --- Report form -----------------------------------------------------------------------------
inline constexpr const char *PREVIEW = "PREVIEW";
inline constexpr const char *PRINT = "PRINT";
inline constexpr const char *ALLRANGE = "ALLRANGE";

} // namespace KxMsg

// Names and values of the environment object's singleton registry and name=value bag.
namespace KxReg {

inline constexpr const char *SYSTEM = "System";   // value of every singleton line; broadcast category "SYSTEM"

// Singletons, registered under their class name with the value "System"
inline constexpr const char *GLOBALRULEVARS = "GlobalRuleVars";
inline constexpr const char *KXNMAINMEMUMGR = "KxnMainMemuMgr";   // spelling kept as the framework has it
inline constexpr const char *KXNVERSIONINFO = "KxnVersionInfo";
inline constexpr const char *KXNLOCALINFO = "KxnLocalInfo";
inline constexpr const char *KXNXMLPCSCHEMAS = "KxnXMLPcSchemas";
inline constexpr const char *KXNDBDRV = "KxnDBDrv";
inline constexpr const char *KXNDD = "KxnDD";
inline constexpr const char *KXNRICHECKER = "KxnRIChecker";
inline constexpr const char *KXNTRITEMPARSER = "KxnTrItemParser";
inline constexpr const char *KXNTRMAPPARSER = "KxnTrMapParser";
inline constexpr const char *KXNGRPRPTPARSER = "KxnGrpRptParser";
inline constexpr const char *KXNVCHRRELCTL = "KxnVchrRelCtl";
inline constexpr const char *KXNSYSBAR = "KxnSysBar";
inline constexpr const char *KXNLAUNCHER = "KxnLauncher";

// Pending registrations left while no repository exists (these are the line values)
inline constexpr const char *RPS_ADDCLIENT = "RPS.AddClient";
inline constexpr const char *RPS_DELCLIENT = "RPS.DelClient";
inline constexpr const char *RPS_ADDDRIVER = "RPS.AddDriver";
inline constexpr const char *RPS_DELDRIVER = "RPS.DelDriver";

// Entries passed between components
inline constexpr const char *TDATASTATE = "tDataState";
inline constexpr const char *TDATASTATE_EDIT = "dsEdit";
inline constexpr const char *TDATASTATE_INSERT = "dsInsert";
inline constexpr const char *PRNIMMEDPRCNA = "PRNIMMEDPRCNA";
inline constexpr const char *KXNVCHRRELNODETOP = "KxnVchrRelNodeTop";
inline constexpr const char *KXNVCHRRELSYS = "KxnVchrRelSys";   // value of the node-list line
inline constexpr const char *REQUESTINFO_PREFIX = "REQUESTINFO_";   // + process ERI

} // namespace KxReg
