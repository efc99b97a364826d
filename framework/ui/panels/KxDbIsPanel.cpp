/*
 * A quick-search strip over a data source: SlotCount slots, each a field chooser with a text edit
 * and a date edit, plus search, exact-match and count buttons. bind chooses the slots' fields from
 * the grid's columns or the data set's fields, and resolveExpressions turns each field into a SQL
 * expression. Search then either builds a WHERE through KxQuickSearchSql and applies it, or, in
 * locate mode, moves to a matching record. arrange fits the controls to the strip's width and
 * records in m_slotOut which slots were left out, which Search and showEditorOf honour. The event
 * filter turns leaving an edit and Enter into searches, and m_searching blocks a search from
 * starting inside another.
 */
#include "framework/ui/panels/KxDbIsPanel.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/query/KxISTmpQuery.h"
#include "framework/data/query/KxISTmpTable.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/repository/KxXMLTbSchema.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/panels/KxDBInquiryBtn.h"
#include "framework/ui/panels/KxFilterSchemes.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "framework/ui/panels/KxQuickSearchSql.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/sql/SqlError.h"
#include "platform/vcl/DataLink.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>

namespace {

// Appended to SQLWhere3 at most once, by resolveExpressions.
const QString kIsPanelScrutiny = QStringLiteral("ISNULL(SCRUTINY,'')<>''");
// The width of a slot's edit, and the least one it gives up width to when the strip is
// narrower than its row.
constexpr int kIsPanelEditWidth = 102;
constexpr int kIsPanelLeastEditWidth = 48;
// The least width of a field chooser whose caption is cut.
constexpr int kIsPanelLeastChooserWidth = 36;

// The low byte becomes red and the high byte blue: 0x0000FF gives QColor(255, 0, 0).
QColor isPanelBgr(unsigned bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// A field is searchable when it is visible and not calculated; a null field is not.
bool isPanelSearchable(const kx::Field *f)
{
    return f && f->visible() && !f->isCalculated();
}

} // namespace

// Follows the strip's data set: every opening shows the count again, whoever opened it
// (a search of the strip, a class filter, a range of the search page, a batch command).
class KxnDBIsPanel::CountLink : public kx::DataLink
{
public:
    explicit CountLink(KxnDBIsPanel *panel) : m_panel(panel) {}

protected:
    void activeChanged() override
    {
        // Only a change to active shows the count; closing the data set leaves the last count on
        // the button.
        if (active())
            m_panel->ShowCount();
    }

private:
    KxnDBIsPanel *m_panel;
};

KxnDBIsPanel::KxnDBIsPanel(QWidget *parent)
    : KxnPanel(parent)
{
    // Created before the controls; the destructor detaches it first, before the panel's members
    // are destroyed.
    m_countLink = std::make_unique<CountLink>(this);
    m_msgObj = new KxnMsgObj(this);
    setBevelOuter(KxnPanel::bvNone);
    setColor(Qt::white);
    setFixedHeight(25);
    if (SysInfo()) {
        // Without SysInfo(), the strip keeps the widget font and the default search mode.
        isSearchByLocate = SysInfo()->IsLocateSearch;
        QFont f = font();
        f.setFamily(SysInfo()->FontName);
        setFont(f);
    }
    createControls();
}

KxnDBIsPanel::~KxnDBIsPanel()
{
    m_countLink->setDataSource(nullptr);
}

QObject *KxnDBIsPanel::KxMsgObjObject() const
{
    return m_msgObj;
}

void KxnDBIsPanel::createControls()
{
    // Every capsule button is 20 high, with its colour read from a blue-green-red value and a
    // white border.
    const auto capsule = [this](const QString &caption, int width, unsigned bgr) {
        auto *b = new KxnCapsuleBtn(this);
        b->setText(caption);
        b->resize(width, 20);
        b->setColor(isPanelBgr(bgr));
        b->setColorBorder(Qt::white);
        return b;
    };
    for (int i = 0; i < SlotCount; ++i) {
        KxnCapsuleBtn *c = capsule(QStringLiteral("选 择"), 50, 0xD5ECE4);
        c->setFontColor(QColor(0, 128, 0));
        c->setToolTip(QStringLiteral("选择速查位"));
        c->setObjectName(QStringLiteral("Chooser%1").arg(i + 1));
        // Each chooser opens the field menu for its own slot index.
        connect(c, &QAbstractButton::clicked, this, [this, i] { popupChooser(i); });
        m_choosers[i] = c;
        auto *e = new KxnEdit(this);
        e->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        e->resize(102, 20);
        e->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid #6FA876; }"));
        e->setToolTip(QStringLiteral("请在此处输入查询资料, * 代表查询全部"));
        // The filter on each edit drives key preview, searching on leaving, and searching on
        // Enter.
        e->installEventFilter(this);
        m_edits[i] = e;
        auto *d = new KxnDateEdit(this);
        d->setObjectName(QStringLiteral("DateEdit%1").arg(i + 1));
        d->resize(102, 20);
        d->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid #6FA876; }"));
        d->setToolTip(QStringLiteral("请在此处输入查询日期"));
        // A date edit stays hidden until its slot's field is a date.
        d->hide();
        d->installEventFilter(this);
        m_dates[i] = d;
    }
    m_matchBox = new KxnChkbox(this);
    m_matchBox->setObjectName(QStringLiteral("MatchBox"));
    m_matchBox->setText(QStringLiteral("精确"));
    m_matchBox->resize(50, 20);
    m_matchBox->setToolTip(QStringLiteral("可在此切换搜寻模式"));
    m_descBox = new KxnChkbox(this);
    m_descBox->setObjectName(QStringLiteral("DescBox"));
    m_descBox->setText(QStringLiteral("由大到小排列"));
    m_descBox->resize(96, 20);
    m_descBox->setChecked(SysInfo() && SysInfo()->IsDescSearch);
    m_descBox->hide();
    // Toggling "由大到小排列" applies the order again at once, which may reopen the data set.
    connect(m_descBox, &QCheckBox::toggled, this, [this] {
        try {
            resolveExpressions(true);
        } catch (const std::exception &e) {
            fail(KxnDbEditBinding::errorText(e));
        }
    });
    m_searchBtn = capsule(QStringLiteral("速 查"), 50, 0xD5ECE4);
    m_searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    m_searchBtn->setColorBorderHigh(QColor(0, 128, 0));
    m_searchBtn->setColorFontHigh(isPanelBgr(0x4000));
    m_searchBtn->setFontColor(QColor(0, 96, 0));
    // "速 查" runs the same search as Enter, over every slot, whatever slot 1 holds.
    connect(m_searchBtn, &QAbstractButton::clicked, this, [this] { Search(); });
    m_countBtn = capsule(QStringLiteral("资料笔数"), 80, 0xBFF2FF);
    m_countBtn->setObjectName(QStringLiteral("CountShow"));
    m_countBtn->setColorFontHigh(isPanelBgr(0x476CA));
    m_countBtn->setFontColor(QColor(64, 64, 64));
    connect(m_countBtn, &QAbstractButton::clicked, this, &KxnDBIsPanel::ShowCount);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("FieldMenu"));
    arrange();
}

