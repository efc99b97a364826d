#include "framework/ui/grid/KxDBArtGrid.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/transfer/KxArticleTarget.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "platform/sql/SqlError.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/UpdateResolver.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>

Q_LOGGING_CATEGORY(lcArtGrid, "kx.ui.grid.articles")

namespace {

constexpr int kArticleTableNr = 79;
const char *kArticleTable = "VCHRART";
const char *kArticleNone = "SELECT * FROM VCHRART WHERE 1=0 ORDER BY SERIAL";
const char *kArticlesOf = "SELECT * FROM VCHRART WHERE SRCERI=:SRCERI AND TYPE=:TYPE ORDER BY SERIAL";
const char *kArticleSetLines = "SELECT A2.STRING FROM ARTICLE2 A2, ARTICLE1 A1 "
                               "WHERE A1.CODE=:CODE AND A2.MASTERI=A1.ERI ORDER BY A2.SERIAL";

bool articleEditing(const kx::DataSet *ds)
{
    return ds && (ds->state() == kx::DataSetState::Edit || ds->state() == kx::DataSetState::Insert);
}

// A table and a column named by design properties: a plain name, and one the data
// dictionary knows while there is one.
bool articleSourceKnown(const QString &table, const QString &field)
{
    if (!IsSqlIdentifier(table) || !IsSqlIdentifier(field))
        return false;
    KxnDD *dd = DD();
    if (!dd || !dd->IsLoaded())
        return true;
    return !dd->GetTblERI(table).isEmpty() && !dd->GetFldERI(table, field).isEmpty();
}

// How the grid registers with the document's data set to hear its save and delete: a
// framework query tells its clients (its chains are its detail links); the ADO query has
// only chains.
const char *articleListenerMessage(const kx::DataSet *document, bool add)
{
    if (qobject_cast<const KxnQuery *>(document))
        return add ? KxMsg::ADDCLIENT : KxMsg::DELCLIENT;
    return add ? KxMsg::ADDCHN : KxMsg::DELCHN;
}

// Keeps a data set's controls quiet for a scope.
class KxArticleControlsOff
{
public:
    explicit KxArticleControlsOff(kx::DataSet *ds) : m_ds(ds) { m_ds->disableControls(); }
    ~KxArticleControlsOff()
    {
        // Turning the controls back on tells the data sources, which may read again:
        // a failure there is logged, never let out of this destructor.
        if (m_ds)
            kx::RunCleanupQuietly("controls back on", [this] { m_ds->enableControls(); });
    }
    KxArticleControlsOff(const KxArticleControlsOff &) = delete;
    KxArticleControlsOff &operator=(const KxArticleControlsOff &) = delete;

private:
    QPointer<kx::DataSet> m_ds;
};

// What a document transfer into the grid's form sees of the grid: its clause type and its
// query, into which the source document's clauses of that type are copied. A child of the
// grid, so the transfer finds it among the form's objects.
class KxArticleGridTarget : public QObject, public KxnArticleTarget
{
public:
    explicit KxArticleGridTarget(KxnDBArticleGrid *grid) : QObject(grid), m_grid(grid) {}
    int ArticleType() const override { return m_grid->typeValue().toInt(); }
    kx::DataSet *ArtQuery() const override { return m_grid->ArtQuery(); }

private:
    KxnDBArticleGrid *m_grid;
};

} // namespace

