/*
 * Edits filter schemes. A master query on LOOKUPDEF1 holds the schemes and a detail query on
 * LOOKUPDEF2 holds their lines, linked from ERI to MASTERI, with a controller driving the master.
 * SetFieldsFrom collects the fields a form offers for filtering, and OpenSchemes opens the schemes
 * the user may see for ProcessNr. Saving runs through the controller's hooks: an owner check
 * before edit and delete; line renumbering and compiling the lines into TSQL before post; and
 * keeping one default after post. BuildFilterSql reads the lines in SERIAL order and hands them to
 * KxFilterSql::compile.
 */
#include "framework/ui/panels/dataFilterManage.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/panels/KxFilterSchemes.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QScopeGuard>

namespace {

// Each query selects every column of one table on the framework's default alias, ordered by the
// given column.
KxnQuery *filterManageQuery(QObject *owner, const char *name, const QString &table, const QString &order)
{
    auto *q = new KxnQuery(owner);
    q->setObjectName(QLatin1String(name));
    q->setDatabaseName(GetDefaultAliasName());   // the framework's database
    q->SetSQLSelect(QStringLiteral("*"));
    q->SetSQLFrom(table);
    q->SetSQLOrderBy(order);
    q->SetLogicalTableName(table);
    q->Loaded();
    return q;
}

// Key and link columns are never offered as filter fields.
const QStringList kFilterExcluded{QStringLiteral("ERI"), QStringLiteral("MASTERI"), QStringLiteral("SRCERI"),
                                  QStringLiteral("APCODE")};

} // namespace

TKxnDMFilterManage::TKxnDMFilterManage(QObject *owner)
    : kx::DataModule(owner)
{
    setObjectName(QStringLiteral("DMFilterManage"));
    KxnQueryFilterManage1 = filterManageQuery(this, "KxnQueryFilterManage1", QStringLiteral("LOOKUPDEF1"), QStringLiteral("ERI"));
    KxnQueryFilterManage2 = filterManageQuery(this, "KxnQueryFilterManage2", QStringLiteral("LOOKUPDEF2"), QStringLiteral("SERIAL"));
    KxnQueryFilterManage1->SetOpMaster(true);
    DataSource1 = new KxnDataSrc(this);
    DataSource1->setDataSet(KxnQueryFilterManage1);
    DataSource2 = new kx::DataSource(this);
    DataSource2->setDataSet(KxnQueryFilterManage2);
    KxnDBChain1 = new KxnDBChain(this);
    // The chain is set up between beginLoading and Loaded. The detail follows the master's ERI
    // through MASTERI, so it shows the lines of the current scheme.
    KxnDBChain1->beginLoading();
    KxnDBChain1->SetDataSourceMaster(DataSource1);
    KxnDBChain1->SetDataSourceSlave(DataSource2);
    KxnDBChain1->SetFldNamesMaster(QStringLiteral("ERI"));
    KxnDBChain1->SetFldNamesSlave(QStringLiteral("MASTERI"));
    KxnDBChain1->SetActive(true);
    KxnDBChain1->Loaded();
    KxnDBController1 = new KxnDBController(this);
    KxnDBController1->setObjectName(QStringLiteral("KxnDBController1"));
    KxnDBController1->beginLoading();
    KxnDBController1->SetUseCursorIndicator(false);
    KxnDBController1->SetDataSource(DataSource1);
    KxnDBController1->Loaded();

    // A new scheme starts dated today at midnight, owned by the current user, inactive, and tied
    // to this module's process.
    KxnQueryFilterManage1->OnNewRecord = [this](kx::DataSet &ds) {
        ds.findField(QStringLiteral("SDATE"))->setValue(QDateTime(Clock::today(), QTime(0, 0)));
        ds.findField(QStringLiteral("OWNER"))->setAsString(KxPanelContext::userCode());
        ds.findField(QStringLiteral("ACTIVE"))->setValue(0);
        ds.findField(QStringLiteral("PROCESS"))->setValue(ProcessNr);
    };
    KxnQueryFilterManage2->OnNewRecord = [this](kx::DataSet &ds) {
        // Lines are numbered from 0 in the order they are added.
        int serial = -1;
        kx::DataSet *lines = KxnQueryFilterManage2;
        const kx::Field *serialField = lines->findField(QStringLiteral("SERIAL"));
        for (int row = 0; row < lines->recordCount(); ++row)
            if (row != lines->recNo() - 1)
                serial = qMax(serial, lines->valueAt(row, serialField).toInt());
        ds.findField(QStringLiteral("SERIAL"))->setValue(serial + 1);
        ds.findField(QStringLiteral("RELATION"))->setValue(serial < 0 ? 0 : 1);
        ds.findField(QStringLiteral("LEFTQUOTE"))->setValue(0);
        ds.findField(QStringLiteral("RIGHTQUOTE"))->setValue(0);
    };
    // The lines are numbered from 1 on screen (SERIAL counts from 0).
    KxnQueryFilterManage2->AfterOpen = [](kx::DataSet &ds) {
        if (kx::Field *serial = ds.findField(QStringLiteral("SERIAL")))
            serial->OnGetText = [](kx::Field &f, QString &text, bool) {
                // SERIAL 0 shows as 1; a null SERIAL shows as empty text.
                text = f.isNull() ? QString() : QString::number(f.asInteger() + 1);
            };
    };
    KxnDBController1->BefEdit = [this](KxnDBController *) { checkOwner(); };
    KxnDBController1->BefDelete = [this](KxnDBController *) { checkOwner(); };
    KxnDBController1->BefPost = [this](KxnDBController *) { beforePost(); };
    KxnDBController1->OnFinishPost = [this](KxnDBController *, bool) { afterPost(); };
}

