// The document-transfer commands of KxnDBController (RELATION, TRANSOUT, TRANSIN,
// AUTORELATION, TRANSFINISHED). The rest of the class is in KxDBController.cpp.

#include "framework/data/controller/KxDBController.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxTransferHost.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/transfer/KxArticleTarget.h"
#include "framework/data/transfer/KxDataPacker.h"
#include "framework/data/transfer/KxTrItemParser.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <memory>

namespace {

// Shown by doTransOut when the destination query's DataState is not 1 (browse), that is, when its
// record is being edited or inserted; the transfer then stops before any event is lent.
const QString kDstInEdit = QStringLiteral("对象单据正在编修中无法抛转,&请先存档后再重新执行此单据之抛转");
// The text of the progress box doAutoRelation keeps up while it runs its items.
const QString kTransferring = QStringLiteral("资料传输中...");
// The key under which TRANSOUT puts the packed document bytes into the request map and TRANSIN
// reads them back; only a map item can carry them.
const QString kXMLFile = QStringLiteral("XMLFile");

// The value of name in an item: "name=value" lines, or a map of names.
QString itemValue(const QVariant &item, const QString &name)
{
    // A map item answers directly. Any other variant is read as a string list, so a missing name
    // gives an empty string. Example: for the item {"DstPrcName=SO", "isAutoApply=1"} and the name
    // "isAutoApply", the second line matches and "1" is returned.
    if (item.metaType() == QMetaType::fromType<QVariantMap>())
        return item.toMap().value(name).toString();
    // The "=" in the prefix keeps "isAutoApply" from matching a line such as "isAutoApplyX=1". The
    // first matching line wins, so later duplicates are ignored.
    const QString prefix = name + QLatin1Char('=');
    for (const QString &line : item.toStringList())
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

// An item as a map of names (a map stays as it is).
QVariantMap itemMap(const QVariant &item)
{
    if (item.metaType() == QMetaType::fromType<QVariantMap>())
        return item.toMap();
    QVariantMap map;
    for (const QString &line : item.toStringList()) {
        // eq > 0 drops a line without "=" and a line with an empty name. The value is everything
        // behind the first "=", so "a=b=c" maps a to "b=c". A duplicate name keeps its last line,
        // because insert replaces.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            map.insert(line.left(eq), line.mid(eq + 1));
    }
    return map;
}

// The transfer events and generation flags of a controller, saved while another
// controller's are lent to it.
struct SavedTransferEvents
{
    // Copies the eleven transfer events and both generation flags. TrAftDstFinishPost and
    // TrBeforeTransOut are saved as well, although doTransOut does not overwrite them.
    explicit SavedTransferEvents(const KxnDBController &c)
        : befExec(c.TrBefExec), aftExec(c.TrAftExec), onRecordMove(c.TrOnRecordMove),
          aftRecordMove(c.TrAftRecordMove), befRecordPost(c.TrBefRecordPost), onCopyField(c.TrOnCopyField),
          aftDstFinishPost(c.TrAftDstFinishPost), onSetMasterInfo(c.TrOnSetMasterInfo),
          onSetDetailInfo(c.TrOnSetDetailInfo), beforeTransOut(c.TrBeforeTransOut),
          beforeTransArt(c.TrBeforeTransArt), genMaster(c.isAutoGenSrcMasterRec), genDetail(c.isAutoGenSrcDetailRec)
    {
    }
    // Writes back every saved member, so nothing lent by a transfer stays on the destination
    // controller.
    void restore(KxnDBController &c) const
    {
        c.TrBefExec = befExec;
        c.TrAftExec = aftExec;
        c.TrOnRecordMove = onRecordMove;
        c.TrAftRecordMove = aftRecordMove;
        c.TrBefRecordPost = befRecordPost;
        c.TrOnCopyField = onCopyField;
        c.TrAftDstFinishPost = aftDstFinishPost;
        c.TrOnSetMasterInfo = onSetMasterInfo;
        c.TrOnSetDetailInfo = onSetDetailInfo;
        c.TrBeforeTransOut = beforeTransOut;
        c.TrBeforeTransArt = beforeTransArt;
        c.isAutoGenSrcMasterRec = genMaster;
        c.isAutoGenSrcDetailRec = genDetail;
    }

    KxnBefExecute befExec;
    KxnReaderNotify aftExec;
    KxnOnRecordMove onRecordMove;
    KxnAftRecordMove aftRecordMove;
    KxnBefRecordPost befRecordPost;
    KxnOnCopyField onCopyField;
    KxnDBCtlEvent aftDstFinishPost;
    KxnOnSetSrcInfo onSetMasterInfo;
    KxnOnSetSrcInfo onSetDetailInfo;
    // decltype keeps this member's type in step with TrBeforeTransOut's declaration.
    decltype(KxnDBController::TrBeforeTransOut) beforeTransOut;
    KxnCopyArtEvent beforeTransArt;
    bool genMaster;
    bool genDetail;
};

// The data module a process form works with: the first one it owns, else the form itself.
QObject *moduleOfForm(QObject *form)
{
    // Only direct children are searched, and the first in child order is taken.
    const auto modules = form->findChildren<kx::DataModule *>(Qt::FindDirectChildrenOnly);
    return modules.isEmpty() ? form : modules.first();
}

} // namespace

// The names are compared in upper case, so cmd must already be upper case to match. False means
// the command is not a transfer command, and nothing has been changed.
bool KxnDBController::handleTransferCommand(const QString &cmd, const QVariant &arg)
{
    // AUTORELATION and TRANSFINISHED read their argument as a string (an item ERI, a process
    // name). RELATION, TRANSOUT and TRANSIN take the whole item.
    if (cmd == QString::fromLatin1(KxMsg::RELATION).toUpper()) {
        doRelation(arg);
    } else if (cmd == QString::fromLatin1(KxMsg::TRANSOUT).toUpper()) {
        doTransOut(arg);
    } else if (cmd == QString::fromLatin1(KxMsg::TRANSIN).toUpper()) {
        doTransIn(arg);
    } else if (cmd == QString::fromLatin1(KxMsg::AUTORELATION).toUpper()) {
        doAutoRelation(arg.toString());
    } else if (cmd == QString::fromLatin1(KxMsg::TRANSFINISHED).toUpper()) {
        doTransFinished(arg.toString());
    } else {
        return false;
    }
    return true;
}

void KxnDBController::doRelation(const QVariant &item)
{
    // Set before the transfer and not cleared here.
    trisShifting = true;
    m_trDstPrcName = itemValue(item, QStringLiteral("DstPrcName"));
    // The guard clears the name on every exit, a raise included, so TrDstPrcName is non-empty only
    // while RELATION runs.
    auto clear = qScopeGuard([this] { m_trDstPrcName.clear(); });
    // Trans_Mode is compared in upper case, so "out" also counts. Any other value, a missing one
    // included, reads the item into this controller as a TRANSIN.
    if (itemValue(item, QStringLiteral("Trans_Mode")).toUpper() == QLatin1String("OUT")) {
        doTransOut(item);
    } else {
        doTransIn(item);
    }
}

void KxnDBController::doTransOut(const QVariant &item)
{
    const QString dstPrcName = itemValue(item, QStringLiteral("DstPrcName"));
    // Only the exact text "1" counts as automatic.
    const bool autoApply = itemValue(item, QStringLiteral("isAutoApply")) == QLatin1String("1");
    bool isDoDefault = true;
    if (TrBeforeTransOut)
        TrBeforeTransOut(this, m_trAutoApply, dstPrcName, isDoDefault);
    if (!isDoDefault)
        return;

    // The saved document: the controlled record and the slaves chained to it.
    QByteArray stream;
    // With TrIsDefGenFile off the stream stays empty, and doTransIn then starts the reader from an
    // empty packed document.
    if (TrIsDefGenFile) {
        KxnDataPacker packer;
        packer.SrcPrcName = m_prcName;
        packer.DstPrcName = dstPrcName;
        packer.AddDataSet(GetDataSet(), false);
        if (QObject *owner = parent()) {
            // A slave is packed only when its chain is a direct child of this controller's owner
            // and the chain's master data set is this controller's. A chain whose slave has no
            // data set is skipped.
            for (KxnDBChain *chain : owner->findChildren<KxnDBChain *>(Qt::FindDirectChildrenOnly)) {
                kx::DataSource *master = chain->DataSourceMaster();
                kx::DataSource *slave = chain->DataSourceSlave();
                if (master && slave && slave->dataSet() && master->dataSet() == GetDataSet())
                    packer.AddDataSet(slave->dataSet(), true);
            }
        }
        stream = packer.SaveToBytes();
    }
    // The request keeps every name of the item and adds the bytes, so the destination reads the
    // same flags.
    QVariantMap request = itemMap(item);
    request.insert(kXMLFile, stream);

    // The destination: the open form's data module, or (automatic, or not open) a new
    // data module of the process, freed at the end.
    KxnTransferHost *host = KxTransferHost();
    QObject *form = host ? host->FindProcessForm(dstPrcName) : nullptr;
    QObject *module = nullptr;
    std::unique_ptr<QObject> created;
    // An open form is used only for a non-automatic transfer. An automatic transfer, or one whose
    // destination form is not open, makes a new data module that created owns and frees when
    // doTransOut returns. Without a host, module stays null.
    if (!autoApply && form) {
        module = moduleOfForm(form);
    } else if (host) {
        created.reset(host->NewProcessDataModule(dstPrcName));
        module = created.get();
        if (module)
            AutoOpenDataSets(module);
    }
    if (!module) {
        qWarning("%s: no destination for the transfer to %s", qPrintable(objectName()), qPrintable(dstPrcName));
        return;
    }
    DisableAutoCalcFields(module);
    DisableLookupQueries(module);
    QPointer<QObject> guardedModule(module);
    // Declared after created, this cleanup runs before the new module is freed. It turns
    // calculated fields and lookups back on even when the transfer raises, and skips a module that
    // is already gone.
    auto modulesOn = kx::Cleanup("lookups of the destination after a transfer", [guardedModule] {
        if (guardedModule) {
            EnableAutoCalcFields(guardedModule);
            EnableLookupQueries(guardedModule);
        }
    });

    // The search is recursive, and the first controller found becomes the destination.
    const auto controllers = module->findChildren<KxnDBController *>();
    KxnDBController *dst = controllers.isEmpty() ? nullptr : controllers.first();
    if (!dst) {
        ShowKxnError(QStringLiteral("抛转对象 [") + dstPrcName + QStringLiteral("] 没有资料控制器, 无法抛转"));
        return;
    }
    // A destination data set that is not a KxnQuery skips this state check.
    if (auto *query = qobject_cast<KxnQuery *>(dst->GetDataSet()); query && query->DataState() != 1) {
        ShowKxnError(kDstInEdit);
        return;
    }

    {
        // The destination's own events come back when this block ends, even on a raise, unless the
        // destination was freed meanwhile.
        const SavedTransferEvents saved(*dst);
        QPointer<KxnDBController> guardedDst(dst);
        auto restore = kx::Cleanup("transfer events of the destination", [&saved, guardedDst] {
            if (guardedDst)
                saved.restore(*guardedDst);
        });
        dst->TrBefExec = TrBefExec;
        dst->TrAftExec = TrAftExec;
        dst->TrOnRecordMove = TrOnRecordMove;
        dst->TrAftRecordMove = TrAftRecordMove;
        dst->TrBefRecordPost = TrBefRecordPost;
        dst->TrOnCopyField = TrOnCopyField;
        dst->TrOnSetMasterInfo = TrOnSetMasterInfo;
        dst->TrOnSetDetailInfo = TrOnSetDetailInfo;
        dst->TrBeforeTransArt = TrBeforeTransArt;
        dst->isAutoGenSrcMasterRec = isAutoGenSrcMasterRec;
        dst->isAutoGenSrcDetailRec = isAutoGenSrcDetailRec;
        // A "TransIn" the destination refuses (it runs a command) counts as not made.
        dst->m_trState = KxnTrnState::kxtrAbort;
        if (dst == this) {
            // This controller is itself running the command, so the "TransIn" is called directly
            // rather than sent as a message.
            doTransIn(request);
        } else {
            dst->KxMsgObj()->DoMsg(this, QString::fromLatin1(KxMsg::TRANSIN), request);
        }
    }
    // TRANSFINISHED runs on this controller only when the destination reports the document made
    // and the item asked for automatic apply. By then the destination's events are already
    // restored.
    if (dst->TrState() == KxnTrnState::kxtrMake && autoApply)
        doTransFinished(dstPrcName);
}

void KxnDBController::doTransIn(const QVariant &item)
{
    // The save confirmation is off while the reader posts; finally restores it.
    const bool savedConfirm = isNeedConfirmSave;
    const bool savedAutoApply = m_trAutoApply;
    isNeedConfirmSave = false;
    const bool autoApply = itemValue(item, QStringLiteral("isAutoApply")) == QLatin1String("1");
    // An item can only raise m_trAutoApply, never lower it. The saved value returns at the end.
    if (autoApply)
        m_trAutoApply = true;
    auto reader = std::make_unique<KxnDataReader>(this);
    // The reader drives this controller's own APPEND, EDIT and POST meanwhile; only it gets
    // through while this command runs.
    QScopedValueRollback<QPointer<QObject>> guest(m_busyGuest, QPointer<QObject>(reader.get()));
    bool executed = false;
    // executed is set just before Execute, so a raise inside Execute still records the reader's
    // state. A raise before that point leaves kxtrAbort. This guard runs before reader is
    // destroyed, so trState() is still readable.
    auto finally = qScopeGuard([&] {
        isNeedConfirmSave = savedConfirm;
        m_trAutoApply = savedAutoApply;
        m_trState = executed ? reader->trState() : KxnTrnState::kxtrAbort;
    });

    reader->BefExec = TrBefExec;
    reader->AftExec = TrAftExec;
    reader->OnRecordMove = TrOnRecordMove;
    reader->AftRecordMove = TrAftRecordMove;
    reader->BefRecordPost = TrBefRecordPost;
    reader->OnCopyField = TrOnCopyField;
    reader->OnSetMasterInfo = TrOnSetMasterInfo;
    reader->OnSetDetailInfo = TrOnSetDetailInfo;
    reader->BefTranArt = TrBeforeTransArt;
    reader->isAutoGenSrcMasterRec = isAutoGenSrcMasterRec;
    reader->isAutoGenSrcDetailRec = isAutoGenSrcDetailRec;

    // The clause grids of the open destination form.
    const QString dstPrcName = itemValue(item, QStringLiteral("DstPrcName"));
    if (KxnTransferHost *host = KxTransferHost()) {
        if (QObject *form = host->FindProcessForm(dstPrcName)) {
            // Every descendant of the open destination form that implements KxnArticleTarget is
            // collected. When that form is not open, the list stays empty.
            for (QObject *c : form->findChildren<QObject *>())
                if (auto *target = dynamic_cast<KxnArticleTarget *>(c))
                    reader->ArticleTargets.append(target);
        }
    }
    // Without a document of its own the reader starts from an empty one: the source
    // records then come from OnSetMasterInfo / OnSetDetailInfo.
    QByteArray bytes;
    // A string-list item carries no bytes, so RELATION with a non-OUT mode always reads an empty
    // document.
    if (item.metaType() == QMetaType::fromType<QVariantMap>())
        bytes = item.toMap().value(kXMLFile).toByteArray();
    reader->LoadFromStream(bytes.isEmpty() ? KxnDataPacker().SaveToBytes() : bytes);
    reader->SetDataModule(parent());
    reader->SetTransItemERI(itemValue(item, QStringLiteral("DstTransItemERI")));
    const auto flag = [&item](const char *name) { return itemValue(item, QLatin1String(name)) == QLatin1String("1"); };
    reader->isCurrentDay = flag("isCurrentDay");
    reader->isAutoApply = flag("isAutoApply");
    reader->isCompare = flag("isCompare");
    reader->isTranArt = flag("isTranArt");
    reader->isShowPlusMsg = flag("isShowPlusMsg");
    // For an automatic apply the reader's automatic post goes straight to doPost, not through the
    // busy check.
    if (reader->isAutoApply)
        reader->OnAutoPost = [this](KxnDataReader &) { doPost(); };
    executed = true;
    reader->Execute();
}

void KxnDBController::doAutoRelation(const QString &itemERI)
{
    // An empty ERI does nothing and shows no box.
    if (itemERI.isEmpty())
        return;
    const QString title = SysInfo() ? SysInfo()->System : QString();
    ShowKxnProgress(kTransferring, title);
    // The event loop that paints the box may also close the form and free this controller.
    const QPointer<KxnDBController> self(this);
    // Lets the progress box paint.
    QCoreApplication::processEvents();
    if (!self) {
        CloseKxnProgress();
        return;
    }
    const bool savedAutoApply = m_trAutoApply;
    m_trAutoApply = true;
    // Runs on every exit. It restores the flag only if the controller still exists, always deletes
    // the TDATASTATE registry variable, and closes the box.
    auto finally = kx::Cleanup("end of a transfer run", [this, self, savedAutoApply] {
        if (self)
            m_trAutoApply = savedAutoApply;
        if (SysInfo())
            SysInfo()->Registry()->DelVar(QLatin1String(KxReg::TDATASTATE));
        CloseKxnProgress();
        QCoreApplication::processEvents();
    });

    // The items of the transfer definition; the parser may go while a transfer pumps
    // messages, so its lists are taken first.
    KxnNamedLists items;
    QPointer<KxnTrItemParser> parser = GetKxnTrItemParser();
    // When the parser yields items, each runs as a RELATION in its order, and the repository is
    // not consulted.
    if (parser && parser->isHasXMLFile() && parser->GetAutoItems(itemERI, items) && !items.isEmpty()) {
        for (const KxnNamedList &line : std::as_const(items))
            doRelation(line.items);
        return;
    }

    // Otherwise the repository's items linked to the ERI under "P_Trans_out".
    KxnRepository *rps = Repository();
    if (!rps)
        return;
    // The fallback: every item linked to itemERI under "P_Trans_out".
    const QStringList linked = rps->GetLinkItemERIs(itemERI, QStringLiteral("P_Trans_out"));
    for (const QString &x : linked) {
        // The query filters on ISAUTOAPPLY=1, so a linked item that is not automatic returns no
        // row and is skipped.
        std::unique_ptr<kx::Query> row = rps->OpenSQL(
            // Every column has a name of its own: the item and the process both have ERI and NAME.
            QStringLiteral("SELECT I.ERI AS ITEM_ERI,I.NAME AS ITEM_NAME,I.ISCURRENTDAY,I.ISAUTOAPPLY,I.PRCERI,"
                           "P.ERI AS PRC_ERI,P.NAME AS PRC_NAME,P.CAPTION AS PRC_CAPTION,"
                           "I.ISCOMPARE,I.ISTRANART,I.ISSHOWPLUSMSG FROM P_TRANSITEM I,P_PRC P "
                           "WHERE I.ERI=:ERI AND P.ERI=I.PRCERI AND I.ISAUTOAPPLY=1"),
            {x});
        if (!row || row->isEmpty())
            continue;
        row->first();
        // Every value is trimmed before it goes into the item.
        const auto col = [&row](const char *name) { return row->fieldByName(QLatin1String(name))->asString().trimmed(); };
        const QStringList item{
            QStringLiteral("Trans_Mode=OUT"),
            QStringLiteral("DstERI=") + col("PRCERI"),
            QStringLiteral("DstPrcName=") + col("PRC_NAME"),
            QStringLiteral("DstTransItemERI=") + col("ITEM_ERI"),
            QStringLiteral("isCurrentDay=") + col("ISCURRENTDAY"),
            QStringLiteral("isAutoApply=") + col("ISAUTOAPPLY"),
            QStringLiteral("isCompare=") + col("ISCOMPARE"),
            QStringLiteral("isTranArt=") + col("ISTRANART"),
            QStringLiteral("isShowPlusMsg=") + col("ISSHOWPLUSMSG"),
        };
        // The query is released first, so it is not held open during the transfer.
        row.reset();
        // Trans_Mode=OUT sends this to doTransOut. isAutoApply is "1" by the query's filter, so
        // each item runs into a new destination data module.
        doRelation(item);
    }
}

void KxnDBController::doTransFinished(const QString &dstPrcName)
{
    // TrDstPrcName names the destination only while TrAftDstFinishPost runs; the guard clears it
    // afterwards.
    m_trDstPrcName = dstPrcName;
    auto clear = qScopeGuard([this] { m_trDstPrcName.clear(); });
    if (TrAftDstFinishPost)
        TrAftDstFinishPost(this);
}