KxnDBArticleGrid::KxnDBArticleGrid(QWidget *parent)
    : KxnDBGrid(parent), m_resolver(std::make_unique<kx::UpdateResolver>())
{
    m_artMsgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg,
                                             int &result) {
        result = 0;
        handleArticleMsg(msg, arg);
    });

    m_query = new ExtQuery(this);
    m_query->setObjectName(QStringLiteral("ArtQuery"));
    m_query->setDatabaseName(DBUtil() ? DBUtil()->DefaultDatabaseName() : GetDefaultAliasName());
    m_query->setCachedUpdates(true);
    m_query->setRequestLive(true);
    m_query->setUpdateKeyFields({QStringLiteral("ERI")});
    m_query->setSqlText(QLatin1String(kArticleNone));
    // Fields of their own (their types and sizes come from the table when it opens): the
    // columns keep them however often the clauses are read again.
    for (const char *name : {"ERI", "SRCERI", "TYPE", "SERIAL", "STRING"})
        m_query->addField(QLatin1String(name), kx::FieldType::Unknown);
    m_query->OnNewRecord = [this](kx::DataSet &) { newArticleRow(); };
    m_query->AfterPost = [this](kx::DataSet &) { afterArticleChange(); };
    m_query->AfterDelete = [this](kx::DataSet &) { afterArticleChange(); };
    // The clauses go to VCHRART by their ERI, on the query's connection (the document's).
    m_query->OnUpdateRecord = [this](kx::DataSet &ds, kx::UpdateKind kind, kx::UpdateAction &action) {
        if (!m_resolver->hasTarget())
            m_resolver->setTarget(m_query->connection(), QLatin1String(kArticleTable), {QStringLiteral("ERI")});
        m_resolver->apply(ds, kind);
        action = kx::UpdateAction::Applied;
    };
    m_query->AfterClose = [this](kx::DataSet &) { m_resolver->reset(); };
    m_source = new kx::DataSource(this);
    m_source->setObjectName(QStringLiteral("ArtSource"));
    m_source->setAutoEdit(false);
    m_source->setDataSet(m_query);

    SetBandCount(2);
    SetRowSelect(true); // browsing until the document is edited
    SetShowLayoutCmd(false);
    m_serialColumn = CreateColumn(KxnDBGridColumn::Mask);
    m_serialColumn->setFieldName(QStringLiteral("SERIAL"));
    m_serialColumn->setBandIndex(0);
    m_serialColumn->setWidth(48);
    m_serialColumn->setReadOnly(true); // the line number is the grid's, never typed
    m_stringColumn = CreateColumn(KxnDBGridColumn::Mask);
    m_stringColumn->setFieldName(QStringLiteral("STRING"));
    m_stringColumn->setBandIndex(1);
    m_stringColumn->setWidth(400);
    m_stringColumn->OnButtonClick = [this](KxnDBGridColumn *) {
        // After the cell's editor has written its text.
        QTimer::singleShot(0, this, [this] { PickArticleSet(); });
    };
    SetSerialColumnCap(QString());
    SetStringColumnCap(QString());
    setDataSource(m_source);

    new KxArticleGridTarget(this);

    m_articleMenu = new QMenu(this);
    m_articleMenu->setObjectName(QStringLiteral("ArticleMenu"));
    NewTBMenuItem(m_articleMenu, QStringLiteral("刷新条文"), cmdRefreshArticles, false);
    NewTBMenuItem(m_articleMenu, QStringLiteral("追加条文"), cmdAppendArticle, false);
    NewTBMenuItem(m_articleMenu, QStringLiteral("删除条文"), cmdDeleteArticle, false);
}

KxnDBArticleGrid::~KxnDBArticleGrid()
{
    detachFromDocument();
    m_query->OnNewRecord = nullptr;
    m_query->AfterPost = nullptr;
    m_query->AfterDelete = nullptr;
    m_query->AfterClose = nullptr;
    m_query->OnUpdateRecord = nullptr;
}

QObject *KxnDBArticleGrid::KxMsgObj() const
{
    return m_artMsgObj;
}

QObject *KxnDBArticleGrid::artQueryObject() const
{
    return ArtQuery();
}

ExtQuery *KxnDBArticleGrid::ArtQuery() const
{
    const_cast<KxnDBArticleGrid *>(this)->catchUp();
    return m_query;
}

QString KxnDBArticleGrid::DocumentERI() const
{
    const_cast<KxnDBArticleGrid *>(this)->catchUp();
    return m_docERI;
}

void KxnDBArticleGrid::SetArticleType(KxnArticleType type)
{
    if (type == m_type)
        return;
    m_type = type;
    if (!m_loading)
        readAgain();
}

QString KxnDBArticleGrid::typeValue() const
{
    return m_type == atTop ? QStringLiteral("0") : QStringLiteral("1");
}

KxnDBController *KxnDBArticleGrid::DBController() const
{
    return m_controller;
}

