#pragma once
// kx::Report: a report template: pages, the dictionary of variables (name ->
// expression text, in order), a title, the preview's initial zoom and the option to
// edit a prepared report. The report's owner (its QObject parent, usually the report
// form) holds the data sets that data bands name.
//
// Templates are stored in this engine's own XML format (ReportFile) under the
// extension ".frf".

#include "platform/report/model/KeptProperties.h"
#include "platform/report/model/ReportTypes.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace kx {

class DataSet;
class MemoView;
class ReportPage;
class ReportView;

class Report : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER m_title)
    Q_PROPERTY(int InitialZoom MEMBER m_initialZoom)
    Q_PROPERTY(bool ModifyPrepared MEMBER m_modifyPrepared)

public:
    enum Zoom { Zoom100 = 0, ZoomPageWidth = 1, ZoomWholePage = 2, ZoomTwoPages = 3 };

    explicit Report(QObject *owner = nullptr);
    ~Report() override;

    QString title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    int initialZoom() const { return m_initialZoom; }
    void setInitialZoom(int z) { m_initialZoom = z; }
    bool modifyPrepared() const { return m_modifyPrepared; }
    void setModifyPrepared(bool on) { m_modifyPrepared = on; }

    QList<ReportPage *> pages() const;
    ReportPage *addPage();
    void clear(); // pages, variables and title

    // Finds a view by name on any page (case-insensitive); nullptr when absent.
    ReportView *findObject(const QString &name) const;
    // Set-property-by-name of a named view; false when the view or property is absent.
    bool setViewProp(const QString &viewName, const QString &propName, const QVariant &value);

    // Dictionary: variable name -> expression text. A string value is a quoted
    // literal ("'abc'"); a field is "QryMain.\"CODE\"". Other QVariant values are
    // stored as their literal text.
    void setVariable(const QString &name, const QVariant &value);
    bool hasVariable(const QString &name) const;
    QString variable(const QString &name) const;
    const QList<QPair<QString, QString>> &variables() const { return m_variables; }
    void clearVariables() { m_variables.clear(); }

    // The data set a band names: a component owned directly by the report's owner,
    // either a data set, or a component with a DataSource (whose DataSet is taken) or
    // a DataSet property. nullptr when nothing fits.
    DataSet *findDataSet(const QString &name) const;

    // Called for every memo while a template loads, with the stored format text; the
    // result is the format the memo displays with. The base fires OnFormatMemo.
    virtual void formatMemo(MemoView *memo, QString &format);
    std::function<void(MemoView *memo, QString &format)> OnFormatMemo;

    // Fired for every view just before it is placed on a prepared page.
    std::function<void(ReportView *view)> OnBeforePrint;

    // Template files. Errors throw ReportError naming the file and the cause.
    void loadFromFile(const QString &fileName);
    void saveToFile(const QString &fileName) const;
    void loadFromXml(const QByteArray &xml);
    QByteArray toXml() const;

    // Attributes of the template that this build does not know, written back as read.
    KeptProperties &keptProperties() { return m_kept; }
    const KeptProperties &keptProperties() const { return m_kept; }

    // The report the user works with now (the one a preview window shows when it
    // is activated); nullptr when none or when it is gone. Main thread only.
    static Report *current();
    static void setCurrent(Report *report);

private:
    KeptProperties m_kept;
    QString m_title;
    int m_initialZoom = Zoom100;
    bool m_modifyPrepared = false;
    QList<QPair<QString, QString>> m_variables;
};

} // namespace kx