// --- binding --------------------------------------------------------------------------------

kx::DataSource *KxnDBIsPanel::DataSource() const
{
    return m_source;
}

KxnDBGrid *KxnDBIsPanel::DBGrid() const
{
    return m_grid;
}

void KxnDBIsPanel::SetDBGrid(KxnDBGrid *grid)
{
    m_grid = grid;
}

QObject *KxnDBIsPanel::dataSourceObject() const
{
    return m_source;
}

void KxnDBIsPanel::setDataSourceObject(QObject *source)
{
    SetDataSource(qobject_cast<kx::DataSource *>(source));
}

QObject *KxnDBIsPanel::dbGridObject() const
{
    return m_grid;
}

void KxnDBIsPanel::setDBGridObject(QObject *grid)
{
    m_grid = qobject_cast<KxnDBGrid *>(grid);
}

void KxnDBIsPanel::SetLeftMargin(int margin)
{
    m_leftMargin = margin;
    arrange();
}

kx::DataSet *KxnDBIsPanel::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

void KxnDBIsPanel::SetDataSource(kx::DataSource *source)
{
    // Setting the same source again clears only slot 1's field and expression and lays out the
    // strip again, without binding anew.
    if (source && source == m_source) {
        m_fields[0].clear();
        m_exprs[0].clear();
        arrange();
        return;
    }
    m_source = source;
    // The count link follows the new source even when that source has no data set.
    m_countLink->setDataSource(source);
    if (!dataSet())
        return;
    try {
        // A binding error is shown and kept in m_lastError.
        bind();
    } catch (const std::exception &e) {
        fail(KxnDbEditBinding::errorText(e));
    }
}