QObject *KxnDBArticleGrid::dbControllerObject() const
{
    return m_controller;
}

void KxnDBArticleGrid::setDBControllerObject(QObject *controller)
{
    SetDBController(qobject_cast<KxnDBController *>(controller));
}

void KxnDBArticleGrid::SetDBController(KxnDBController *controller)
{
    if (controller == m_controller && controller == m_registeredController)
        return;
    detachFromDocument();
    m_controller = controller;
    if (!m_loading)
        attachToDocument();
}

void KxnDBArticleGrid::SetSerialColumnCap(const QString &caption)
{
    m_serialCap = caption;
    m_serialColumn->setCaption(caption.isEmpty() ? QStringLiteral("行号") : caption);
}

void KxnDBArticleGrid::SetStringColumnCap(const QString &caption)
{
    m_stringCap = caption;
    m_stringColumn->setCaption(caption.isEmpty() ? QStringLiteral("条文内容") : caption);
}

void KxnDBArticleGrid::Loaded()
{
    m_loading = false;
    attachToDocument();
    // A document that is not open yet shows its clauses when its controller opens it.
    const kx::DataSet *document = documentDataSet();
    if (document && !document->active())
        return;
    try {
        LoadArticles();
    } catch (const std::exception &e) {
        qCWarning(lcArtGrid).noquote() << objectName() << "clauses not read:" << e.what();
    }
}

// --- the document ---------------------------------------------------------------------------------

kx::DataSet *KxnDBArticleGrid::documentDataSet() const
{
    return m_controller ? m_controller->GetDataSet() : nullptr;
}

QString KxnDBArticleGrid::currentDocumentERI() const
{
    kx::DataSet *ds = documentDataSet();
    return ds && ds->active() ? GetRecordERI(ds).trimmed() : QString();
}

bool KxnDBArticleGrid::isEditingData() const
{
    kx::DataSet *ds = documentDataSet();
    if (!ds)
        return false;
    // Asked at every notice of the document's controller: a framework query answers
    // directly what its published DataState reads.
    const auto *q = qobject_cast<const KxnQuery *>(ds);
    const int state = q ? q->DataState() : GetOrdPropDef(ds, QStringLiteral("DataState"), ds->stateNumber());
    return state == 2 || state == 3;
}

void KxnDBArticleGrid::followDocumentState()
{
    // As a form's edit mode sets a grid, whoever put the document into edit.
    const bool editing = isEditingData();
    if (editing == Editing() && editing == !RowSelect() && editing == m_source->autoEdit())
        return;
    m_source->setAutoEdit(editing);
    SetEditing(editing);
    SetRowSelect(!editing);
    SetCanAppend(editing);
    SetCanDelete(editing);
    SetCanInsert(false);
}

void KxnDBArticleGrid::attachToDocument()
{
    if (m_controller && m_registeredController != m_controller) {
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::ADDCLIENT), QVariant::fromValue<QObject *>(this));
        m_registeredController = m_controller;
    }
    kx::DataSet *master = documentDataSet();
    if (master && master != m_master) {
        if (m_master)
            SendKxnMsg(this, m_master, QLatin1String(articleListenerMessage(m_master, false)),
                       QVariant::fromValue<QObject *>(this));
        // It hears the document's save and delete: written and deleted inside them.
        SendKxnMsg(this, master, QLatin1String(articleListenerMessage(master, true)), QVariant::fromValue<QObject *>(this));
        m_master = master;
        // The clauses go through the document's connection.
        if (auto *q = qobject_cast<kx::Query *>(master); q && q->databaseName() != m_query->databaseName()) {
            m_query->close();
            m_query->setDatabaseName(q->databaseName());
        }
    }
}

void KxnDBArticleGrid::detachFromDocument()
{
    if (m_registeredController)
        SendKxnMsg(this, m_registeredController, QLatin1String(KxMsg::DELCLIENT),
                   QVariant::fromValue<QObject *>(this));
    m_registeredController = nullptr;
    if (m_master)
        SendKxnMsg(this, m_master, QLatin1String(articleListenerMessage(m_master, false)),
                   QVariant::fromValue<QObject *>(this));
    m_master = nullptr;
}

