#pragma once

// TKxnRptDlgInfo: the report settings window ("报表设定"). It offers the templates of
// a folder whose names hold the report's process name ("报表格式选择"), the folder
// ("路径设定": typed and confirmed with Enter, or chosen with its button), the footer
// article code and its line count ("表尾条文代码", "表尾条文行数", only when the report
// uses footer articles), and whether drill-down fields are marked ("标示外键查询栏位").
// The toolbar's "OK" closes it with OK, any other button with Cancel.
//
// Templates are listed by their whole base name ("SALES.v2.frf" shows as "SALES.v2"),
// sorted by name; the extension ".frf" is matched in any case ("SALES02.FRF"), and the
// chosen template keeps its file's own name. A folder that does not exist gives "路径不存在!" and the list keeps
// what it had.

#include <QDialog>

#include <functional>

class KxnBtnEdit;
class KxnChkbox;
class KxnImgEdit;
class KxnLabel;
class KxnNavigator;
class KxnSpinEdit;

class TKxnRptDlgInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TKxnRptDlgInfo(QWidget *parent = nullptr);

    KxnNavigator *KxnNavigator1;
    KxnLabel *KxnLabel1;
    KxnBtnEdit *KxnBtnEditBtnArt;
    KxnLabel *KxnLabel2;
    KxnSpinEdit *KxnSpinEditBtnLineCount;
    KxnLabel *KxnLabel3;
    KxnImgEdit *KxnImgEditRptList;
    KxnLabel *KxnLabel4;
    KxnBtnEdit *KxnBtnEditDir;
    KxnChkbox *KxnChkboxHyperForeigner;

    static QString MissingFolderText() { return QStringLiteral("路径不存在!"); }

    // Fills the window: the article fields from the report's settings row (when
    // useArticle; hidden otherwise), the folder (the settings row's template folder
    // when none is given, the system's report folder when that is empty too), and the
    // list of templates with fileName (or the stored template) selected.
    void InitDialog(int prcNr, const QString &prcName, bool useArticle, const QString &folder,
                    const QString &fileName);
    // Lists the templates of the folder edit's folder; raises KxnRuntimeError with
    // "路径不存在!" when it does not exist.
    void FillTemplateList(const QString &fileName);
    // The folder now shown (with a trailing '/') and the description of the chosen
    // template (its base name); empty when none is chosen.
    QString Folder() const;
    QString SelectedTemplate() const;
    // The chosen template's file name as it is in the folder ("SALES02.FRF"); empty
    // when none is chosen.
    QString SelectedTemplateFile() const;
    // Whether the user changed the article code or line count from what InitDialog
    // showed (a value left alone is not a choice).
    bool ArticleCodeChanged() const;
    bool LineCountChanged() const;
    int ProcessNr() const { return m_prcNr; }
    QString ProcessName() const { return m_prcName; }

    // Chooses the folder (its button): QFileDialog unless a host or a test sets it.
    std::function<QString(const QString &current)> OnBrowseFolder;

public Q_SLOTS:
    void KxnNavigator1BtnClick(QObject *sender, const QString &name);
    void KxnBtnEditDirButtonClick();
    // Enter in the folder edit.
    void KxnBtnEditDirReturn();

private:
    bool useFolder(const QString &folder);

    int m_prcNr = 0;
    QString m_prcName;
    bool m_useArticle = false;
    QString m_folder;
    QStringList m_files; // the listed templates' file names, in list order
    QString m_shownArtCode;
    int m_shownLineCount = 0;
};