void KxnDBIsPanel::bind()
{
    kx::DataSet *ds = dataSet();
    // The default scheme is applied before the fields are chosen.
    applyDefaultScheme();
    // The preferred field: the order's first name without the table's qualifier.
    QString pref = PrefOrderFlds;
    if (auto *q = qobject_cast<KxnQuery *>(ds); q && !pref.isEmpty()) {
        // Strips every "<SQLFrom>." prefix, case-insensitively, then keeps the first bare name.
        // With SQLFrom "P", the list "P.CODE DESC, NAME" gives "CODE"; a name still carrying
        // another qualifier keeps only its last part.
        pref.remove(q->SQLFrom() + u'.', Qt::CaseInsensitive);
        pref = pref.section(u',', 0, 0).section(u' ', 0, 0).trimmed();
        if (pref.contains(u'.'))
            pref = pref.section(u'.', -1);
        kx::Field *f = ds->findField(pref);
        // A preference that is not an existing, non-calculated field is dropped.
        if (!f || f->isCalculated())
            pref.clear();
    } else {
        pref.clear();
    }
    for (int i = 0; i < SlotCount; ++i) {
        m_fields[i].clear();
        m_exprs[i].clear();
    }
    m_twoRows = false;
    // The fields the strip offers: the grid's columns in their order, else the data set's
    // visible data fields.
    QList<kx::Field *> fields;
    // The grid offers its visible, non-calculated columns, each field once, in column order.
    if (m_grid) {
        for (KxnDBGridColumn *c : m_grid->columns())
            if (kx::Field *f = c->visible() ? ds->findField(c->fieldName()) : nullptr;
                f && !f->isCalculated() && !fields.contains(f))
                fields << f;
    }
    const bool fromGrid = !fields.isEmpty();
    // The fallback list takes the searchable fields plus any field named ERI, even a hidden one.
    if (!fromGrid)
        for (kx::Field *f : ds->fields())
            if (isPanelSearchable(f) || f->fieldName().compare(QLatin1String("ERI"), Qt::CaseInsensitive) == 0)
                fields << f;
    if (ds->active() && !ds->isEmpty())
        ShowCount();
    int first = -1;
    // Slot 1 takes the first candidate whose name contains pref, case-insensitively, or the first
    // candidate when there is no preference. Containing means "CODE" also matches "PCODE". An ERI
    // from the fallback list qualifies only if it is searchable.
    for (int i = 0; i < fields.size() && first < 0; ++i)
        if ((fromGrid || isPanelSearchable(fields.at(i)))
            && (pref.isEmpty() || fields.at(i)->fieldName().contains(pref, Qt::CaseInsensitive)))
            first = i;
    // An active but empty data set leaves every slot without a field.
    if (first >= 0 && !(ds->active() && ds->isEmpty())) {
        m_fields[0] = fields.at(first)->fieldName();
        // When the field after slot 1's is ERI, the ERI is skipped for the later slots and the
        // strip uses two rows.
        const bool eriNext = first + 1 < fields.size()
                             && fields.at(first + 1)->fieldName().compare(QLatin1String("ERI"), Qt::CaseInsensitive) == 0;
        m_twoRows = eriNext;
        const int step = eriNext ? 2 : 1;
        for (int s = 1; s < SlotCount; ++s) {
            // Slot s takes candidate first + step + s − 1: with first 0 and step 2, slot 2 takes
            // index 2 and slot 3 takes index 3. A slot is filled only when the data set has more
            // than s + 1 fields.
            const int at = first + step + s - 1;
            if (ds->fields().size() > s + 1 && at < fields.size()
                && (fromGrid || isPanelSearchable(fields.at(at))))
                m_fields[s] = fields.at(at)->fieldName();
        }
    }
    resolveExpressions(false);
    arrange();   // shows each slot's edit or date edit
}

void KxnDBIsPanel::applyDefaultScheme()
{
    QString error;
    if (qobject_cast<KxnQuery *>(dataSet())
        && !KxFilterSchemes::applyDefault(dataSet(), KxPanelContext::processNrOf(this), KxPanelContext::userCode(),
                                          &error)
        && !error.isEmpty())
        ShowKxnError(error);
}

// --- expressions and order ------------------------------------------------------------------

QString KxnDBIsPanel::TableName() const
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return {};
    // OnGetTbNa overrides the name only when it answers a non-empty one.
    if (OnGetTbNa) {
        QString name;
        OnGetTbNa(ds, name);
        if (!name.isEmpty())
            return name;
    }
    // The temporary table and query types answer their SQLFrom property instead.
    if (qobject_cast<KxnISTmpTable *>(ds) || qobject_cast<KxnISTmpQuery *>(ds))
        return GetStrPropDef(ds, QStringLiteral("SQLFrom"), QString());
    return GetDataSetTableName(ds);
}

QString KxnDBIsPanel::qualifier() const
{
    return KxPanelContext::qualifierOf(TableName());
}

