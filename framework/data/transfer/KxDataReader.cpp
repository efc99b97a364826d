/*
 * Turns a transfer document into in-memory records and copies them into destination framework
 * queries, following mapping groups built from the transfer map parser or the repository.
 * SetFileName or LoadFromStream must come first: until records are loaded, SetDataModule,
 * SetTransItemERI and Execute do nothing. SetDataModule and AddDstDataSet register the destination
 * queries, and SetTransItemERI builds one group per master map, its detail maps following. For
 * each group, Execute has prepare find the source and reopen the destination and copyRecord copy
 * the fields, then appends the detail rows linked to the new master's ERI and finally transfers
 * the clause rows of VCHRART. Source data sets are built from the records once per table by
 * SourceDataSet and are owned and deleted by the reader.
 */
#include "framework/data/transfer/KxDataReader.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "framework/data/transfer/KxArticleTarget.h"
#include "framework/data/transfer/KxTrMapParser.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KxnTransaction.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QXmlStreamReader>

namespace {

// Texts shown to the user: kBadXml is raised when the document cannot be read, and kFieldCount
// when a map's source and destination lists differ in length.
const QString kBadXml = QStringLiteral("XML来源不合法，无法解译，将放弃汇入!");
const QString kFieldCount = QStringLiteral("来源栏位与目的栏位对应数量不相等!");
const QString kPlusMsg = QStringLiteral("来源单据有加减项,请自行检查或修改本单加减项资料!");
const QString kPlusTitle = QStringLiteral("抛转提示");
const QString kNotMade = QStringLiteral("传输未成功，请重新将来源单据存档或采手动传输!");
const QString kAPCODE = QStringLiteral("APCODE");
const QString kERI = QStringLiteral("ERI");
const QString kSDATE = QStringLiteral("SDATE");
// The first argument NewERI gets for each clause row inserted in mode 1.
constexpr int kVchrArtTable = 79;
// The least time, in milliseconds, between two event passes in the detail loop.
constexpr int kPumpIntervalMs = 25;

// Splits a ';' list and trims each entry; an empty text gives an empty list rather than one empty
// entry. Example: "A; B" gives ["A","B"], "A;" gives ["A",""], "" gives [].
QStringList splitList(const QString &text)
{
    QStringList list;
    for (const QString &s : text.split(u';'))
        list << s.trimmed();
    if (list.size() == 1 && list.first().isEmpty())
        list.clear();
    return list;
}

// Case-insensitive, so "apcode" counts as APCODE.
bool containsName(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

// Date and date-time fields give their date; any other field's first 10 characters are parsed as
// an ISO date, giving an invalid QDate when they do not parse.
QDate fieldDate(const kx::Field &field)
{
    if (field.dataType() == kx::FieldType::Date || field.dataType() == kx::FieldType::DateTime)
        return field.asDate();
    return QDate::fromString(field.asString().left(10), Qt::ISODate);
}

// A string field gets the ISO text of the date, any other field the QDate value.
void setFieldDate(kx::Field &field, const QDate &date)
{
    if (field.isString())
        field.setAsString(date.toString(Qt::ISODate));
    else
        field.setValue(date);
}

// Deletes every record of a data set; a record being edited or inserted is cancelled first.
void readerDeleteAllRecords(kx::DataSet &set)
{
    // A pending edit or insert is dropped, not posted, before the deletions; an empty set is left
    // as it is.
    if (set.state() == kx::DataSetState::Insert || set.state() == kx::DataSetState::Edit)
        set.cancel();
    while (!set.isEmpty()) {
        set.first();
        set.deleteRecord();
    }
}

// A missing child element gives empty text. Table and master-field names are trimmed here, while
// the field lists are trimmed entry by entry later by splitList.
KxnTrMapping mappingOf(const QDomElement &node)
{
    KxnTrMapping m;
    m.eri = node.firstChildElement(QStringLiteral("ERI")).text();
    m.fldSrc = node.firstChildElement(QStringLiteral("FLDSRC")).text();
    m.fldDst = node.firstChildElement(QStringLiteral("FLDDST")).text();
    m.tblSrc = node.firstChildElement(QStringLiteral("TBLSRC")).text().trimmed();
    m.tblDst = node.firstChildElement(QStringLiteral("TBLDST")).text().trimmed();
    m.mastFld = node.firstChildElement(QStringLiteral("MASTFLD")).text().trimmed();
    return m;
}

} // namespace

KxnDataReader::KxnDataReader(QObject *owner) : QObject(owner) {}

// Frees the source queries SourceDataSet built; destination queries are not the reader's and are
// left alone.
KxnDataReader::~KxnDataReader()
{
    for (kx::Query *q : m_sources)
        delete q;
}

// Exactly 16 characters of digits and upper-case letters; a lower-case letter is refused. Checked
// before an ERI is bound or looked up.
bool KxnDataReader::IsValidERI(const QString &eri)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Z]{16}$"));
    return re.match(eri).hasMatch();
}