// --- loading ------------------------------------------------------------------------------------------

void KxnDBArticleGrid::LoadArticles()
{
    loadFor(currentDocumentERI());
}

void KxnDBArticleGrid::catchUp()
{
    if (!m_behind)
        return;
    m_forceReload = false;
    loadFor(currentDocumentERI());
}

void KxnDBArticleGrid::readAgain()
{
    // The document the grid holds is the one shown, once it has caught up: clauses read
    // again for the one it held before it went out of sight would be another document's.
    if (m_behind)
        catchUp();
    else if (m_query->active())
        loadFor(m_docERI);
}

void KxnDBArticleGrid::showEvent(QShowEvent *event)
{
    KxnDBGrid::showEvent(event);
    try {
        catchUp();
    } catch (const kx::EAbort &) {
    } catch (const std::exception &e) {
        reportArticleError(QString::fromUtf8(e.what()), std::current_exception());
    }
}

void KxnDBArticleGrid::loadFor(const QString &documentERI)
{
    m_behind = false;
    m_docERI = documentERI;
    // Closed and opened again in one step: the grid shows the clauses once.
    m_query->beginReopen();
    auto reopened = kx::Cleanup("controls after reopening", [this] { m_query->endReopen(); });
    m_query->close();
    // The statement stays prepared from one document to the next: only its values change.
    const QString sql = QLatin1String(m_docERI.isEmpty() ? kArticleNone : kArticlesOf);
    if (m_query->sqlText() != sql)
        m_query->setSqlText(sql);
    // No document, no clauses (never the rows of no document).
    if (!m_docERI.isEmpty())
        BindQueryValues(*m_query, {m_docERI, typeValue()});
    m_query->open();
    followDocumentState();
}

void KxnDBArticleGrid::newArticleRow()
{
    kx::DataSet *ds = m_query;
    ds->fieldByName(QStringLiteral("ERI"))->setAsString(NewERI(kArticleTableNr));
    ds->fieldByName(QStringLiteral("TYPE"))->setAsString(typeValue());
    ds->fieldByName(QStringLiteral("SRCERI"))->setAsString(m_docERI);
    ds->fieldByName(QStringLiteral("SERIAL"))->setAsInteger(ds->recordCount() + 1);
}

void KxnDBArticleGrid::commitCellEditor()
{
    auto *delegate = qobject_cast<KxGridDelegate *>(view()->itemDelegate());
    QWidget *editor = delegate ? delegate->openEditor() : nullptr;
    if (editor && view()->isEditing())
        view()->submitEditor(editor);
}

void KxnDBArticleGrid::settleArticleRow()
{
    if (!articleEditing(m_query))
        return;
    // A new line nobody typed into goes; anything else is posted.
    if (m_query->state() == kx::DataSetState::Insert
        && m_query->fieldByName(QStringLiteral("STRING"))->asString().trimmed().isEmpty())
        m_query->cancel();
    else
        m_query->post();
}

void KxnDBArticleGrid::afterArticleChange()
{
    if (!m_renumbering && !m_bulk)
        Renumber();
}

void KxnDBArticleGrid::Renumber()
{
    catchUp();
    if (m_renumbering || !m_query->active())
        return;
    QScopedValueRollback<bool> guard(m_renumbering, true);
    settleArticleRow();
    if (m_query->isEmpty())
        return;
    kx::Field *serial = m_query->fieldByName(QStringLiteral("SERIAL"));
    const kx::DataSet::Bookmark here = m_query->bookmark();
    KxArticleControlsOff quiet(m_query);
    int number = 0;
    for (m_query->first(); !m_query->eof(); m_query->next()) {
        ++number;
        if (!serial->isNull() && serial->value().toInt() == number)
            continue; // only the lines whose number changes are written again
        m_query->edit();
        serial->setAsInteger(number);
        m_query->post();
    }
    if (here && m_query->bookmarkValid(here))
        m_query->gotoBookmark(here);
}

void KxnDBArticleGrid::AppendArticle()
{
    catchUp();
    if (!isEditingData() || !m_query->active())
        return;
    m_query->append();
    setFocusedColumn(m_stringColumn);
}