void KxnDBIsPanel::resolveExpressions(bool applyOrderToo)
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    const QString select = GetStrPropDef(ds, QStringLiteral("SQLSelect"), QString());
    const QString q = qualifier();
    for (int i = 0; i < SlotCount; ++i) {
        if (m_fields[i].isEmpty()) {
            m_exprs[i].clear();
            continue;
        }
        // An expression found through SQLSelect is used as it is, and none of the calculated-field
        // or two-row rules below apply to it.
        QString expr = KxQuickSearchSql::resolveExpression(select, m_fields[i]);
        if (!expr.isEmpty()) {
            m_exprs[i] = expr;
            continue;
        }
        kx::Field *f = ds->findField(m_fields[i]);
        bool qualified = false;
        // With a schema, a field whose TP is "X" becomes its LK/MT and LK/MF attributes joined by
        // '.', and any other field is the qualifier followed by the field name.
        if (isUseTbSchema && TbSchema) {
            const QDomElement node = TbSchema->GetFieldNode(m_fields[i]);
            if (KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("TP")) == QLatin1String("X"))
                expr = KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("LK/MT")) + u'.'
                       + KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("LK/MF"));
            else
                expr = q + u'.' + m_fields[i];
            qualified = true;
        } else if (!m_fields[i].contains(u'.')) {
            expr = q.isEmpty() ? m_fields[i] : q + u'.' + m_fields[i];
            qualified = true;
        } else {
            expr = m_fields[i];
        }
        // A qualified calculated field is dropped from any slot after the first; slot 1 keeps it.
        if (qualified && i > 0 && f && f->isCalculated()) {
            m_fields[i].clear();
            m_exprs[i].clear();
            continue;
        }
        m_exprs[i] = expr;
        // A qualified expression in the third slot switches the strip to two rows and may add the
        // SCRUTINY condition.
        if (qualified && i == 2) {
            m_twoRows = true;
            // The unapproved rows stay out when the system says so: added once.
            auto *kq = qobject_cast<KxnQuery *>(ds);
            // The condition is added only for a KxnQuery that has a SCRUTINY field, when the
            // profile's CHECK_SCRUTINY is set. The contains check keeps repeated resolving from
            // adding it twice.
            if (kq && ds->findField(QStringLiteral("SCRUTINY")) && Profile()
                && Profile()->GetSysInfoBool(QStringLiteral("CHECK_SCRUTINY"), false)
                && !kq->SQLWhere3().contains(kIsPanelScrutiny)) {
                ApplySQLWhere3(ds, KxSqlText::join({kq->SQLWhere3(), kIsPanelScrutiny}));
            }
        }
    }
    if (applyOrderToo)
        applyOrder();
}

void KxnDBIsPanel::applyOrder()
{
    kx::DataSet *ds = dataSet();
    auto *q = qobject_cast<KxnQuery *>(ds);
    // Only a KxnQuery is ordered, and only by a non-empty slot-1 expression without '(': an
    // expression with a function call is never used for ordering.
    if (!q || m_exprs[0].isEmpty() || m_exprs[0].contains(u'('))
        return;
    const QString qual = qualifier();
    const bool wasActive = q->active();
    // SQLOrderBy0 becomes the slot-1 expression, with " DESC" when the box is checked, and
    // SQLOrderBy is re-qualified. If these assignments closed an open query, it is opened again.
    q->SetSQLOrderBy0(QualifyFieldList(qual, m_exprs[0] + (m_descBox->isChecked() ? QStringLiteral(" DESC") : QString())));
    q->SetSQLOrderBy(QualifyFieldList(qual, q->SQLOrderBy()));
    if (wasActive && !q->active())
        q->open();
}

// --- search -----------------------------------------------------------------------------------

int KxnDBIsPanel::dataState() const
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return 0;
    bool found = false;
    // A DataState property wins when the data set has one. Otherwise Edit gives 2, Insert gives 3
    // and any other state gives 1.
    const int s = GetOrdPropValue(ds, QStringLiteral("DataState"), &found);
    if (found)
        return s;
    return ds->state() == kx::DataSetState::Edit ? 2 : ds->state() == kx::DataSetState::Insert ? 3 : 1;
}

bool KxnDBIsPanel::fieldInList(const QString &list, const QString &fieldName) const
{
    // Lists hold names in brackets, for example "[CODE][NAME]". The match ignores case, and an
    // empty name never matches.
    return !fieldName.isEmpty() && list.contains(u'[' + fieldName + u']', Qt::CaseInsensitive);
}

bool KxnDBIsPanel::isLocateMode() const
{
    const int s = dataState();
    // Locate mode moves to a record instead of querying. It applies when the system asks for it,
    // when slot 1 holds a NonSortFlds field, or when a record is being edited or inserted, so a
    // query does not reload the data under unsaved changes.
    return isSearchByLocate || m_locateOnly || s == 2 || s == 3;
}

bool KxnDBIsPanel::fail(const QString &text)
{
    m_lastError = text;
    ShowKxnError(text);
    return false;
}

