#pragma once

// KxnDBIsPanel: the quick-search strip above or below a grid. Up to four slots, each a
// field chooser ("选 择"), a text edit and a date edit (one of the two shown, by the
// field's type), search the strip's data set without writing a condition: Enter in an
// edit, leaving an edit for another control of its window (not for another window), or
// "速 查" turns the typed values into conditions (KxQuickSearchSql) that go into the data
// set's SQLWhere, joined with the active query scheme (SQLWherePub) and the owner's
// ExtraSQLWhere, and reopen it; in locate mode, in edit or insert state, or for a field
// that can only be located, the strip positions the current record instead. The first
// slot orders the data set.
//
// Access restrictions live in parts the strip never writes (SQLWherePerm, SQLWhereP):
// no search, "*" or empty search lifts them. A search whose input is not valid, or whose
// statement fails, says so in the framework's error box.
//
// On its first binding to a data set the strip applies the user's default query scheme
// of the process (KxFilterSchemes) when none is active yet. The count ("共 N 笔") follows
// every opening of the data set, whoever opens it.

#include "framework/ui/controls/KXPanel.h"

#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class KxnCapsuleBtn;
class KxnChkbox;
class KxnDateEdit;
class KxnDBGrid;
class KxnEdit;
class KxnMsgObj;
class KxnXMLTbSchema;
class QMenu;
class QLineEdit;

namespace kx {
class DataSet;
class DataSource;
class Field;
} // namespace kx

using KxnDBIsPnlOnFieldChanged = std::function<void(QObject *sender, kx::Field *curField)>;
using KxnDBIsPnlOnGetTbNa = std::function<void(kx::DataSet *sender, QString &tableName)>;

class KxnDBIsPanel : public KxnPanel
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)
    Q_PROPERTY(QObject *DataSource READ dataSourceObject WRITE setDataSourceObject)
    Q_PROPERTY(bool isSearchByLocate MEMBER isSearchByLocate)
    Q_PROPERTY(int LeftMargin READ LeftMargin WRITE SetLeftMargin)
    Q_PROPERTY(QObject *DBGrid READ dbGridObject WRITE setDBGridObject)
    Q_PROPERTY(QString NonSortFlds MEMBER NonSortFlds)
    Q_PROPERTY(QString LocateOnlyFlds MEMBER LocateOnlyFlds)
    Q_PROPERTY(QString ExtraSQLWhere MEMBER ExtraSQLWhere)
    Q_PROPERTY(QString PrefOrderFlds MEMBER PrefOrderFlds)

public:
    static constexpr int SlotCount = 4;

    explicit KxnDBIsPanel(QWidget *parent = nullptr);
    ~KxnDBIsPanel() override;

    QObject *KxMsgObjObject() const;
    // The text edit of slot 1.
    KxnEdit *EditCtl() const { return m_edits[0]; }

    kx::DataSource *DataSource() const;
    // Binds the strip (the same source again only clears slot 1 and re-arranges).
    void SetDataSource(kx::DataSource *source);
    QObject *dataSourceObject() const;
    void setDataSourceObject(QObject *source);
    KxnDBGrid *DBGrid() const;
    void SetDBGrid(KxnDBGrid *grid);
    QObject *dbGridObject() const;
    void setDBGridObject(QObject *grid);
    int LeftMargin() const { return m_leftMargin; }
    void SetLeftMargin(int margin);

    bool isSearchByLocate = false;
    QString NonSortFlds;     // "[NAME][CODE]": not offered; a first field named here is located
    QString LocateOnlyFlds;  // "[NAME]": a first field named here is located, never searched by SQL
    QString PrefOrderFlds;
    QString ExtraSQLWhere;
    std::shared_ptr<KxnXMLTbSchema> TbSchema;
    bool isUseTbSchema = false;
    KxnDBIsPnlOnFieldChanged OnFieldChanged;
    KxnDBIsPnlOnGetTbNa OnGetTbNa;

    // --- slots and controls ---------------------------------------------------------
    QString SlotField(int slot) const { return m_fields.at(slot); }       // 0-based
    QString SlotExpression(int slot) const { return m_exprs.at(slot); }
    void SetSlotField(int slot, const QString &fieldName);               // as the chooser does
    KxnEdit *TextEdit(int slot) const { return m_edits.at(slot); }
    KxnDateEdit *DateEdit(int slot) const { return m_dates.at(slot); }
    KxnCapsuleBtn *Chooser(int slot) const { return m_choosers.at(slot); }
    KxnCapsuleBtn *SearchButton() const { return m_searchBtn; }
    KxnCapsuleBtn *CountButton() const { return m_countBtn; }
    KxnChkbox *MatchBox() const { return m_matchBox; }
    KxnChkbox *DescBox() const { return m_descBox; }
    QMenu *FieldMenu() const { return m_menu; }
    bool isTwoRows() const { return m_twoRows; }
    // The top of the row under the slots, where the strip's owner places its buttons.
    int ButtonRowTop() const { return m_twoRows ? 52 : 27; }
    // Whether the slot is left out of a strip too narrow for it (it then does not search).
    bool isSlotLeftOut(int slot) const { return m_slotOut.at(slot); }

    // --- operations ---------------------------------------------------------------------
    // Runs the search as Enter does; false when it was refused or failed (reported).
    bool Search();
    // The search of the "速 查" button while slot 1 shows its date edit: the same search as
    // Enter (every slot counts).
    bool DateSearch();
    // Fills the field menu for a slot (as its chooser does) without showing it.
    void BuildFieldMenu(int slot);
    void ShowCount();
    // The table name that qualifies field names.
    QString TableName() const;
    // The last search's statement error or refusal (empty after a good search).
    QString LastError() const { return m_lastError; }