void KxnDBArticleGrid::DeleteArticle()
{
    catchUp();
    kx::DataSet *doc = documentDataSet();
    if (!isEditingData() || !m_query->active())
        return;
    // The document's lookups stay quiet while the row goes.
    SetOrdPropValue(doc, QStringLiteral("isActiveLookupQuery"), 0);
    auto lookups = kx::Cleanup("lookups after a grid command", [doc] { SetOrdPropValue(doc, QStringLiteral("isActiveLookupQuery"), 1); });
    deleteRowKeepPosition();
}

void KxnDBArticleGrid::LoadArticleSet(const QString &code)
{
    catchUp();
    if (code.isEmpty() || !m_query->active())
        return;
    kx::Query lines;
    lines.setDatabaseName(m_query->databaseName());
    lines.setSqlText(QLatin1String(kArticleSetLines));
    BindQueryValues(lines, {code});
    lines.open();
    const kx::Field *text = lines.fieldByName(QStringLiteral("STRING"));
    {
        // Numbered once, when every line is in.
        QScopedValueRollback<bool> bulk(m_bulk, true);
        settleArticleRow();
        KxArticleControlsOff quiet(m_query);
        for (lines.first(); !lines.eof(); lines.next()) {
            m_query->append();
            m_query->fieldByName(QStringLiteral("STRING"))->setValue(text->value());
            m_query->post();
        }
    }
    Renumber();
}

void KxnDBArticleGrid::deleteAllArticles()
{
    QScopedValueRollback<bool> bulk(m_bulk, true);
    if (articleEditing(m_query))
        m_query->cancel();
    KxArticleControlsOff quiet(m_query);
    // Bounded by the row count: a refused delete cannot loop.
    for (int left = m_query->recordCount(); left > 0 && !m_query->isEmpty(); --left) {
        m_query->first();
        m_query->deleteRecord();
    }
}

void KxnDBArticleGrid::PickArticleSet()
{
    catchUp();
    if (!isEditingData() || !m_query->active())
        return;
    commitCellEditor();
    if (!m_setCarrier) {
        m_setCarrier = new QLineEdit(this);
        m_setCarrier->setObjectName(QStringLiteral("ArticleSetCode"));
        m_setCarrier->hide();
    }
    m_setCarrier->clear();
    KxnLookupRequest request;
    request.control = m_setCarrier;
    request.table = QStringLiteral("ARTICLE1");
    request.selectList = QStringLiteral("CODE,NAME");
    request.keyField = QStringLiteral("CODE");
    request.isMultiSelect = false;
    request.isAllowPrcSearch = true;
    request.buttons = 7;
    if (!LookupControlValue(request))
        return;
    const QString code = m_setCarrier->text().trimmed();
    if (code.isEmpty())
        return;
    try {
        if (!m_query->isEmpty()
            && ShowKxnWarning(QStringLiteral("要先将原先挑选的条文清空吗?"), QStringLiteral("请确认"), 4) == 6)
            deleteAllArticles();
        LoadArticleSet(code);
    } catch (const kx::EAbort &) {
    } catch (const std::exception &) {
        showFailure(std::current_exception());
    }
}

QString KxnDBArticleGrid::initialSetCode() const
{
    if (m_initialSystem.trimmed().isEmpty() || m_initialField.trimmed().isEmpty())
        return {};
    const QString table = m_initialSystem.trimmed().toUpper();
    const QString field = m_initialField.trimmed().toUpper();
    if (!articleSourceKnown(table, field)) {
        qCWarning(lcArtGrid).noquote() << objectName() << "no default clause set: unknown" << table + u'.' + field;
        return {};
    }
    kx::Query q;
    q.setDatabaseName(m_query->databaseName());
    q.setSqlText(QStringLiteral("SELECT %1 FROM %2").arg(field, table));
    q.open();
    const QString code = q.isEmpty() || q.fieldCount() == 0 ? QString() : q.field(0)->asString().trimmed();
    return !code.isEmpty() && IsValueInTable(QStringLiteral("ARTICLE1"), QStringLiteral("CODE"), code, false) ? code
                                                                                                           : QString();
}