bool KxnDBIsPanel::runSql(const QString &where, bool clearOrder)
{
    kx::DataSet *ds = dataSet();
    if (clearOrder)
        SetStrPropValue(ds, QStringLiteral("SQLOrderBy0"), QString());
    ApplySQLWhere(ds, where);
    return true;
}

bool KxnDBIsPanel::guardedSearch(const std::function<bool(kx::DataSet *ds, bool locateMode)> &work)
{
    kx::DataSet *ds = dataSet();
    // A second search while one is running, for example one set off by a focus change, is refused.
    // The rollback clears the flag even when an exception is thrown.
    if (!ds || m_searching)
        return false;
    QScopedValueRollback<bool> busy(m_searching, true);
    m_lastError.clear();
    // The WHERE from before the search is kept so that refuseFailingScheme can tell whether the
    // scheme in force is the one that failed.
    const QString whereBefore = GetStrPropDef(ds, QStringLiteral("SQLWhere"), QString());
    try {
        // Expressions are resolved again before every search, because the data set may have been
        // rebuilt since.
        resolveExpressions(false);
        return work(ds, isLocateMode());
    } catch (const SqlConnectionError &) {
        // The database is gone: the program ends, told once by the one handler.
        m_lastError = QStringLiteral("查询失败");
        KxnHandleAppException(this, std::current_exception());
        return false;
    } catch (const std::exception &e) {
        // A scheme in force that no longer opens (another program changed a table it
        // reads) is refused as at its first open: the list comes back without it.
        QString refused;
        // Busy errors and errors that are not SQL errors are never taken as a failing scheme; they
        // fall through to the general report.
        if (!dynamic_cast<const SqlBusyError *>(&e) && dynamic_cast<const SqlError *>(&e)
            && KxFilterSchemes::refuseFailingScheme(ds, whereBefore, e, refused)) {
            // After a refusal, every inquiry button over the data set shows "全部" again.
            KxnDBInqBtn::SchemeApplied(ds, QStringLiteral("全部"));
            ShowCount();
            return fail(refused);
        }
        return fail(QStringLiteral("查询失败：") + KxnDbEditBinding::errorText(e));
    }
}

bool KxnDBIsPanel::Search()
{
    return guardedSearch([this](kx::DataSet *ds, bool locateMode) {
        // The bare name of slot 1's expression: "P.CODE" gives "CODE".
        const QString bare = m_exprs[0].section(u'.', -1);
        if (locateMode || fieldInList(LocateOnlyFlds, bare))
            return locate();
        QList<KxQuickSearchSlot> slotList;
        for (int i = 0; i < SlotCount; ++i) {
            KxQuickSearchSlot s;
            // A slot that arrange left out keeps its expression but passes no field name.
            s.fieldName = m_slotOut[i] ? QString() : m_fields[i];
            s.expression = m_exprs[i];
            kx::Field *f = m_fields[i].isEmpty() ? nullptr : ds->findField(m_fields[i]);
            // A slot without a field, or with a field that cannot be found, is treated as text.
            s.kind = f ? KxQuickSearchSql::kindOfType(int(f->dataType())) : KxQuickSearchSlot::Text;
            // A date slot reads the date edit's text, any other slot the typed text; the date is
            // passed in both cases.
            s.text = s.kind == KxQuickSearchSlot::Date ? m_dates[i]->text() : typedText(m_edits[i]);
            s.date = m_dates[i]->date();
            slotList << s;
        }
        const QString pub = GetStrPropDef(ds, QStringLiteral("SQLWherePub"), QString());
        const KxQuickSearchResult r =
            KxQuickSearchSql::build(slotList, m_matchBox->isChecked(), ExtraSQLWhere, pub, KxPanelContext::engineOf(ds));
        // A refused search leaves the list as it is: the order changes (which closes the
        // data set) only once the search is sound.
        if (!r.ok)
            return fail(r.error);
        // The order is set only when it differs, because setting it closes the data set.
        if (!m_exprs[0].isEmpty() && !m_exprs[0].contains(u'(')) {
            const QString order = QualifyFieldList(qualifier(), m_exprs[0]);
            if (GetStrPropDef(ds, QStringLiteral("SQLOrderBy0"), QString()) != order)
                SetStrPropValue(ds, QStringLiteral("SQLOrderBy0"), order);
        }
        // When no slot contributed a field to the condition, SQLOrderBy0 is cleared again.
        runSql(r.where, !r.hasFields);
        ShowCount();
        return true;
    });
}

bool KxnDBIsPanel::DateSearch()
{
    return Search();
}

QString KxnDBIsPanel::typedText(const QLineEdit *edit)
{
    // An edit with a mask shows its separators alone when nothing was typed.
    const QString text = edit->text();
    // A masked edit with only its separators, such as "  -  -  ", counts as empty.
    if (edit->inputMask().isEmpty())
        return text;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return text;
    return {};
}