TKxnDMFilterManage::~TKxnDMFilterManage() = default;

void TKxnDMFilterManage::OpenSchemes()
{
    KxnQuery *q = KxnQueryFilterManage1;
    q->close();
    // The query is closed before its where changes. Only schemes of this process owned by '0000',
    // 'admin' or the $USERID placeholder are listed.
    q->SetSQLWhere0(QStringLiteral("(OWNER='0000' OR OWNER='admin' OR OWNER=$USERID) AND PROCESS=%1").arg(ProcessNr));
    KxnDBController1->OpenData(true);
}

void TKxnDMFilterManage::SetFieldsFrom(kx::DataSet *master, kx::DataSet *detail)
{
    // Both lists are cleared so a later call replaces them, and they stay parallel index by index.
    FieldValues.clear();
    FieldCaptions.clear();
    const auto add = [this](kx::DataSet *ds, const QString &prefix) {
        for (kx::Field *f : ds->fields()) {
            const QString name = f->fieldName().toUpper();
            // Excluded names, calculated, invisible, memo and binary fields are never offered.
            if (kFilterExcluded.contains(name) || f->isCalculated() || !f->visible()
                || f->dataType() == kx::FieldType::Memo || f->dataType() == kx::FieldType::Bytes)
                continue;
            FieldValues << prefix + name;
            FieldCaptions << f->displayLabel();
        }
    };
    // The table is the first word of the SQLFrom table name; a null master gives an empty table.
    MasterTable = master ? FromClauseTableName(GetStrPropDef(master, QStringLiteral("SQLFrom"), {})).section(u' ', 0, 0) : QString();
    DetailTable.clear();
    if (master)
        add(master, QStringLiteral("A."));
    // A detail without MASTERI is ignored: DetailTable stays empty and no "B." field is offered.
    if (detail && detail->findField(QStringLiteral("MASTERI"))) {
        DetailTable = FromClauseTableName(GetStrPropDef(detail, QStringLiteral("SQLFrom"), {})).section(u' ', 0, 0);
        add(detail, QStringLiteral("B."));
    }
}

