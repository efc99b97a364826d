#pragma once

// KxnReport: the framework's report component, the engine's report (kx::Report) with
// what the framework adds to it:
//  - named hooks the report form fires around filling (OnSetRange, OnGenTemp) and
//    when its preview closes (AfterPreview);
//  - variables and object properties set by name (SetDictVar, SetViewProp);
//  - drill-down links ("foreigners"): a memo of the template whose value names a
//    record (a foreign key, the master's own key, a record identifier) is clickable in
//    the preview, and the report form opens that record through the launcher;
//  - the display-format hook: a memo whose format is a quoted numeric kind code
//    ('A', 'P', 'IA' ...) shows its numbers with the environment's format of that kind.
//
// The framework's report functions (KxnRptFunctionLibrary) act on the report that is
// being filled: PrepareReport fills it.
//
// ParseFieldRef finds the data field a memo shows; FormatRptDate writes a report date.

#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/Report.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace kx {
class DataSet;
class MemoView;
} // namespace kx

// What a drill-down link opens: the record of ForTable whose ForField holds the
// clicked value (under the extra condition ForCnd); ForTable "*" when the value is
// itself a record identifier.
struct KxnReportForeignerSpec
{
    QString ForTable;
    QString ForField;
    QString ForCnd;
    bool operator==(const KxnReportForeignerSpec &o) const = default;
};

class KxnReport : public kx::Report
{
    Q_OBJECT
    Q_PROPERTY(QString ReportName MEMBER ReportName)
    Q_PROPERTY(bool isForeignerOpenable MEMBER isForeignerOpenable)
    Q_PROPERTY(QString ForeignerMasterFld MEMBER ForeignerMasterFld)

public:
    explicit KxnReport(QObject *owner = nullptr);
    ~KxnReport() override;

    // The template's base name: the report form loads <report folder><ReportName>.frf
    // when its settings name no template.
    QString ReportName;
    // Drill-down links are built and answered only while set.
    bool isForeignerOpenable = true;
    // The field of the master data set that holds the master record's own key.
    QString ForeignerMasterFld = QStringLiteral("CODE");
    // Memos with a drill-down link are drawn red (a key) or blue, underlined; taken
    // from the environment object when the report is made.
    bool isHyperForeigner = false;
    // The printer the report prints on (the engine's virtual printer when none).
    QString PrinterName;

    std::function<void(KxnReport *sender)> AfterPreview;
    std::function<void(KxnReport *sender)> OnSetRange;
    std::function<void(KxnReport *sender)> OnGenTemp;
    // Fired for every variable set through SetDictVar; may change the value.
    std::function<void(KxnReport *sender, const QString &varName, QVariant &value)> OnSetDictVar;

    void DoSetRange();
    void DoGenTemp();
    void DoAfterPreview();

    // Sets a property of a named object: "DISPLAYFORMAT" (any case) sets a memo's
    // format text, any other name goes to the object's property of that name. Nothing
    // when the object is missing.
    void SetViewProp(const QString &viewName, const QString &propName, const QVariant &value);
    // OnSetDictVar, then the dictionary variable gets the value. A variable's value is
    // expression text: a text value must come as a quoted literal (QuotedLiteral).
    void SetDictVar(const QString &varName, const QVariant &value);

    // The data set the report's first master data band runs over; nullptr when none.
    kx::DataSet *GetMasterDataSet() const;
    // The record count of the data set component of that name owned directly by the
    // report's owner, when it is an open data set; 0 otherwise.
    int GetDataSetRecordCount(const QString &dataSetName) const;
    // Loads a picture file into the named picture object (the engine's picture or the
    // framework's AdvPicture); nothing for an empty name, a missing file, a file that is
    // no picture, or an object that is not a picture.
    void LoadPictureFile(const QString &fileName, const QString &viewName);

    // Drill-down links, by memo name. Adding a new one marks the memo (with
    // isHyperForeigner) unless its table or field is empty, in which case it is not a
    // link; adding one again updates it. ForTableField is "TABLE.FIELD".
    void AddForeigner(const QString &viewName, const QString &forTableField, bool isKeyField,
                      const QString &forCnd);
    void DelForeigner(const QString &viewName);
    // Forgets every link; the memos keep their looks.
    void ClearForeigners();
    const KxnReportForeignerSpec *Foreigner(const QString &viewName) const;
    QStringList ForeignerNames() const;
    int ForeignerCount() const { return int(m_foreigners.size()); }

    // Builds the drill-down links of every memo of the template that shows a data
    // field: a field with a foreign reference in the dictionary links to the record it
    // refers to; the master data set's ForeignerMasterFld links to the master record
    // itself. The data sets are looked up by name among everything the report's owner
    // owns. Tables whose schemas were taken for this are added to schemaTables (the
    // caller releases them). Nothing but clearing without isForeignerOpenable.
    void BuildForeigners(QStringList &schemaTables);

    // Fills the report (the engine's filler) and keeps the prepared pages; a fill that
    // takes a while shows its progress in a window whose "取消" cancels it
    // (TFormRptFillProgress). Throws kx::ReportError, with the filler's
    // cancelledMessage() when it was cancelled.
    const kx::PreparedReport &PrepareReport();
    const kx::PreparedReport &Prepared() const { return m_prepared; }
    kx::PreparedReport &Prepared() { return m_prepared; }
    // The template file loaded last (empty before).
    QString TemplateFileName() const { return m_templateFile; }
    void LoadTemplate(const QString &fileName);

    // The memo's format: a quoted numeric kind code becomes that kind's format.
    void formatMemo(kx::MemoView *memo, QString &format) override;

    // A text as a literal of the report's expressions: in single quotes, with every
    // quote inside doubled, so that it evaluates back to the same text.
    static QString QuotedLiteral(const QString &text);
    // A value as expression text: texts quoted, numbers and Booleans as they are,
    // dates quoted "yyyy/mm/dd".
    static QString LiteralOf(const QVariant &value);

private:
    void markForeigner(const QString &viewName, bool isKeyField);
    void unmarkForeigner(const QString &viewName);

    QList<QPair<QString, KxnReportForeignerSpec>> m_foreigners;
    kx::PreparedReport m_prepared;
    QString m_templateFile;
};

// The data set and field a memo shows: a text that begins with "[" and has a "]",
// whose part between them holds no other "[", has a "." and a quoted field name:
// [QryMain."CODE"] gives QryMain and CODE. False (both outputs empty) otherwise.
bool ParseFieldRef(const QString &text, QString &dataSetName, QString &fieldName);

// "yyyy/mm/dd" of a date; empty for an invalid date or the zero date.
QString FormatRptDate(const QDate &date);