bool KxnDBIsPanel::locate()
{
    kx::DataSet *ds = dataSet();
    if (!ds->active())
        ds->open();
    const bool empty = typedText(m_edits[0]).trimmed().isEmpty() && !m_dates[0]->date().isValid();
    // With no slot-1 field or nothing entered, the data set moves to its first record.
    if (m_fields[0].isEmpty() || empty) {
        ds->first();
        ShowCount();
        return true;
    }
    kx::Field *f = ds->findField(m_fields[0]);
    const bool isText = f && KxQuickSearchSql::kindOfType(int(f->dataType())) == KxQuickSearchSlot::Text;
    kx::DataSet::LocateOptions opts;
    // Only text fields match without regard to case; a match is partial unless "精确" is checked.
    if (isText)
        opts |= kx::DataSet::CaseInsensitive;
    if (!m_matchBox->isChecked())
        opts |= kx::DataSet::PartialKey;
    // A visible date edit gives its date at midnight; otherwise the trimmed typed text is used.
    const QVariant value = m_dates[0]->isVisible() ? QVariant(QDateTime(m_dates[0]->date(), QTime(0, 0)))
                                                   : QVariant(typedText(m_edits[0]).trimmed());
    // Whether locate finds a record is not checked, and true is answered either way.
    ds->locate(m_fields[0], value, opts);
    ShowCount();
    return true;
}

void KxnDBIsPanel::ShowCount()
{
    kx::DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    m_countBtn->setText(QStringLiteral("共 %1 笔").arg(ds->recordCount()));
    // Laid out again because the count button's width depends on its text.
    arrange();
}

// --- field chooser --------------------------------------------------------------------------

void KxnDBIsPanel::BuildFieldMenu(int slot)
{
    // The slot is kept, and the menu's actions read it when they are triggered.
    m_menuSlot = slot;
    m_menu->clear();
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    QList<kx::Field *> offered;
    if (m_grid) {
        // Grid columns are taken even when hidden; isPanelSearchable below then drops fields that
        // are not visible.
        for (KxnDBGridColumn *c : m_grid->columns())
            if (kx::Field *f = ds->findField(c->fieldName()); f && !offered.contains(f))
                offered << f;
    } else {
        offered = ds->fields();
    }
    QMenu *level = m_menu;
    int inLevel = 0;
    for (int i = 0; i < offered.size(); ++i) {
        kx::Field *f = offered.at(i);
        if (!isPanelSearchable(f) || fieldInList(NonSortFlds, f->fieldName()))
            continue;
        // After 19 entries in a level, a "更多..." submenu is opened, but only when more than two
        // offered fields remain. The count is of offered fields, whether or not they are skipped:
        // with 30 offered and 19 entries at i = 25, 5 remain, so a submenu starts.
        if (inLevel == 19 && offered.size() - i > 2) {
            level->addSeparator();
            QAction *more = NewTBMenuItem(level, QStringLiteral("更多..."), -1, true);
            level = more->menu();
            inLevel = 0;
        }
        // The entry's tag is the field's index among the data set's fields.
        QAction *a = NewTBMenuItem(level, f->displayLabel(), ds->fields().indexOf(f), false);
        // Guarded because reopening the data set makes its fields anew; an entry for a field that
        // is gone does nothing.
        QPointer<kx::Field> field(f);
        connect(a, &QAction::triggered, this, [this, field] {
            if (field)
                chooseField(m_menuSlot, field);
        });
        ++inLevel;
    }
}

void KxnDBIsPanel::popupChooser(int slot)
{
    BuildFieldMenu(slot);
    KxnCapsuleBtn *b = m_choosers[slot];
    // The menu opens at the chooser's bottom-right corner.
    m_menu->popup(b->mapToGlobal(QPoint(b->width(), b->height())));
}

void KxnDBIsPanel::SetSlotField(int slot, const QString &fieldName)
{
    kx::DataSet *ds = dataSet();
    kx::Field *f = ds ? ds->findField(fieldName) : nullptr;
    // A name the data set does not have is ignored.
    if (f)
        chooseField(slot, f);
}

