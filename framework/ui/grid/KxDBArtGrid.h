#pragma once

// KxnDBArticleGrid: the clauses (条文) of a business document, numbered text lines
// printed at its top (ArticleType atTop, TYPE '0') or at its bottom (atBottom, TYPE '1').
// Each clause is a row of VCHRART (ERI, SRCERI = the document's ERI, TYPE, SERIAL,
// STRING); ready-made clause sets are ARTICLE1 (ERI, CODE, NAME) with their lines in
// ARTICLE2 (MASTERI, STRING, SERIAL).
//
// The grid shows its own query of VCHRART (ArtQuery, cached updates, on the connection
// of the document's data set) and follows the document's data controller (DBController)
// through its "DBCtl." notifications:
//
//   - the clauses of the document shown are loaded when the document changes (a grid out
//     of sight, on a page not chosen, reads them when it shows or when its query is asked
//     for); a document without ERI has none;
//   - a new document starts with one empty clause, or with the clause set whose CODE the
//     first row of InitialSystem.InitialField names;
//   - a cloned document gets copies of the source's clauses under new ERIs;
//   - the lines are numbered 1, 2, 3 ... in the order shown after every change, and once
//     after a whole clause set came in;
//   - a cancel reads the stored clauses again;
//   - a document transferred into the grid's form (not applied by itself) brings the
//     source document's clauses of the grid's type, saved with the document.
//
// The grid is a detail of the document: it registers with the document's data set as
// one of its clients (with an ADO query, one of its chains) and so hears its save and
// delete. The clause rows are written inside the document's save ("SlaveRealPost") and
// deleted inside its delete, on the same connection and in the same transaction; a
// clause that cannot be written fails the save, which is rolled back whole. They count
// as written once the document's transaction has committed ("CommitUpdates").
//
// Clauses are edited only while the document is: the text column takes typing (its
// button, or a double click, picks a clause set through the lookup window), the line
// number never. Its own popup menu offers "刷新条文", "追加条文" and "删除条文" in place of
// the layout menu; no saved layout and no field rights apply to it.

#include "framework/ui/grid/KXDBGrid.h"

#include <QPointer>
#include <QString>

class ExtQuery;
class KxnDBController;
class KxnMsgObj;
class QLineEdit;

namespace kx {
class DataSet;
class DataSource;
class UpdateResolver;
} // namespace kx

class KxnDBArticleGrid : public KxnDBGrid
{
    Q_OBJECT
    Q_PROPERTY(KxnArticleType ArticleType READ ArticleType WRITE SetArticleType)
    Q_PROPERTY(QObject *DBController READ dbControllerObject WRITE setDBControllerObject)
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(QString InitialSystem READ InitialSystem WRITE SetInitialSystem)
    Q_PROPERTY(QString InitialField READ InitialField WRITE SetInitialField)
    Q_PROPERTY(QObject *ArtQuery READ artQueryObject)
    Q_PROPERTY(QString SerialColumnCap READ SerialColumnCap WRITE SetSerialColumnCap)
    Q_PROPERTY(QString StringColumnCap READ StringColumnCap WRITE SetStringColumnCap)

public:
    enum KxnArticleType { atTop, atBottom };
    Q_ENUM(KxnArticleType)
    // Commands of the clause menu (the items' tags).
    enum ArticleCommand { cmdRefreshArticles = 0, cmdAppendArticle = 15, cmdDeleteArticle = 16 };

    explicit KxnDBArticleGrid(QWidget *parent = nullptr);
    ~KxnDBArticleGrid() override;

    // The clause grid's own message endpoint (the controller and the document's data set
    // talk to it).
    QObject *KxMsgObj() const;

    KxnArticleType ArticleType() const { return m_type; }
    void SetArticleType(KxnArticleType type);
    // The TYPE value of the grid's clauses: "0" top, "1" bottom.
    QString typeValue() const;
    KxnDBController *DBController() const;
    // Registers with the controller (after leaving a controller it had); not while loading.
    void SetDBController(KxnDBController *controller);
    QObject *dbControllerObject() const;
    void setDBControllerObject(QObject *controller);
    QString InitialSystem() const { return m_initialSystem; }
    void SetInitialSystem(const QString &table) { m_initialSystem = table; }
    QString InitialField() const { return m_initialField; }
    void SetInitialField(const QString &field) { m_initialField = field; }
    // The clause query, holding the current document's clauses (read now if the grid put
    // that off while hidden).
    ExtQuery *ArtQuery() const;
    QObject *artQueryObject() const;
    QString SerialColumnCap() const { return m_serialCap; }
    void SetSerialColumnCap(const QString &caption);
    QString StringColumnCap() const { return m_stringCap; }
    void SetStringColumnCap(const QString &caption);