// A plain identifier; checked wherever a name is put into SQL text rather than bound as a
// parameter.
bool KxnDataReader::IsValidTableName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// The name is kept even when no such file exists; then nothing is loaded and the records read
// before stay. A file that exists but cannot be opened raises with the system's error text.
void KxnDataReader::SetFileName(const QString &fileName)
{
    m_fileName = fileName;
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw kx::EDatabaseError(fileName + QStringLiteral(": ") + file.errorString());
    LoadFromStream(file.readAll());
}

bool KxnDataReader::readRecords(const QByteArray &bytes, QList<Record> &records, QString &error) const
{
    // One pass over the document, taking the first child of the root, its Master/Detail
    // parts, their RecordSets and the fields' text (text of all descendants; text that is
    // only blanks outside CDATA is dropped). Entities declared in the document's DTD are
    // expanded by the reader; an entity it cannot resolve (an external one: those are
    // never read) gives no text. Elements nested deeper than KxXMLMaxDepth end the read
    // there, before anything more is read or kept.
    QXmlStreamReader r(bytes);
    // Without namespace processing, qualifiedName is the tag as written, prefix included, which is
    // what the part and field names are compared with.
    r.setNamespaceProcessing(false);
    int depth = 0;
    // Every token passes through here so the nesting depth is counted; once an error is raised,
    // each later read gives Invalid, which ends the loops below.
    const auto readNext = [&r, &depth] {
        const QXmlStreamReader::TokenType type = r.readNext();
        if (type == QXmlStreamReader::StartElement) {
            if (++depth > KxXMLMaxDepth)
                r.raiseError(QStringLiteral("elements nested deeper than %1 levels at line %2")
                                 .arg(KxXMLMaxDepth)
                                 .arg(r.lineNumber()));
        } else if (type == QXmlStreamReader::EndElement) {
            --depth;
        }
        return r.hasError() ? QXmlStreamReader::Invalid : type;
    };
    // Reads to the end of the current element; with `text`, collects its text.
    const auto finish = [&](QString *text) {
        // The level starts at 1 because the element's start tag was already read; text of nested
        // elements is collected as well.
        for (int level = 1; level > 0 && !r.atEnd();) {
            switch (readNext()) {
            case QXmlStreamReader::StartElement: ++level; break;
            case QXmlStreamReader::EndElement: --level; break;
            case QXmlStreamReader::Characters:
                if (text && !r.isWhitespace())
                    text->append(r.text());
                break;
            default: break;
            }
        }
    };
    // The next child element of the current element (false at its end).
    const auto nextChild = [&]() {
        // Returns false at the end tag of the current element, which it consumes, and on any
        // error.
        while (!r.atEnd()) {
            switch (readNext()) {
            case QXmlStreamReader::StartElement: return true;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::Invalid: return false;
            default: break;
            }
        }
        return false;
    };
    // Up to the root element.
    while (!r.atEnd() && readNext() != QXmlStreamReader::StartElement)
        continue;
    // In the packer's layout this first child is Transfor_Data, whose children are the Master and
    // Detail parts.
    if (nextChild()) { // the first child of the root holds the parts
        while (nextChild()) {
            const QStringView tag = r.qualifiedName();
            const bool master = tag == QLatin1String("Master");
            const bool detail = tag == QLatin1String("Detail");
            // A part is read only when its records are needed: Master when isAutoGenSrcMasterRec
            // is set or no OnSetMasterInfo callback supplies the source, Detail likewise. A part
            // that is skipped is still read through, so it is checked too.
            if (!(master && (isAutoGenSrcMasterRec || !OnSetMasterInfo))
                && !(detail && (isAutoGenSrcDetailRec || !OnSetDetailInfo))) {
                finish(nullptr);
                continue;
            }
            // Declared per part, not per RecordSet: a RecordSet that has attributes but no TBLName
            // takes the table and logical name of the one before it.
            QString table, logical;
            while (nextChild()) {
                const QXmlStreamAttributes attrs = r.attributes();
                // A RecordSet without any attributes is skipped whole.
                if (attrs.isEmpty()) {
                    finish(nullptr);
                    continue;
                }
                for (const QXmlStreamAttribute &a : attrs) {
                    // Attribute names are compared upper-cased, so "TblName" matches too.
                    const QString name = a.qualifiedName().toString().toUpper();
                    if (name == QLatin1String("LOGTBLNAME"))
                        logical = a.value().toString();
                    else if (name == QLatin1String("TBLNAME"))
                        table = a.value().toString();
                }
                if (table.isEmpty()) { // no record before it to take the table from
                    finish(nullptr);
                    continue;
                }
                Record rec;
                rec.table = table;
                rec.logicalTable = logical;
                rec.master = master;
                // Each child element becomes a (name, text) pair in document order; a repeated
                // name is kept twice.
                while (nextChild()) {
                    QString name = r.qualifiedName().toString();
                    QString text;
                    finish(&text);
                    rec.fields.append({std::move(name), std::move(text)});
                }
                // The record being read when an error occurs is dropped; the error then makes the
                // outer loop end too.
                if (r.hasError())
                    break;
                records.append(std::move(rec));
            }
        }
    }
    // The rest of the document must be well formed too.
    while (!r.atEnd())
        readNext();
    // Only the depth error gets its own text; for any other error the caller reports its general
    // message.
    if (depth > KxXMLMaxDepth)
        error = r.errorString();
    // Success needs the end of the document as well, so a truncated document fails even when every
    // record was read.
    return !r.hasError() && r.tokenType() == QXmlStreamReader::EndDocument;
}

