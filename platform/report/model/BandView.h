#pragma once
// kx::BandView: a band of a page. Data bands name the data set they run over
// (DataSet: a component of the report's owner, a data set or a data source); group
// headers carry the condition whose change starts a new group. An overlay band is
// printed on every page at its place in the design, under the page's other
// objects.

#include "platform/report/model/ReportView.h"

namespace kx {

class BandView : public ReportView
{
    Q_OBJECT
    Q_PROPERTY(int BandType READ bandTypeNumber WRITE setBandTypeNumber)
    Q_PROPERTY(QString DataSet MEMBER m_dataSet)
    Q_PROPERTY(QString GroupCondition MEMBER m_groupCondition)
    Q_PROPERTY(bool PrintOnFirstPage MEMBER m_printOnFirstPage)
    Q_PROPERTY(bool NewPageAfter MEMBER m_newPageAfter)
    Q_PROPERTY(bool AllowSplit MEMBER m_allowSplit)

public:
    explicit BandView(QObject *parent = nullptr);
    QString kind() const override { return QStringLiteral("Band"); }

    kx::BandType bandType() const { return m_bandType; }
    void setBandType(kx::BandType t) { m_bandType = t; }
    int bandTypeNumber() const { return int(m_bandType); }
    void setBandTypeNumber(int t) { m_bandType = kx::BandType(t); }
    QString dataSet() const { return m_dataSet; }
    void setDataSet(const QString &name) { m_dataSet = name; }
    QString groupCondition() const { return m_groupCondition; }
    void setGroupCondition(const QString &c) { m_groupCondition = c; }
    bool printOnFirstPage() const { return m_printOnFirstPage; }
    void setPrintOnFirstPage(bool on) { m_printOnFirstPage = on; }
    bool newPageAfter() const { return m_newPageAfter; }
    void setNewPageAfter(bool on) { m_newPageAfter = on; }
    // A band that grew past the room left on the page splits there (its memos
    // between lines) instead of moving whole to the next page. A band taller than
    // a whole page always splits.
    bool allowSplit() const { return m_allowSplit; }
    void setAllowSplit(bool on) { m_allowSplit = on; }

private:
    kx::BandType m_bandType = kx::BandType::MasterData;
    QString m_dataSet;
    QString m_groupCondition;
    bool m_printOnFirstPage = true;
    bool m_newPageAfter = false;
    bool m_allowSplit = false;
};

} // namespace kx