bool TKxnDMFilterManage::BuildFilterSql(QString &sql, QString &error)
{
    QList<QPair<int, KxFilterLine>> numbered;
    kx::DataSet *ds = KxnQueryFilterManage2;
    if (ds->active()) {
        // The lines walked in place (the position and the controls come back afterwards).
        const kx::DataSet::Bookmark at = ds->bookmark();
        ds->disableControls();
        auto back = kx::Cleanup("position after filtering", [ds, at] {
            if (at && ds->bookmarkValid(at))
                ds->gotoBookmark(at);
            ds->enableControls();
        });
        const auto v = [ds](const char *name) { return ds->findField(QLatin1String(name))->value(); };
        for (ds->first(); !ds->eof(); ds->next()) {
            KxFilterLine l;
            l.relation = v("RELATION").toInt();
            l.leftQuote = v("LEFTQUOTE").toInt() == 1;
            l.fld = v("FLD").toString();
            l.calc = v("CALC").toString();
            l.data1 = v("DATA1").toString();
            l.data2 = v("DATA2").toString();
            l.rightQuote = v("RIGHTQUOTE").toInt() == 1;
            numbered.append({v("SERIAL").toInt(), l});
        }
    }
    // The stable sort keeps the data set's order among lines with equal SERIAL.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<KxFilterLine> lines;
    for (const auto &n : numbered)
        lines << n.second;
    // An inactive line set passes an empty list to compile.
    return KxFilterSql::compile(lines, MasterTable, DetailTable, FieldValues, sql, error);
}

void TKxnDMFilterManage::checkOwner()
{
    kx::Field *owner = KxnQueryFilterManage1->findField(QStringLiteral("OWNER"));
    // kx::Abort from this hook stops the edit or delete of a scheme that mayModify refuses to the
    // current user.
    if (owner && !KxFilterSchemes::mayModify(owner->asString().trimmed(), KxPanelContext::userCode())) {
        ShowKxnWarning(QStringLiteral("只能修改自己的过滤条件！"));
        kx::Abort();
    }
}

void TKxnDMFilterManage::numberLines()
{
    kx::DataSet *ds = KxnQueryFilterManage2;
    if (!ds->active())
        return;
    // A pending line edit is posted first so that its values count.
    if (ds->state() == kx::DataSetState::Edit || ds->state() == kx::DataSetState::Insert)
        ds->post();
    kx::Field *serial = ds->findField(QStringLiteral("SERIAL"));
    const auto blank = [ds] {
        for (const char *name : {"FLD", "DATA1", "DATA2"})
            if (!ds->findField(QLatin1String(name))->asString().trimmed().isEmpty())
                return false;
        return true;
    };
    ds->disableControls();
    auto back = kx::Cleanup("controls after filtering", [ds] { ds->enableControls(); });
    int n = 0;
    ds->first();
    while (!ds->eof()) {
        if (blank()) {
            // deleteRecord leaves the cursor on the following record, so no next() is needed.
            ds->deleteRecord();
            continue;
        }
        // Only rows whose SERIAL differs are rewritten. Serials 0, 2, 5 with the middle line blank
        // become 0, 1.
        if (serial->isNull() || serial->asInteger() != n) {
            ds->edit();
            serial->setValue(n);
            ds->post();
        }
        ++n;
        ds->next();
    }
}

void TKxnDMFilterManage::beforePost()
{
    // Nothing is being saved while the scheme is only browsed.
    const int state = GetOrdPropDef(KxnQueryFilterManage1, QStringLiteral("DataState"), 1);
    if (state != 2 && state != 3)
        return;
    // A line left blank (the one a new scheme starts with) is not kept; the others are
    // numbered from 0 in their order.
    numberLines();
    QString sql, error;
    // A compile failure throws, stopping the post with the compiler's error.
    if (!BuildFilterSql(sql, error))
        throw kx::EDatabaseError(error);
    // The statement must fit KxFilterSchemes::StatementLength; the refusal names both lengths.
    if (sql.size() > KxFilterSchemes::StatementLength)
        throw kx::EDatabaseError(QStringLiteral("查询方案的条件太长（%1 个字元，最多 %2 个），请减少条件！")
                                     .arg(sql.size())
                                     .arg(KxFilterSchemes::StatementLength));
    KxnQueryFilterManage1->findField(QStringLiteral("TSQL"))->setAsString(sql);
}

void TKxnDMFilterManage::afterPost()
{
    kx::DataSet *q = KxnQueryFilterManage1;
    // Only a scheme saved with ACTIVE = 1 calls keepOneDefault, with the user, the process and the
    // scheme's ERI.
    if (q->findField(QStringLiteral("ACTIVE"))->asInteger() != 1)
        return;
    KxFilterSchemes::keepOneDefault(KxPanelContext::userCode(), ProcessNr, q->findField(QStringLiteral("ERI"))->asString());
}