void KxnDBIsPanel::chooseField(int slot, kx::Field *field)
{
    // The order applied below reopens the data set: its fields are made anew.
    const QString name = field->fieldName();
    // A value typed for the slot's former field is no value of this one (a customer's
    // code is no amount): it goes. The list stays as searched until the next search.
    if (m_fields[slot].compare(name, Qt::CaseInsensitive) != 0) {
        m_edits[slot]->clear();
        m_dates[slot]->setDate(QDate());
    }
    // A NonSortFlds field in slot 1 forces locate mode.
    m_locateOnly = slot == 0 && fieldInList(NonSortFlds, name);
    m_fields[slot] = name;
    try {
        resolveExpressions(true);
    } catch (const std::exception &e) {
        fail(KxnDbEditBinding::errorText(e));
    }
    arrange();
    if (m_grid)
        if (KxnDBGridColumn *c = m_grid->columnByFieldName(name))
            m_grid->moveColumn(c, 0);
    showEditorOf(slot, true);
    QWidget *edit = m_dates[slot]->isVisible() ? static_cast<QWidget *>(m_dates[slot]) : m_edits[slot];
    kx::DataSet *ds = dataSet();
    // The field is looked up again because resolving may have reopened the data set.
    DoFieldChanged(edit, ds ? ds->findField(name) : nullptr);
}

void KxnDBIsPanel::showEditorOf(int slot, bool focus)
{
    kx::DataSet *ds = dataSet();
    kx::Field *f = ds && !m_fields[slot].isEmpty() ? ds->findField(m_fields[slot]) : nullptr;
    // Slot 1 always shows an editor, a later slot only when it has a field, and a slot left out
    // shows none.
    const bool hasField = (slot == 0 || !m_fields[slot].isEmpty()) && !m_slotOut[slot];
    const bool isDate = f && KxQuickSearchSql::kindOfType(int(f->dataType())) == KxQuickSearchSlot::Date;
    m_dates[slot]->setVisible(hasField && isDate);
    m_edits[slot]->setVisible(hasField && !isDate);
    // A text field takes no more than it can hold; a number is read whole (and refused
    // when it is none), never cut to the width it is shown in.
    const bool isText = f && KxQuickSearchSql::kindOfType(int(f->dataType())) == KxQuickSearchSlot::Text;
    // A text field is limited to its display width; anything else gets 32767.
    m_edits[slot]->setMaxLength(isText && f->displayWidth() > 0 ? qMax(f->displayWidth(), 1) : 32767);
    if (focus)
        (isDate ? static_cast<QWidget *>(m_dates[slot]) : m_edits[slot])->setFocus(Qt::OtherFocusReason);
}

void KxnDBIsPanel::DoFieldChanged(QObject *sender, kx::Field *curField)
{
    if (OnFieldChanged)
        OnFieldChanged(sender, curField);
}

// --- layout -----------------------------------------------------------------------------------

void KxnDBIsPanel::arrange()
{
    if (!m_countBtn)
        return;
    // A strip narrower than its row (a detail page beside the browse grid, a small window)
    // keeps "速 查", "精确" and the count whole: the field choosers give up width first
    // (their captions cut with "…"), then the edits, and last the slots at the end of the
    // row are left out (a slot left out does not search).
    const int rowSlots = m_twoRows ? 2 : SlotCount;
    const int room = width();
    const auto fits = [&](int editWidth, int chooserCap, int inRow) {
        return placeControls(editWidth, chooserCap, inRow) <= room;
    };
    // Tries full size first. The chooser cap then falls in 4-pixel steps from the widest chooser −
    // 4 down to 36 (widest 80 gives 76, 72 … 36). Next the edits shrink in 6-pixel steps from 96
    // to 48. Then trailing slots are dropped, and last one slot is placed even if it does not fit.
    // Each try moves the controls, so the layout of the last try stands.
    bool placed = fits(kIsPanelEditWidth, 0, rowSlots);
    int widest = 0;
    for (int slot = 0; slot < rowSlots; ++slot)
        widest = qMax(widest, m_choosers[slot]->width());
    for (int cap = widest - 4; !placed && cap >= kIsPanelLeastChooserWidth; cap -= 4)
        placed = fits(kIsPanelEditWidth, cap, rowSlots);
    for (int w = kIsPanelEditWidth - 6; !placed && w >= kIsPanelLeastEditWidth; w -= 6)
        placed = fits(w, kIsPanelLeastChooserWidth, rowSlots);
    for (int inRow = rowSlots - 1; !placed && inRow >= 1; --inRow)
        placed = fits(kIsPanelLeastEditWidth, kIsPanelLeastChooserWidth, inRow);
    if (!placed)
        placeControls(kIsPanelLeastEditWidth, kIsPanelLeastChooserWidth, 1);
    // Shown once the places are chosen (a slot's edit hidden on the way would lose the
    // focus, and leaving an edit searches).
    for (int slot = 0; slot < SlotCount; ++slot) {
        // Visibility is decided only after the final placement.
        const bool shown = !m_slotOut[slot] && (slot == 0 || !m_fields[slot].isEmpty());
        m_choosers[slot]->setVisible(shown);
        if (shown) {
            showEditorOf(slot, false);
        } else {
            m_edits[slot]->hide();
            m_dates[slot]->hide();
        }
    }
    // The strip is 50 high with two rows and 25 with one, but never below its minimum height.
    setFixedHeight(qMax(m_twoRows ? 50 : 25, minimumHeight()));
    Q_EMIT Arranged();
}