Q_SIGNALS:
    // The slots were laid out again (the strip may have changed to or from two rows).
    void Arranged();

protected:
    virtual void DoFieldChanged(QObject *sender, kx::Field *curField);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class CountLink;
    void createControls();
    void bind();
    void applyDefaultScheme();
    void resolveExpressions(bool applyOrder);
    void applyOrder();
    void arrange();
    // Places the slots, "速 查", "精确" and the count with edits of that width, choosers no
    // wider than chooserCap (0: as wide as their captions) and the first slotsInRow slots
    // of the first row (the rest left out); answers where the first row ends.
    int placeControls(int editWidth, int chooserCap, int slotsInRow);
    void showEditorOf(int slot, bool focus);
    void chooseField(int slot, kx::Field *field);
    void popupChooser(int slot);
    kx::DataSet *dataSet() const;
    int dataState() const;
    bool isLocateMode() const;
    bool locate();
    bool runSql(const QString &where, bool clearOrder);
    // The common frame of a search: one at a time, expressions resolved, errors reported.
    bool guardedSearch(const std::function<bool(kx::DataSet *ds, bool locateMode)> &work);
    bool fieldInList(const QString &list, const QString &fieldName) const;
    static QString typedText(const QLineEdit *edit);
    QString qualifier() const;
    void editEntered(QWidget *edit);
    void editLeft(QWidget *edit);
    bool fail(const QString &text);

    KxnMsgObj *m_msgObj = nullptr;
    QPointer<kx::DataSource> m_source;
    QPointer<KxnDBGrid> m_grid;
    int m_leftMargin = 8;
    std::array<QString, SlotCount> m_fields, m_exprs;
    std::array<KxnCapsuleBtn *, SlotCount> m_choosers{};
    std::array<KxnEdit *, SlotCount> m_edits{};
    std::array<KxnDateEdit *, SlotCount> m_dates{};
    std::array<bool, SlotCount> m_slotOut{};   // left out of a strip too narrow for it
    KxnChkbox *m_matchBox = nullptr;
    KxnChkbox *m_descBox = nullptr;
    KxnCapsuleBtn *m_searchBtn = nullptr;
    KxnCapsuleBtn *m_countBtn = nullptr;
    QMenu *m_menu = nullptr;
    int m_menuSlot = 0;
    bool m_locateOnly = false;
    bool m_twoRows = false;
    bool m_searching = false;
    bool m_savedKeyPreview = true;
    QPointer<QWidget> m_keyPreviewForm;
    QString m_lastError;
    std::unique_ptr<CountLink> m_countLink;
};