void KxnDBArticleGrid::startNewDocument()
{
    loadFor(currentDocumentERI());
    if (m_initialSystem.trimmed().isEmpty() || m_initialField.trimmed().isEmpty()) {
        m_query->append(); // one empty line to type into
        return;
    }
    LoadArticleSet(initialSetCode());
}

void KxnDBArticleGrid::cloneArticles(const QString &sourceERI)
{
    loadFor(currentDocumentERI());
    if (sourceERI.isEmpty() || m_docERI.isEmpty())
        return;
    kx::Query source;
    source.setDatabaseName(m_query->databaseName());
    source.setSqlText(QLatin1String(kArticlesOf));
    BindQueryValues(source, {sourceERI, typeValue()});
    source.open();
    {
        QScopedValueRollback<bool> bulk(m_bulk, true);
        KxArticleControlsOff quiet(m_query);
        for (source.first(); !source.eof(); source.next()) {
            m_query->append(); // a new ERI under the clone
            for (const kx::Field *from : source.fields()) {
                const QString name = from->fieldName();
                if (name.compare(QLatin1String("ERI"), Qt::CaseInsensitive) == 0
                    || name.compare(QLatin1String("SRCERI"), Qt::CaseInsensitive) == 0)
                    continue;
                if (kx::Field *to = m_query->findField(name))
                    to->setValue(from->value());
            }
            m_query->post();
        }
    }
    Renumber();
}

void KxnDBArticleGrid::writeArticles()
{
    // A grid that put off reading the document's clauses (out of sight since the document
    // changed) holds no change of them: nothing to write, the stored clauses stay as they are.
    if (!m_query->active() || m_behind)
        return;
    const QString document = currentDocumentERI();
    if (document != m_docERI) {
        // Clauses of another document must not be dropped while the save reports success:
        // the document's save fails and is rolled back.
        qCWarning(lcArtGrid).noquote() << objectName() << "clauses of" << m_docERI << "not written with document"
                                       << document;
        throw KxnRuntimeError(QStringLiteral("条款属于另一张单据 (%1)，未能随单据 %2 储存").arg(m_docERI, document));
    }
    settleArticleRow();
    Renumber();
    if (m_query->updatesPending())
        m_query->applyUpdates();
}

// --- messages -------------------------------------------------------------------------------------------