int KxnDBIsPanel::placeControls(int editWidth, int chooserCap, int slotsInRow)
{
    kx::DataSet *ds = dataSet();
    const QFontMetrics fm(font());
    const auto placeChooser = [&](int slot, int x, int y, bool inRow) {
        KxnCapsuleBtn *c = m_choosers[slot];
        kx::Field *f = ds && !m_fields[slot].isEmpty() ? ds->findField(m_fields[slot]) : nullptr;
        // The caption is the label followed by ": ", or " 选 择 " without a field, and the chooser
        // is 8 pixels wider than that text.
        const QString caption = f ? f->displayLabel() + QStringLiteral(": ") : QStringLiteral(" 选 择 ");
        int w = fm.horizontalAdvance(caption) + 8;
        if (chooserCap > 0 && w > chooserCap) {
            w = chooserCap;
            // A caption over the cap is cut with an ellipsis to fit the cap less 8 pixels.
            c->setText(fm.elidedText(caption, Qt::ElideRight, w - 8));
        } else {
            c->setText(caption);
        }
        c->setGeometry(x, y, w, 20);
        const bool shown = inRow && (slot == 0 || !m_fields[slot].isEmpty());
        // A slot outside the row is marked out. Its edits are still positioned, but the next x
        // does not move past them.
        m_slotOut[slot] = !inRow;
        const int ex = c->geometry().right() + 3;
        m_edits[slot]->setGeometry(ex, y, editWidth, 20);
        m_dates[slot]->setGeometry(ex, y, editWidth, 20);
        // The next x lies past the edit with a 5-pixel gap; a slot that is not shown takes no
        // room.
        return shown ? ex + editWidth + 5 : x;
    };
    int x = m_leftMargin;
    const int row1 = 2;
    const int rowSlots = m_twoRows ? 2 : SlotCount;
    for (int slot = 0; slot < rowSlots; ++slot)
        x = placeChooser(slot, x, row1, slot < slotsInRow);
    m_searchBtn->move(x, row1);
    x += m_searchBtn->width() + 5;
    m_matchBox->move(x, row1);
    x += m_matchBox->width() + 5;
    m_countBtn->resize(qMax(80, fm.horizontalAdvance(m_countBtn->text()) + 20), 20);
    m_countBtn->move(x, row1);
    if (m_twoRows) {
        // Both second-row slots always count as in the row.
        int x2 = placeChooser(2, m_leftMargin, row1 + 25, true);
        placeChooser(3, x2, row1 + 25, true);
    }
    // Answers the row's right edge, which arrange compares with the strip's width.
    return m_countBtn->geometry().right() + 1;
}

void KxnDBIsPanel::resizeEvent(QResizeEvent *event)
{
    KxnPanel::resizeEvent(event);
    arrange();
}

// --- edits ------------------------------------------------------------------------------------

void KxnDBIsPanel::editEntered(QWidget *edit)
{
    TKxnForm *form = KxnFormOf(edit);
    // Only the first edit entered saves and turns off the form's key preview; editLeft restores
    // the saved value.
    if (!form || m_keyPreviewForm)
        return;
    m_keyPreviewForm = form;
    m_savedKeyPreview = form->KeyPreview();
    form->SetKeyPreview(false);
}

void KxnDBIsPanel::editLeft(QWidget *)
{
    if (auto *form = qobject_cast<TKxnForm *>(m_keyPreviewForm.data()))
        form->SetKeyPreview(m_savedKeyPreview);
    m_keyPreviewForm = nullptr;
}

bool KxnDBIsPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // Only the slots' edits and date edits are handled; other objects go to the base filter.
    const bool isEdit = w && (std::find(m_edits.begin(), m_edits.end(), w) != m_edits.end()
                              || std::find(m_dates.begin(), m_dates.end(), w) != m_dates.end());
    if (!isEdit)
        return KxnPanel::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        editEntered(w);
        break;
    case QEvent::FocusOut:
    {
        editLeft(w);
        // Leaving for the strip's own menu or chooser is not leaving the search, nor is
        // another window becoming active (a lookup window, a box, another program): the
        // focus comes back to the edit, and a search then would reload the data under a
        // document being edited. Nor is going to "速 查": its click runs the one search.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool toSearchButton = QApplication::focusWidget() == m_searchBtn;
        // A focus-out searches only when the focus goes elsewhere for a reason other than a popup
        // or a window change, not to "速 查", and only while there is a data set.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !toSearchButton && dataSet())
            Search();
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search();
            // Enter is consumed so that the form does not handle it as well.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return KxnPanel::eventFilter(watched, event);
}
