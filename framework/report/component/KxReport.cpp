/*
 * Extends the report component with optional event hooks, view and variable setters, drill-down
 * links and filling. Drill-down links live in m_foreigners, keyed by memo view name compared
 * ignoring case; BuildForeigners derives them from memo field references, the owning form's data
 * sets and the data dictionary, while adding and deleting keep the memo styling in step.
 * PrepareReport fills under a nested event loop with a progress window and keeps the result.
 */
#include "framework/report/component/KxReport.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/core/text/KxNumKind.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/report/component/fmRptFillProgress.h"
#include "framework/report/component/frAdvPicture.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/SubReportView.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Query.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// The main table of a data set: its logical table name, else the first table of its
// FROM clause (of a plain query: of its SQL text), without an alias, upper-cased.
QString reportLinkTableOf(kx::DataSet *dataSet)
{
    // A logical table name wins; only a plain query without one falls back to its SQL.
    QString name = GetLogicalTableName(dataSet).trimmed();
    if (name.isEmpty())
        if (auto *query = qobject_cast<kx::Query *>(dataSet)) {
            static const QRegularExpression from(QStringLiteral("\\bFROM\\s+(.*)$"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption);
            // The SQL lines are joined with spaces and the first FROM is found ignoring case;
            // everything after it, across lines, goes to FromClauseTableName.
            const QRegularExpressionMatch m = from.match(query->sql().join(u' '));
            if (m.hasMatch())
                name = FromClauseTableName(m.captured(1));
        }
    // Keeps only the first word, dropping an alias, e.g. "orders o" gives "ORDERS".
    return name.section(u' ', 0, 0, QString::SectionSkipEmpty).toUpper();
}

} // namespace

KxnReport::KxnReport(QObject *owner)
    : kx::Report(owner)
{
    if (KxnSystemInfo *info = SysInfo())
        isHyperForeigner = info->IsHyperForeigner;
}

KxnReport::~KxnReport() = default;

void KxnReport::DoSetRange()
{
    if (OnSetRange)
        OnSetRange(this);
}

void KxnReport::DoGenTemp()
{
    if (OnGenTemp)
        OnGenTemp(this);
}

void KxnReport::DoAfterPreview()
{
    if (AfterPreview)
        AfterPreview(this);
}

void KxnReport::SetViewProp(const QString &viewName, const QString &propName, const QVariant &value)
{
    kx::ReportView *view = findObject(viewName);
    if (!view)
        return;
    // The property name is matched ignoring case; DISPLAYFORMAT on a view that is not a memo is
    // ignored, not passed to setProp.
    if (propName.toUpper() == QLatin1String("DISPLAYFORMAT")) {
        if (auto *memo = qobject_cast<kx::MemoView *>(view)) {
            memo->setDisplayFormat(value.toString());
            // The format is read back from the memo, run through formatMemo (base formatting, then
            // ResolveNumFormat) and kept as the memo's resolved format.
            QString format = memo->displayFormat();
            formatMemo(memo, format);
            memo->setResolvedFormat(format);
        }
        return;
    }
    view->setProp(propName, value);
}

void KxnReport::SetDictVar(const QString &varName, const QVariant &value)
{
    QVariant v = value;
    // The handler gets the local copy; whatever that copy holds afterwards is what setVariable
    // stores.
    if (OnSetDictVar)
        OnSetDictVar(this, varName, v);
    setVariable(varName, v);
}

kx::DataSet *KxnReport::GetMasterDataSet() const
{
    // Pages and bands are searched in order and the first master-data band with a data set name
    // decides; if findDataSet cannot resolve that name the result is null.
    for (kx::ReportPage *page : pages())
        for (kx::BandView *band : page->bands())
            if (band->bandType() == kx::BandType::MasterData && !band->dataSet().isEmpty())
                return findDataSet(band->dataSet());
    return nullptr;
}

int KxnReport::GetDataSetRecordCount(const QString &dataSetName) const
{
    QObject *owner = parent();
    if (!owner || dataSetName.isEmpty())
        return 0;
    // Only direct children of the owner are searched, names ignoring case; the first name match
    // decides, and a non-data-set or inactive one counts 0.
    for (QObject *o : owner->children())
        if (o->objectName().compare(dataSetName, Qt::CaseInsensitive) == 0) {
            auto *ds = qobject_cast<kx::DataSet *>(o);
            return ds && ds->active() ? ds->recordCount() : 0;
        }
    return 0;
}

void KxnReport::LoadPictureFile(const QString &fileName, const QString &viewName)
{
    // A missing file, or a path that is not a regular file, is ignored silently.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    kx::ReportView *view = findObject(viewName);
    // An advanced picture view reads the file itself; a plain picture view gets the bytes and
    // keeps its picture when they come back empty; other views are ignored.
    if (auto *adv = qobject_cast<TfrAdvPictureView *>(view)) {
        adv->LoadFromFile(fileName);
    } else if (auto *picture = qobject_cast<kx::PictureView *>(view)) {
        const QByteArray data = TfrAdvPictureView::ReadPictureFile(fileName);
        if (!data.isEmpty())
            picture->setPictureData(data);
    }
}

