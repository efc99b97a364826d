#pragma once

// KxnDBInqBtn: the saved-query button of the browse panel's quick-search strip. Its
// caption names the scheme in force (the user's default scheme at first); a click lists
// "全部" and the schemes of the process. Choosing a scheme applies it (compiled again
// from its lines) as the data set's SQLWherePub and, with ApplyToData, as its SQLWhere;
// "全部" clears both and orders the data set by its first inquiry key. The strip's
// count button ("CountShow") then shows the new count.

#include <QPointer>
#include <QStringList>
#include <QToolButton>

#include <functional>
#include <memory>

class KxnDbIqTb;
class KxnXMLTbSchema;
class QMenu;

namespace kx {
class DataSet;
}

class KxnDBInqBtn : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QObject *Dataset READ datasetObject WRITE setDatasetObject)
    Q_PROPERTY(bool ApplyToData MEMBER ApplyToData)

public:
    explicit KxnDBInqBtn(QWidget *parent = nullptr);
    ~KxnDBInqBtn() override;

    kx::DataSet *Dataset() const;
    void SetDataset(kx::DataSet *dataSet);
    QObject *datasetObject() const;
    void setDatasetObject(QObject *dataSet);

    bool ApplyToData = true;
    std::function<void(KxnDBInqBtn *sender)> OnSettled;

    // Builds the menu as a click does (false: no schema, no menu).
    bool BuildMenu();
    QMenu *Menu() const { return m_menu; }
    // Chooses a menu entry by its tag (0 "全部", 1000 + i the i-th scheme); false when the
    // scheme could not be applied (reported).
    bool Choose(int tag);
    QStringList SchemeERIs() const { return m_eris; }

    // A scheme applied to the data set elsewhere (the scheme editor's "应用"): every button
    // over that data set shows its name, fires OnSettled and shows the new count.
    static void SchemeApplied(kx::DataSet *dataSet, const QString &name);

private:
    void clicked();
    void settle(const QString &caption);
    void showCount();

    QPointer<kx::DataSet> m_dataSet;
    std::shared_ptr<KxnXMLTbSchema> m_schema;
    std::unique_ptr<KxnDbIqTb> m_inquiry;
    QMenu *m_menu = nullptr;
    QStringList m_eris;
};