void KxnDBArticleGrid::handleArticleMsg(const QString &msg, const QVariant &arg)
{
    const QString m = KxMsgUpper(msg);
    const auto is = [&m](const char *name) { return KxIsMsg(m, name); };
    // The document's data set, inside its save and its delete.
    if (is(KxMsg::SLAVEREALPOST)) {
        writeArticles();
        return;
    }
    if (is(KxMsg::COMMITUPDATES)) {
        // The document's transaction has committed: the save is over for the clauses, even
        // when what follows it (the form's after-save handler) fails.
        m_posting = false;
        if (m_query->active() && m_query->updatesPending())
            m_query->commitUpdates();
        return;
    }
    if (is(KxMsg::REEDIT)) {
        m_posting = false; // the save failed: the document is edited again
        return;
    }
    if (is(KxMsg::MSTBEFCANCEL)) {
        // A cancelled or aborted save, a failed delete: the stored clauses again.
        m_posting = false;
        m_forceReload = true;
        return;
    }
    if (!m.startsWith(QStringLiteral("DBCTL.")))
        return;
    attachToDocument();
    if (is(KxMsg::DBCTL_BEFDELETE)) {
        // Inside the document's delete transaction: its clauses go with it, and a clause
        // that cannot be deleted fails the delete. They are read again here, inside the
        // transaction: the clauses shown may be fewer than the database holds (another
        // form of the program or another program added one since), and every one goes.
        LoadArticles();
        deleteAllArticles();
        if (m_query->updatesPending())
            m_query->applyUpdates();
        m_forceReload = true;
        return;
    }
    // The other notices come outside any transaction, some after a commit: what goes
    // wrong here is reported and leaves the document's own work alone. A database gone
    // or broken is no clause failure: it travels on to the command's error handler, which
    // tells the user once and ends the program.
    try {
        if (is(KxMsg::DBCTL_DATACHANGED)) {
            if (!arg.isValid() && !m_posting && m_controller && m_controller->DataSource()) {
                const QString document = currentDocumentERI();
                if (document != m_docERI || m_forceReload || !m_query->active()) {
                    m_forceReload = false;
                    // Moving from document to document with the grid out of sight (its
                    // page not chosen, its window minimised) reads no clauses: they are
                    // read once it shows, or when its query is asked for. Pending clause
                    // changes are never left behind.
                    if (isVisible() || articleEditing(m_query) || m_query->updatesPending())
                        loadFor(document);
                    else
                        m_behind = true;
                }
            }
        } else if (is(KxMsg::DBCTL_BEFCANCEL)) {
            if (articleEditing(m_query))
                m_query->cancel();
            m_docERI.clear();
            LoadArticles();
        } else if (is(KxMsg::DBCTL_DOAPPEND)) {
            startNewDocument();
        } else if (is(KxMsg::DBCTL_DOPOST)) {
            m_posting = true;
            commitCellEditor(); // a clause typed and not yet left is saved too
        } else if (is(KxMsg::DBCTL_FINISHPOST)) {
            m_posting = false;
            m_forceReload = false;
            LoadArticles(); // as stored
        } else if (is(KxMsg::DBCTL_DOCLONE)) {
            cloneArticles(m_controller ? m_controller->RememberedERI() : QString());
        } else if (is(KxMsg::DBCTL_DOREFRESH)) {
            // The document was read again: so are its clauses (another program or another
            // form of the program may have saved them), unless some are being typed.
            if (!m_posting && !articleEditing(m_query) && !m_query->updatesPending()) {
                m_forceReload = false;
                LoadArticles();
            }
        }
        followDocumentState();
    } catch (const kx::EAbort &) {
    } catch (const SqlConnectionError &) {
        throw;
    } catch (const std::exception &e) {
        reportArticleError(QString::fromUtf8(e.what()), std::current_exception());
    }
}

void KxnDBArticleGrid::reportArticleError(const QString &text, std::exception_ptr failure)
{
    qCWarning(lcArtGrid).noquote() << objectName() << text;
    try {
        showFailure(failure);
    } catch (const std::exception &) {
        // Without a user interface the box raises its text: the log has it.
    }
}

// --- the clause menu --------------------------------------------------------------------------------------

void KxnDBArticleGrid::UpdateArticleMenu()
{
    const bool editing = isEditingData();
    for (QAction *a : m_articleMenu->actions()) {
        const int tag = a->data().toInt();
        if (tag == cmdAppendArticle || tag == cmdDeleteArticle)
            a->setVisible(editing);
    }
}

void KxnDBArticleGrid::PopupLayoutMenu(const QPoint &globalPos)
{
    UpdateArticleMenu();
    QPointer<KxnDBArticleGrid> self(this);
    QAction *chosen = nullptr;
    {
        KxnNestedLoop nested;
        chosen = m_articleMenu->exec(globalPos);
    }
    if (self && chosen)
        DoArticleCommand(chosen->data().toInt());
}

void KxnDBArticleGrid::DoArticleCommand(int command)
{
    try {
        switch (command) {
        case cmdRefreshArticles: readAgain(); break;
        case cmdAppendArticle: AppendArticle(); break;
        case cmdDeleteArticle: DeleteArticle(); break;
        default: break;
        }
    } catch (const kx::EAbort &) {
    } catch (const std::exception &) {
        showFailure(std::current_exception());
    }
}

// --- widgets --------------------------------------------------------------------------------------------

bool KxnDBArticleGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // After the grid's own double click: the clause-set pick.
        QTimer::singleShot(0, this, [this] { PickArticleSet(); });
    } else if (watched == view()->viewport() && event->type() == QEvent::Resize) {
        fitStringColumn();
    }
    return KxnDBGrid::eventFilter(watched, event);
}

void KxnDBArticleGrid::fitStringColumn()
{
    // The text takes the width the line number leaves.
    const int room = view()->viewport()->width() - m_serialColumn->width() - 2;
    if (room > 80)
        m_stringColumn->setWidth(room);
}