// The records replace the loaded ones only when the read succeeds; when it raises, the earlier
// records and the loaded flag stay as they were. The part flags are the same ones readRecords
// uses.
void KxnDataReader::LoadFromStream(const QByteArray &bytes)
{
    QList<Record> records;
    // A document in the packer's own layout is read without an XML parser; any other
    // goes through the streaming reader.
    if (!KxnTrDocScanner::Scan(bytes, isAutoGenSrcMasterRec || !OnSetMasterInfo, isAutoGenSrcDetailRec || !OnSetDetailInfo,
                               records)) {
        QString error;
        if (!readRecords(bytes, records, error))
            throw kx::EDatabaseError(error.isEmpty() ? kBadXml : kBadXml + QStringLiteral(" (") + error + u')');
    }
    m_records = std::move(records);
    m_loaded = true;
}

// Records are matched to the table by name, case-insensitively. A table that has no records gives
// null and nothing is kept, so the next call looks again.
kx::DataSet *KxnDataReader::SourceDataSet(const QString &table)
{
    for (kx::Query *q : m_sources)
        if (q->objectName().compare(table, Qt::CaseInsensitive) == 0)
            return q;
    // The name goes into SQL text below, so anything other than an identifier gives no data set.
    if (!IsValidTableName(table))
        return nullptr;
    // Records of one table follow each other: a name is compared once for its run.
    QList<const Record *> rows;
    QString runTable;
    bool runMatches = false;
    // Example: records of tables A, A, B, A compare the name three times, once for each run.
    for (const Record &r : m_records) {
        if (r.table != runTable) {
            runTable = r.table;
            runMatches = r.table.compare(table, Qt::CaseInsensitive) == 0;
        }
        if (runMatches)
            rows << &r;
    }
    if (rows.isEmpty())
        return nullptr;
    auto *q = new kx::Query;
    q->setObjectName(table);
    q->setDatabaseName(GetDefaultAliasName());
    // The query is opened only for the table's columns; it reads no rows, and the rows are added
    // from the document.
    q->setSqlText(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=0"));
    // Registered before it opens, so from here on the destructor frees it.
    m_sources.append(q);
    q->open();
    q->setCachedUpdates(true);   // never applied: the rows live only in memory
    try {
        if (takesLoadedRows(*q))
            loadSourceRows(*q, rows);
        else
            postSourceRows(*q, rows);
    } catch (...) {
        // A text that does not convert ends the read: the half-filled set is not kept,
        // so that no later look-up takes it for the document's rows.
        m_sources.removeOne(q);
        delete q;
        throw;
    }
    // The caller gets the set on its first row.
    q->first();
    return q;
}

namespace {

// The field that holds the named value at each position: the records of a table list
// their fields in the same order, so each position keeps the field found for its name
// until a record names another one there.
class FieldsByPosition
{
public:
    // Example: records listing CODE, NAME look the fields up once; a later record listing CODE,
    // QTY looks up QTY again at position 1. A name without a field is cached as null. Callers ask
    // for positions 0, 1, 2 and so on in order, so i never exceeds the count kept.
    explicit FieldsByPosition(const kx::DataSet &set) : m_set(set) {}
    kx::Field *at(qsizetype i, const QString &name)
    {
        if (i == m_fields.size())
            m_fields.append({name, m_set.findField(name)});
        else if (m_fields[i].first != name)
            m_fields[i] = {name, m_set.findField(name)};
        return m_fields[i].second;
    }

private:
    const kx::DataSet &m_set;
    QList<QPair<QString, kx::Field *>> m_fields;
};

} // namespace

bool KxnDataReader::takesLoadedRows(const kx::DataSet &set)
{
    // Rows added as loaded rows skip the editing events, field handlers and checks of
    // append/setText/post: that is the same only while nothing is there to run.
    if (set.BeforeInsert || set.AfterInsert || set.OnNewRecord || set.BeforePost || set.AfterPost
        || set.BeforeScroll || set.AfterScroll || set.OnCalcFields)
        return false;
    for (const kx::Field *f : set.fields())
        if (f->isCalculated() || f->OnSetText || f->OnValidate || f->OnChange || f->readOnly() || f->required())
            return false;
    return true;
}

void KxnDataReader::loadSourceRows(kx::DataSet &set, const QList<const Record *> &rows)
{
    // Each text is converted once as setText would store it and the rows join the set as
    // loaded rows, not as pending cached inserts: the set is the reader's own, read by
    // the copy and never applied, so nothing asks what is pending in it.
    int width = 0;
    // Values are indexed by field number: fields numbered 0 to 4 give rows of width 5.
    for (const kx::Field *f : set.fields())
        width = qMax(width, f->fieldNo() + 1);
    FieldsByPosition byPosition(set);
    std::vector<QVariantList> loaded;
    loaded.reserve(size_t(rows.size()));
    for (const Record *r : rows) {
        QVariantList values(width);   // fields the record does not name stay null
        for (qsizetype i = 0; i < r->fields.size(); ++i) {
            const auto &[name, text] = r->fields[i];
            // Names the set has no field for are skipped.
            if (kx::Field *f = byPosition.at(i, name))
                values[f->fieldNo()] = f->storedValueOfText(text);
        }
        loaded.push_back(std::move(values));
    }
    set.appendLoadedRows(std::move(loaded));
}

// The slow path: each record is appended, its texts are set through setText and it is posted, so
// the set's events, handlers and checks run. A text that does not convert raises, and
// SourceDataSet drops the set.
void KxnDataReader::postSourceRows(kx::DataSet &set, const QList<const Record *> &rows)
{
    FieldsByPosition byPosition(set);
    for (const Record *r : rows) {
        set.append();
        for (qsizetype i = 0; i < r->fields.size(); ++i) {
            const auto &[name, text] = r->fields[i];
            if (kx::Field *f = byPosition.at(i, name))
                f->setText(text);
        }
        set.post();
    }
}

// Ignored before a document is loaded or when the module is the same one; a null module is only
// recorded. Only direct children are looked at: a controller gives its data set and a chain the
// data set of its slave source. Only framework queries are added, and they join the destinations
// already registered.
void KxnDataReader::SetDataModule(QObject *module)
{
    if (!m_loaded || module == m_dataModule)
        return;
    m_dataModule = module;
    if (!module)
        return;
    for (QObject *child : module->children()) {
        kx::DataSet *set = nullptr;
        if (auto *ctl = qobject_cast<KxnDBController *>(child))
            set = ctl->GetDataSet();
        else if (auto *chain = qobject_cast<KxnDBChain *>(child))
            set = chain->DataSourceSlave() ? chain->DataSourceSlave()->dataSet() : nullptr;
        if (auto *q = qobject_cast<KxnQuery *>(set))
            AddDstDataSet(q);
    }
}

void KxnDataReader::AddDstDataSet(KxnQuery *query)
{
    // Null and duplicate queries are ignored; registration order is the order destination searches
    // in.
    if (query && !m_dst.contains(query))
        m_dst.append(query);
}

void KxnDataReader::SetTransItemERI(const QString &eri)
{
    // Before a load nothing happens; a malformed ERI raises before the groups change.
    if (!m_loaded)
        return;
    if (!IsValidERI(eri))
        throw kx::EDatabaseError(QStringLiteral("Invalid transfer item \"%1\"").arg(eri));
    m_transItemERI = eri;
    // The groups are rebuilt: from the map parser's XML when it has a master map for eri, else
    // from the repository.
    m_groups.clear();
    KxnTrMapParser *parser = GetKxnTrMapParser();
    const QDomElement master = parser && parser->isHasXMLFile() ? parser->GetMasterMapNode(eri) : QDomElement();
    if (master.isNull()) {
        loadRepositoryGroups(eri);
        return;
    }
    KxnTrMappingGroup group{mappingOf(master)};
    for (QDomElement d = master.firstChildElement(QStringLiteral("TRANS_DTL")); !d.isNull();
         d = d.nextSiblingElement(QStringLiteral("TRANS_DTL"))) {
        const QDomElement map = d.firstChildElement();
        // A detail map that carries its own TBLSRC is read as it stands.
        if (!map.firstChildElement(QStringLiteral("TBLSRC")).isNull()) {
            group.append(mappingOf(map));
            continue;
        }
        // Only the detail map's ERI is given here: its row holds the rest.
        const QString dtlEri = (map.isNull() ? d.text() : map.firstChildElement(QStringLiteral("ERI")).text()).trimmed();
        group.append(repositoryMapping(dtlEri));
    }
    m_groups.append(group);
}

// The mapping stays marked missing when there is no repository, the ERI is malformed or P_TRANSMAP
// has no row for it; Execute stops at a missing map.
KxnTrMapping KxnDataReader::repositoryMapping(const QString &eri)
{
    KxnTrMapping m;
    m.eri = eri;
    m.missing = true;
    KxnRepository *rps = Repository();
    if (!rps || !IsValidERI(eri))
        return m;
    std::unique_ptr<kx::Query> row = rps->OpenSQL(QStringLiteral("SELECT * FROM P_TRANSMAP WHERE ERI=:ERI"), {eri});
    if (!row || row->isEmpty())
        return m;
    row->first();
    // A column the row lacks gives empty text.
    const auto text = [&row](const char *name) {
        kx::Field *f = row->findField(QLatin1String(name));
        return f ? f->asString() : QString();
    };
    m.fldSrc = text("FLDSRC");
    m.fldDst = text("FLDDST");
    m.tblSrc = text("TBLSRC").trimmed();
    m.tblDst = text("TBLDST").trimmed();
    m.mastFld = text("MASTFLD").trimmed();
    m.missing = false;
    return m;
}

// Each master map linked to eri, in WEIGHT order, becomes one group. Its detail maps are looked up
// only when the master's row exists.
void KxnDataReader::loadRepositoryGroups(const QString &eri)
{
    KxnRepository *rps = Repository();
    if (!rps)
        return;
    std::unique_ptr<kx::Query> links = rps->OpenSQL(
        QStringLiteral("SELECT ITMERI FROM P_LNK WHERE GRPERI=:GRPERI AND RELNAME=:RELNAME ORDER BY WEIGHT"),
        {eri, QStringLiteral("P_Trans_Mst")});
    if (!links)
        return;
    QStringList masters;
    for (links->first(); !links->eof(); links->next())
        masters << links->fieldByName(QStringLiteral("ITMERI"))->asString().trimmed();
    // The link query is released before the mappings' own queries run.
    links.reset();
    for (const QString &masterEri : std::as_const(masters)) {
        KxnTrMappingGroup group{repositoryMapping(masterEri)};
        if (!group.first().missing)
            for (const QString &dtlEri : rps->GetLinkItemERIs(masterEri, QStringLiteral("P_Trans_Dtl")))
                group.append(repositoryMapping(dtlEri.trimmed()));
        m_groups.append(group);
    }
}

// Matched by the query's FROM text, case-insensitively; the first registered query wins and
// destroyed ones are skipped.
KxnQuery *KxnDataReader::destination(const QString &table) const
{
    for (const QPointer<KxnQuery> &q : m_dst)
        if (q && q->SQLFrom().compare(table, Qt::CaseInsensitive) == 0)
            return q;
    return nullptr;
}

// Works out one map's source and destination. The callback may supply the source; otherwise the
// data set is built from the document's records. For a master map the destination is reopened with
// all columns, and in compare mode it is restricted to the document already made from the source's
// current ERI.
KxnDataReader::Prepared KxnDataReader::prepare(const KxnTrMapping &map, bool master)
{
    Prepared p;
    p.src = splitList(map.fldSrc);
    p.dst = splitList(map.fldDst);
    if (master ? OnSetMasterInfo : OnSetDetailInfo)
        (master ? OnSetMasterInfo : OnSetDetailInfo)(p.source);
    if (!p.source)
        p.source = SourceDataSet(map.tblSrc);
    // APCODE is carried only when the source has it; never as a constant.
    if (p.source && p.source->findField(kAPCODE) && !containsName(p.src, kAPCODE) && !containsName(p.dst, kAPCODE)) {
        p.src << kAPCODE;
        p.dst << kAPCODE;
    }
    if (p.src.size() != p.dst.size())
        throw kx::EDatabaseError(kFieldCount);
    p.dest = destination(map.tblDst);
    if (master && p.dest) {
        const QString srcEri = p.source && p.source->findField(kERI) ? p.source->fieldByName(kERI)->asString() : QString();
        p.dest->close();
        p.dest->SetSQLSelect(QStringLiteral("*"));
        if (isCompare) {
            p.dest->SetSQLWhere(QStringLiteral("SRCERI=:KXTRSRCERI"));
            p.dest->paramByName(QStringLiteral("KXTRSRCERI")).setAsString(srcEri);
        } else {
            p.dest->SetSQLWhere(QStringLiteral("ERI=''"));
        }
        p.dest->open();
        // Every field is made writable so that copyRecord can set it.
        for (kx::Field *f : p.dest->fields())
            f->setReadOnly(false);
        if (isCompare && !p.dest->isEmpty()) {
            // The earlier document made from this source loses its rows in every other
            // destination, so that rows the source no longer has do not stay behind.
            p.dest->SetDataState(2);
            p.dest->edit();
            for (const QPointer<KxnQuery> &other : std::as_const(m_dst))
                if (other && other != p.dest && other->active())
                    readerDeleteAllRecords(*other);
            p.dest->post();
            p.dest->SetDataState(1);
        }
    }
    return p;
}

bool KxnDataReader::hasOwnerController() const
{
    // True when the parent has a message object, found directly or by FindKxnMsgObj.
    return parent() && (GetKxnMsgObj(parent()) || FindKxnMsgObj(parent()));
}

// When an owning controller handles the command, state is not used.
void KxnDataReader::ownerCommand(KxnQuery *dst, const char *msg, int state)
{
    // The owning controller runs the command with its checks; without one the query's
    // own command (its framework state first).
    if (hasOwnerController()) {
        SendKxnMsg(this, parent(), QLatin1String(msg));
        return;
    }
    dst->SetDataState(state);
    SendKxnMsg(this, dst, QLatin1String(msg));
}

// True when a field was found at resolution but the reference holds no field now, which forces the
// pairs to be resolved again.
bool KxnDataReader::FieldRef::stale() const { return found && !field; }

void KxnDataReader::FieldRef::set(kx::Field *f)
{
    field = f;
    found = f != nullptr;
}

// Looks up each pair by name; a name without a field gives null. mastFld must be set before the
// first call, which Execute does for the detail maps only. The field counts are kept so that a
// change in either set's fields makes copyRecord resolve again.
void KxnDataReader::resolveFields(Prepared &p)
{
    p.srcFields.resize(p.src.size());
    p.dstFields.resize(p.dst.size());
    for (qsizetype i = 0; i < p.src.size(); ++i) {
        p.srcFields[i].set(p.source->findField(p.src[i]));
        p.dstFields[i].set(p.dest->findField(p.dst[i]));
    }
    p.srcDate.set(p.source->findField(kSDATE));
    p.dstDate.set(p.dest->findField(kSDATE));
    p.master.set(p.mastFld.isEmpty() ? nullptr : p.dest->findField(p.mastFld));
    p.srcCount = p.source->fields().size();
    p.dstCount = p.dest->fields().size();
    p.resolved = true;
}

void KxnDataReader::copyRecord(Prepared &p)
{
    // The lookups are renewed when either set's field count has changed or a field that was found
    // is gone.
    const auto stale = [&p] {
        if (p.source->fields().size() != p.srcCount || p.dest->fields().size() != p.dstCount)
            return true;
        if (p.srcDate.stale() || p.dstDate.stale() || p.master.stale())
            return true;
        for (qsizetype i = 0; i < p.srcFields.size(); ++i)
            if (p.srcFields[i].stale() || p.dstFields[i].stale())
                return true;
        return false;
    };
    if (!p.resolved || stale())
        resolveFields(p);
    kx::DataSet &src = *p.source;
    KxnQuery &dst = *p.dest;
    // With isCurrentDay the destination's SDATE becomes today, or the source's date when that is
    // later; an invalid source date also gives today. The SDATE pair is then skipped below so it
    // is not overwritten.
    if (isCurrentDay) {
        kx::Field *s = p.srcDate.field;
        kx::Field *d = p.dstDate.field;
        if (s && d) {
            const QDate today = Clock::today();
            const QDate from = fieldDate(*s);
            setFieldDate(*d, (!from.isValid() || today >= from) ? today : from);
        }
    }
    for (int i = 0; i < p.src.size(); ++i) {
        if (isCurrentDay && p.src[i] == kSDATE)
            continue;
        kx::Field *fs = p.srcFields[i].field;
        kx::Field *fd = p.dstFields[i].field;
        // A destination name without a field is skipped.
        if (!fd)
            continue;
        if (fs) {
            // Two text fields are compared and set as text, any others as values; a field is
            // written only when its value differs.
            if (fs->isString() && fd->isString()) {
                const QString text = fs->asString();
                if (text != fd->asString())
                    fd->setAsString(text);
            } else {
                const QVariant value = fs->value();
                if (value != fd->value())
                    fd->setValue(value);
            }
            // OnCopyField runs only for pairs copied from a source field, not for constants.
            if (OnCopyField)
                OnCopyField(src, dst, *fs, *fd);
        } else if (fd->asString() != p.src[i]) {
            fd->setText(p.src[i]);
        }
    }
    bool isContinue = true;
    if (AftRecordMove)
        AftRecordMove(src, dst, isContinue);
}

// Nothing happens before a document is loaded. The cleanup below runs on every exit, exceptions
// included.
void KxnDataReader::Execute()
{
    if (!m_loaded)
        return;
    bool isContinue = false;
    bool masterCopied = false;
    bool failed = false;
    bool ended = false;
    KxnQuery *masterDst = nullptr;
    KxnQuery *lastDetailDst = nullptr;
    auto end = kx::Cleanup("end of a transfer", [&] {
        for (KxnQuery *q : {masterDst, lastDetailDst}) {
            if (!q)
                continue;
            q->isShifting = false;
            if (isAutoApply)
                q->SetDataState(1);
        }
        if (AftExec)
            AftExec(*this);
        // The run counts as made only when nothing raised, the last group's BefExec let it
        // continue and at least one master record was copied.
        m_state = (failed || !isContinue || !masterCopied) ? KxnTrnState::kxtrAbort : KxnTrnState::kxtrMake;
    });
    try {
        for (const KxnTrMappingGroup &group : std::as_const(m_groups)) {
            // An empty group or a master map whose row is missing ends the run; later groups are
            // not run.
            if (group.isEmpty())
                break;
            if (group.first().missing)
                break;   // the master map's row is missing: the run ends here
            Prepared mp = prepare(group.first(), true);
            masterDst = mp.dest;
            isContinue = true;
            if (mp.source && mp.dest && BefExec)
                BefExec(mp.source, mp.dest, isContinue);
            QString srcEri, dstEri;
            if (mp.source && mp.dest && !mp.source->isEmpty() && isContinue) {
                mp.dest->isShifting = true;
                mp.source->first();
                srcEri = mp.source->findField(kERI) ? mp.source->fieldByName(kERI)->asString() : QString();
                KxnVarPack *bag = SysInfo() ? SysInfo()->Registry() : nullptr;
                // In compare mode, a destination row whose SRCERI equals the source's ERI is
                // edited; otherwise a new record is appended. The registry's TDATASTATE records
                // which was done.
                if (isCompare && !srcEri.isEmpty() && mp.dest->findField(QStringLiteral("SRCERI"))
                    && mp.dest->locate(QStringLiteral("SRCERI"), srcEri)) {
                    ownerCommand(mp.dest, KxMsg::EDIT, 2);
                    if (bag)
                        bag->SetVar(QLatin1String(KxReg::TDATASTATE), QLatin1String(KxReg::TDATASTATE_EDIT));
                } else {
                    ownerCommand(mp.dest, KxMsg::APPEND, 3);
                    if (bag)
                        bag->SetVar(QLatin1String(KxReg::TDATASTATE), QLatin1String(KxReg::TDATASTATE_INSERT));
                }
                copyRecord(mp);
                masterCopied = true;
                // Read after the copy: this ERI links the detail rows and the clause rows to the
                // new or edited master.
                dstEri = mp.dest->findField(kERI) ? mp.dest->fieldByName(kERI)->asString() : QString();

                for (int i = 1; i < group.size() && !ended; ++i) {
                    int counter = 0;
                    if (group[i].missing) {
                        ended = true;   // a detail map's row is missing: the whole run ends
                        break;
                    }
                    Prepared dp = prepare(group[i], false);
                    // Set before the first copyRecord so resolveFields finds the destination's
                    // link field.
                    dp.mastFld = group[i].mastFld;
                    lastDetailDst = dp.dest;
                    bool detailContinue = true;
                    if (dp.source && dp.dest && BefExec)
                        BefExec(dp.source, dp.dest, detailContinue);
                    if (!dp.source || !dp.dest || dp.source->isEmpty() || !detailContinue)
                        continue;
                    // The detail destination takes the master's framework state.
                    dp.dest->SetDataState(mp.dest->DataState());
                    // Events are handled before the first row and then every few tens of
                    // milliseconds: often enough for the screen, without a pass per row.
                    QElapsedTimer sincePump;
                    for (dp.source->first(); !dp.source->eof(); dp.source->next()) {
                        if (!sincePump.isValid() || sincePump.elapsed() >= kPumpIntervalMs) {
                            QCoreApplication::processEvents();
                            sincePump.start();
                        }
                        bool isDoIt = true;
                        // OnRecordMove may skip the row; it sees the number of rows posted so far.
                        if (OnRecordMove)
                            OnRecordMove(*dp.source, isDoIt, counter);
                        if (!isDoIt)
                            continue;
                        // The counter grows only when a row is posted, so after a dropped first
                        // row the next row clears the destination again.
                        if (counter == 0)
                            readerDeleteAllRecords(*dp.dest);   // a row the chain put in for the new master too
                        dp.dest->append();
                        try {
                            copyRecord(dp);
                            // The link field is looked up again when it has gone since the copy.
                            if (dp.master.stale())
                                resolveFields(dp);
                            if (kx::Field *mf = dp.master.field)
                                mf->setAsString(dstEri);
                            // counter is the zero-based number of this row among the rows posted.
                            if (BefRecordPost)
                                BefRecordPost(*dp.dest, dp.dest->SQLFrom(), counter);
                            dp.dest->post();
                            ++counter;
                        } catch (const KxnStockQtyException &e) {
                            // The row is dropped; the run goes on with the next one.
                            if (dp.dest->state() == kx::DataSetState::Insert || dp.dest->state() == kx::DataSetState::Edit)
                                dp.dest->cancel();
                            // Only a stock quantity error is caught here; any other error ends the
                            // whole run.
                            ShowKxnError(e.message());
                        }
                    }
                }
            }
            if (ended)
                break;
            // Without auto-apply the clause rows go into the form's clause grids, and the user is
            // told when the source has rows in VCHRPLUS.
            if (!isAutoApply && mp.source && mp.dest && isContinue && masterCopied) {
                transferArticles(srcEri, dstEri, 0, mp.dest);
                if (isShowPlusMsg && IsValidERI(srcEri)
                    && HasDBSQLRows(QStringLiteral("SELECT ERI FROM VCHRPLUS WHERE SRCERI=:SRCERI"), {srcEri}))
                    ShowKxnMessage(kPlusMsg, kPlusTitle);
            }
            // With auto-apply the document is posted through OnAutoPost or a POST command. The
            // clause rows are written to the database only when the destination's record is found
            // there by its ERI; otherwise the user is warned that the transfer was not made.
            if (isAutoApply && mp.source && mp.dest && isContinue && masterCopied) {
                if (OnAutoPost)
                    OnAutoPost(*this);
                else
                    ownerCommand(mp.dest, KxMsg::POST, 1);
                const QString table = mp.dest->SQLFrom();
                if (IsValidTableName(table) && IsValidERI(dstEri)
                    && HasDBSQLRows(QStringLiteral("SELECT ERI FROM ") + table + QStringLiteral(" WHERE ERI=:ERI"), {dstEri}))
                    transferArticles(srcEri, dstEri, 1, mp.dest);
                else
                    ShowKxnWarning(kNotMade);
            }
        }
    } catch (...) {
        // Marks the run as failed for the cleanup and passes the exception on.
        failed = true;
        throw;
    }
}

// Copies the source document's VCHRART clause rows to the destination document: in mode 0 into the
// clause grids, in any other mode into the database.
void KxnDataReader::transferArticles(QString srcERI, QString dstERI, int mode, KxnQuery *dst)
{
    bool isContinue = true;
    if (BefTranArt)
        BefTranArt(*this, srcERI, dstERI, isContinue);
    // BefTranArt may stop the copy. With isTranArt off or a malformed ERI nothing is done.
    if (!isTranArt || !isContinue || !IsValidERI(srcERI) || !IsValidERI(dstERI))
        return;
    const QString select = QStringLiteral("SELECT * FROM VCHRART WHERE SRCERI=:SRCERI");
    // When the source has no clause rows the destination is left as it is; in mode 0 the grids are
    // not cleared either.
    if (!HasDBSQLRows(select, {srcERI}))
        return;
    if (mode == 0) {
        // Each grid is emptied and refilled with the source rows of its own clause type. ERI,
        // SRCERI and LASTUPD are not copied, other columns are matched by upper-cased name, and
        // SRCERI is set to the destination's ERI.
        for (KxnArticleTarget *target : std::as_const(ArticleTargets)) {
            kx::DataSet *art = target ? target->ArtQuery() : nullptr;
            if (!art)
                continue;
            readerDeleteAllRecords(*art);
            std::unique_ptr<kx::Query> rows = OpenDBSQL(select + QStringLiteral(" AND TYPE=:TYPE"),
                                                        {srcERI, target->ArticleType()});
            for (rows->first(); !rows->eof(); rows->next()) {
                art->append();
                for (kx::Field *f : rows->fields()) {
                    const QString n = f->fieldName().toUpper();
                    if (n == kERI || n == QLatin1String("SRCERI") || n == QLatin1String("LASTUPD"))
                        continue;
                    if (kx::Field *t = art->findField(n))
                        t->setValue(f->value());
                }
                if (kx::Field *t = art->findField(QStringLiteral("SRCERI")))
                    t->setAsString(dstERI);
                art->post();
            }
        }
        return;
    }
    // Mode 1: the destination's clause rows are replaced in one transaction with a
    // prepared INSERT of typed values; any failure leaves them as they were.
    std::unique_ptr<kx::Query> rows = OpenDBSQL(select, {srcERI});
    QStringList columns, params;
    // LASTUPD is left out; every other column name goes into SQL text, so one that is not an
    // identifier raises before anything is changed.
    for (kx::Field *f : rows->fields()) {
        if (f->fieldName().compare(QLatin1String("LASTUPD"), Qt::CaseInsensitive) == 0)
            continue;
        if (!IsValidTableName(f->fieldName()))
            throw kx::EDatabaseError(QStringLiteral("Invalid column \"%1\" in VCHRART").arg(f->fieldName()));
        columns << f->fieldName();
        params << QStringLiteral(":") + f->fieldName();
    }
    kx::Database *db = dst->database() ? dst->database() : GetDefaultDatabase();
    // The deletion and the inserts take effect together only at Commit.
    KxnTransaction tx(db);
    kx::Query del;
    del.setDatabaseName(dst->databaseName());
    del.setSqlText(QStringLiteral("DELETE FROM VCHRART WHERE SRCERI=:SRCERI"));
    del.paramByName(QStringLiteral("SRCERI")).setAsString(dstERI);
    // The destination's existing clause rows are removed before the source's rows are inserted.
    del.execSQL();
    kx::Query ins;
    ins.setDatabaseName(dst->databaseName());
    ins.setSqlText(QStringLiteral("INSERT INTO VCHRART (") + columns.join(u',') + QStringLiteral(") VALUES (")
                   + params.join(u',') + QStringLiteral(")"));
    for (rows->first(); !rows->eof(); rows->next()) {
        for (const QString &c : std::as_const(columns)) {
            QVariant v = rows->fieldByName(c)->value();
            // Each inserted row gets a new ERI and the destination's ERI as SRCERI; the other
            // columns keep the source's values.
            if (c.compare(kERI, Qt::CaseInsensitive) == 0)
                v = NewERI(kVchrArtTable, -1, -1, -1);
            else if (c.compare(QLatin1String("SRCERI"), Qt::CaseInsensitive) == 0)
                v = dstERI;
            ins.paramByName(c).setValue(v);
        }
        ins.execSQL();
    }
    tx.Commit();
}