    // Component loading: properties set between beginLoading() and Loaded() take effect
    // in Loaded(), which registers with the controller and shows the current document's
    // clauses (a document not open yet shows them when its controller opens it).
    void beginLoading() { m_loading = true; }
    void Loaded();

    // The ERI of the document whose clauses the grid holds (empty: none).
    QString DocumentERI() const;
    // Reads the clauses of the controller's current document (its stored ones).
    void LoadArticles();
    // Numbers the clauses 1, 2, 3 ... in the order shown.
    void Renumber();
    // Appends a clause (only while the document is edited).
    void AppendArticle();
    // Deletes the current clause (only while the document is edited, after the grid's
    // question); the one before it becomes current.
    void DeleteArticle();
    // Appends the lines of the clause set of that CODE, numbered once at the end.
    void LoadArticleSet(const QString &code);
    // Picks a clause set through the lookup window (only while the document is edited);
    // when the grid has clauses already, asks first whether to clear them.
    void PickArticleSet();

    // The clause menu and its commands.
    QMenu *ArticleMenu() const { return m_articleMenu; }
    void UpdateArticleMenu();
    void DoArticleCommand(int command);
    void PopupLayoutMenu(const QPoint &globalPos) override;

protected:
    // Clauses are edited while the document is: its DataState (else its state) is 2 or 3.
    bool isEditingData() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void handleArticleMsg(const QString &msg, const QVariant &arg);
    kx::DataSet *documentDataSet() const;
    QString currentDocumentERI() const;
    // Registers with the controller and the document's data set (once each).
    void attachToDocument();
    // The grid takes typing, appends and deletes while the document is edited, else it
    // selects rows.
    void followDocumentState();
    void detachFromDocument();
    void loadFor(const QString &documentERI);
    // Reads the clauses of the document shown if a change of document came while the grid
    // was hidden.
    void catchUp();
    // Reads the clauses of the document shown again (the refresh command, a change of
    // clause type): the current document's if the grid put off reading them.
    void readAgain();
    void newArticleRow();
    // Writes the text of an open cell editor into its clause.
    void commitCellEditor();
    // Posts the clause being edited; a new one nobody typed into is dropped.
    void settleArticleRow();
    void afterArticleChange();
    // Logs the failure's own text and shows it as the user reads it (showFailure).
    void reportArticleError(const QString &text, std::exception_ptr failure);
    void startNewDocument();
    void cloneArticles(const QString &sourceERI);
    void deleteAllArticles();
    // Writes the pending clauses inside the document's transaction.
    void writeArticles();
    QString initialSetCode() const;
    void fitStringColumn();

    KxnMsgObj *m_artMsgObj = nullptr;
    ExtQuery *m_query = nullptr;
    kx::DataSource *m_source = nullptr;
    std::unique_ptr<kx::UpdateResolver> m_resolver;
    KxnDBGridColumn *m_serialColumn = nullptr;
    KxnDBGridColumn *m_stringColumn = nullptr;
    QMenu *m_articleMenu = nullptr;
    QLineEdit *m_setCarrier = nullptr; // receives the code the lookup window picks
    QPointer<KxnDBController> m_controller;
    QPointer<KxnDBController> m_registeredController;
    QPointer<kx::DataSet> m_master; // the document's data set the grid listens to
    KxnArticleType m_type = atBottom;
    QString m_initialSystem, m_initialField;
    QString m_serialCap, m_stringCap;
    QString m_docERI;
    bool m_loading = false;
    bool m_posting = false;
    bool m_forceReload = false;
    // The document changed while the grid was hidden: its clauses are read when it shows
    // or when someone asks for them.
    bool m_behind = false;
    bool m_renumbering = false;
    bool m_bulk = false;
};