// --- drill-down links ----------------------------------------------------------------------

void KxnReport::AddForeigner(const QString &viewName, const QString &forTableField, bool isKeyField,
                             const QString &forCnd)
{
    if (!isForeignerOpenable)
        return;
    KxnReportForeignerSpec *spec = nullptr;
    for (auto &f : m_foreigners)
        if (f.first.compare(viewName, Qt::CaseInsensitive) == 0)
            spec = &f.second;
    const bool isNew = !spec;
    // Changes go to a copy first; the stored spec is replaced only once table and field are known.
    KxnReportForeignerSpec updated = spec ? *spec : KxnReportForeignerSpec();
    // Splits at the first dot, e.g. "ORDERS.ID" gives table ORDERS and field ID, "a.b.c" gives a
    // and b.c; with no dot an existing link keeps its table and field.
    const qsizetype dot = forTableField.indexOf(u'.');
    if (dot >= 0) {
        updated.ForTable = forTableField.left(dot).trimmed();
        updated.ForField = forTableField.mid(dot + 1).trimmed();
    }
    // The condition is replaced on every call, even by an empty one.
    updated.ForCnd = forCnd;
    // A link that names no table or no field would look clickable and open nothing.
    if (updated.ForTable.isEmpty() || updated.ForField.isEmpty()) {
        if (!isNew)
            DelForeigner(viewName);
        return;
    }
    if (isNew) {
        m_foreigners.append({viewName, updated});
        // Only a new link is styled; updating an existing one keeps the colour chosen when it was
        // added.
        markForeigner(viewName, isKeyField);
    } else {
        *spec = updated;
    }
}

void KxnReport::DelForeigner(const QString &viewName)
{
    for (qsizetype i = 0; i < m_foreigners.size(); ++i)
        if (m_foreigners[i].first.compare(viewName, Qt::CaseInsensitive) == 0) {
            m_foreigners.removeAt(i);
            unmarkForeigner(viewName);
            return;
        }
}

void KxnReport::ClearForeigners()
{
    // Only the list is emptied; views keep any link styling.
    m_foreigners.clear();
}

const KxnReportForeignerSpec *KxnReport::Foreigner(const QString &viewName) const
{
    for (const auto &f : m_foreigners)
        if (f.first.compare(viewName, Qt::CaseInsensitive) == 0)
            return &f.second;
    return nullptr;
}

QStringList KxnReport::ForeignerNames() const
{
    QStringList names;
    for (const auto &f : m_foreigners)
        names << f.first;
    return names;
}

void KxnReport::markForeigner(const QString &viewName, bool isKeyField)
{
    auto *memo = qobject_cast<kx::MemoView *>(findObject(viewName));
    // Styling applies only with isHyperForeigner on and only to memo views.
    if (!isHyperForeigner || !memo)
        return;
    // Red marks a master key link, blue a referenced field; underline is added to both the normal
    // and the highlight style.
    const TColor color = isKeyField ? clRed : clBlue;
    memo->setFontColor(color);
    memo->setFontStyle(memo->fontStyle() | kx::FontStyle::Underline);
    memo->setHighlightFontStyle(memo->highlightFontStyle() | kx::FontStyle::Underline);
    memo->setHighlightFontColor(color);
}

void KxnReport::unmarkForeigner(const QString &viewName)
{
    auto *memo = qobject_cast<kx::MemoView *>(findObject(viewName));
    if (!isHyperForeigner || !memo)
        return;
    // Resets to black without underline rather than restoring the earlier colour.
    memo->setFontColor(clBlack);
    memo->setFontStyle(memo->fontStyle() & ~kx::FontStyle::Underline);
    memo->setHighlightFontStyle(memo->highlightFontStyle() & ~kx::FontStyle::Underline);
    memo->setHighlightFontColor(clBlack);
}

