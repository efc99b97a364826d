#pragma once

// TKxnFormFilterManage: the query-scheme editor ("查询方案管理"). Its browse page lists
// the schemes of the process; its detail page edits one: name, whether it is the user's
// default, creation date, owner, and the condition lines (relation, parentheses, field,
// operator, values). The record navigator moves from scheme to scheme (find, first,
// prior, next, last) and adds, clones, edits, deletes and saves them; every command acts
// on the scheme it shows. "应用" applies the current scheme to the data set of the form
// it was opened for (the saved-query buttons over that data set show it) and closes.

#include "framework/ui/forms/KxForm.h"

#include <QPointer>

class KxnDbEdit;
class KxnDBBrwPanel;
class KxnDBGrid;
class KxnDBImgEdit;
class KxnDBNavigator;
class KxnDbPageControl;
class KxnNavigator;
class QLabel;
class TKxnDMFilterManage;

namespace kx {
class DataSet;
}

class TKxnFormFilterManage : public TKxnForm
{
    Q_OBJECT
public:
    explicit TKxnFormFilterManage(QWidget *parent = nullptr);
    ~TKxnFormFilterManage() override;

    TKxnDMFilterManage *DM() const { return m_dm; }
    KxnNavigator *Toolbar() const { return m_bar; }
    KxnDBNavigator *Navigator() const { return m_nav; }
    KxnDbPageControl *Pages() const { return m_pages; }
    KxnDBBrwPanel *BrowsePanel() const { return m_browse; }
    KxnDBGrid *ConditionGrid() const { return m_lines; }
    KxnDbEdit *NameEdit() const { return m_name; }

    // Binds the editor: the data set the scheme is applied to, the master and detail
    // data sets whose fields the lines may name, and the process.
    void Bind(kx::DataSet *browseSet, kx::DataSet *masterSet, kx::DataSet *detailSet, int processNr);
    // A command by name: USE (the toolbar's "应用"), CLOSE, and the record commands NEW,
    // EDIT, DELETE, POST, CANCEL sent to the controller as the navigator sends them.
    void ButtonClick(const QString &name);
    // "应用": the current scheme onto the browse data set; false when it could not be applied.
    bool UseScheme();

private:
    void buildConditionColumns();

    TKxnDMFilterManage *m_dm = nullptr;
    KxnDBNavigator *m_nav = nullptr;
    KxnNavigator *m_bar = nullptr;
    KxnDbPageControl *m_pages = nullptr;
    KxnDBBrwPanel *m_browse = nullptr;
    KxnDbEdit *m_name = nullptr;
    KxnDBImgEdit *m_active = nullptr;
    KxnDbEdit *m_date = nullptr;
    QLabel *m_owner = nullptr;
    KxnDBGrid *m_lines = nullptr;
    QPointer<kx::DataSet> m_browseSet;
};

// Opens the editor modally when the repository knows LOOKUPDEF1.
void ShowFilterManage(kx::DataSet *browseSet, kx::DataSet *masterSet, kx::DataSet *detailSet, int processNr);
// Makes the editor the record navigator's advanced search ("高级查询").
void RegisterFilterManage();