void KxnReport::BuildForeigners(QStringList &schemaTables)
{
    ClearForeigners();
    if (!isForeignerOpenable)
        return;
    kx::DataSet *master = GetMasterDataSet();
    KxnDD *dd = DD();
    QObject *form = parent();
    if (!form)
        return;
    // schemaTables is the caller's list of tables known to have a schema and grows across calls;
    // this local list keeps a table whose schema failed from being asked for again in the same
    // build.
    QStringList withoutSchema; // tables asked for once
    for (kx::ReportPage *page : pages())
        for (kx::ReportView *view : page->views()) {
            auto *memo = qobject_cast<kx::MemoView *>(view);
            QString dataSetName, fieldName;
            // The memo's lines are joined with CRLF and must form a field reference such as
            // [Query1."NAME"]; anything else is skipped.
            if (!memo || !ParseFieldRef(memo->memo().join(QStringLiteral("\r\n")), dataSetName, fieldName))
                continue;
            auto *dataSet = qobject_cast<kx::DataSet *>(FindComponentByName(form, dataSetName));
            if (!dataSet)
                continue;
            const QString table = reportLinkTableOf(dataSet);
            // Only tables with a non-empty ERI entry in the dictionary get links; this check also
            // ensures dd is not null below.
            if (table.isEmpty() || !dd || dd->GetTblERI(table).isEmpty())
                continue;
            bool hasSchema = schemaTables.contains(table, Qt::CaseInsensitive);
            if (!hasSchema && !withoutSchema.contains(table)) {
                try {
                    dd->GetSchema(table);
                    schemaTables << table;
                    hasSchema = true;
                } catch (const std::exception &e) {
                    // A table without a schema has no foreign references; its master
                    // key still links.
                    withoutSchema << table;
                    qDebug().noquote() << "drill-down: no schema of" << table << e.what();
                }
            }
            QString forTable, forField, forCnd, reserved;
            bool isKeyField = false;
            bool referred = false;
            if (hasSchema) {
                try {
                    // A dictionary error counts as no reference.
                    referred = dd->GetFldReferTo(table, fieldName, reserved, forTable, forField);
                } catch (const std::exception &) {
                    referred = false;
                }
            }
            // Fallback: a field of the master data set named ForeignerMasterFld links, as a key
            // field, to the table in the dictionary's TB attribute with the CD condition; a
            // referenced field gets an empty condition.
            if (!referred || forTable.isEmpty() || forField.isEmpty()) {
                forTable.clear();
                forField.clear();
                if (dataSet == master && fieldName.compare(ForeignerMasterFld, Qt::CaseInsensitive) == 0) {
                    forTable = dd->GetTblAttr(table, QStringLiteral("TB")).toString();
                    forField = fieldName;
                    forCnd = dd->GetTblAttr(table, QStringLiteral("CD")).toString();
                    isKeyField = true;
                }
            }
            if (!forTable.isEmpty() && !forField.isEmpty())
                AddForeigner(memo->name(), forTable + u'.' + forField, isKeyField, forCnd);
        }
}

// --- filling -------------------------------------------------------------------------------

const kx::PreparedReport &KxnReport::PrepareReport()
{
    // The fill lets the window messages in as it goes: its caller waits below it.
    KxnNestedLoop nested;
    // Locals are destroyed in reverse order, so the nested loop guard stays in place until the
    // filler and the progress window are gone.
    kx::ReportFiller filler(*this);
    // A fill that takes a while shows how far it has come and can be cancelled.
    TFormRptFillProgress progress(filler);
    // The returned reference points at m_prepared, which the next PrepareReport overwrites.
    m_prepared = filler.prepare();
    return m_prepared;
}

void KxnReport::LoadTemplate(const QString &fileName)
{
    loadFromFile(fileName);
    // Set only after loadFromFile returns, so a throwing load keeps the previous name.
    m_templateFile = fileName;
}

void KxnReport::formatMemo(kx::MemoView *memo, QString &format)
{
    kx::Report::formatMemo(memo, format);
    format = ResolveNumFormat(format);
}

QString KxnReport::QuotedLiteral(const QString &text)
{
    QString quoted = text;
    // Single quotes are doubled, e.g. O'Neil becomes 'O''Neil'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString KxnReport::LiteralOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits keep the double exact, e.g. 0.1 gives 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return QuotedLiteral(FormatRptDate(value.toDate()));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time at midnight is written as a date only; any other time adds HH:mm:ss after
        // the date.
        return QuotedLiteral(dt.time() == QTime(0, 0) ? FormatRptDate(dt.date())
                                                       : dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    }
    default:
        if (!value.isValid() || value.isNull())
            return QStringLiteral("''");
        return QuotedLiteral(value.toString());
    }
}

// --- routines ------------------------------------------------------------------------------

bool ParseFieldRef(const QString &text, QString &dataSetName, QString &fieldName)
{
    // Both outputs are cleared first, so every false return leaves them empty.
    dataSetName.clear();
    fieldName.clear();
    // The text must start with '[' and the part up to the first ']' must contain no other '[';
    // text after ']' is ignored.
    if (!text.startsWith(u'['))
        return false;
    const qsizetype close = text.indexOf(u']');
    if (close < 0)
        return false;
    const QString inner = text.mid(1, close - 1);
    if (inner.contains(u'['))
        return false;
    const qsizetype dot = inner.indexOf(u'.');
    const qsizetype quote = inner.indexOf(u'"');
    if (dot < 0 || quote < 0)
        return false;
    const qsizetype endQuote = inner.indexOf(u'"', quote + 1);
    if (endQuote < 0)
        return false;
    // The data set name is everything before the first dot, the field the text between the first
    // two double quotes, e.g. [Query1."NAME"] gives Query1 and NAME.
    dataSetName = inner.left(dot).trimmed();
    fieldName = inner.mid(quote + 1, endQuote - quote - 1).trimmed();
    if (dataSetName.isEmpty() || fieldName.isEmpty()) {
        dataSetName.clear();
        fieldName.clear();
        return false;
    }
    return true;
}

QString FormatRptDate(const QDate &date)
{
    // An invalid date and the fixed date compared here both give an empty text.
    if (!date.isValid() || date == QDate(1899, 12, 30))
        return {};
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}
