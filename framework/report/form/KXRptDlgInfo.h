#pragma once

// KxnRptDialogInfo: the report settings component of a report form. Prepare() adds
// the "设定" button (and a separator) in front of "CLOSE" on the form's toolbar and
// makes the form apply the user's choices after each settings load; the button opens
// the settings window (TKxnRptDlgInfo). The choices (template, footer article code
// and line count, marked drill-down fields) hold for the life of the form and are
// not written to the database: they override the form's settings each time it loads
// them.
//
// A chosen template is kept with its whole file name ("SALES.v2.frf" stays itself),
// and its folder becomes a folder the form may load templates from. The article code
// reaches the database only as a bound value.
//
// The report form makes one through the class registry (Register()) when it has none.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TKxnRptDlgInfo;
class TKxnRptForm;

class KxnRptDialogInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Navigator READ navigator WRITE setNavigator)
    Q_PROPERTY(QString BtnCaption MEMBER BtnCaption)
    Q_PROPERTY(bool CreateSeparate MEMBER CreateSeparate)
    Q_PROPERTY(bool isUseRptArticle MEMBER isUseRptArticle)
    Q_PROPERTY(bool isHyperForeigner MEMBER isHyperForeigner)

public:
    explicit KxnRptDialogInfo(QObject *owner = nullptr);
    ~KxnRptDialogInfo() override;

    // Registers the class "KxnRptDialogInfo" with the class registry.
    static void Register();

    QObject *navigator() const { return m_navigator; }
    void setNavigator(QObject *navigator) { m_navigator = navigator; }

    // The button's caption; the button always shows "设定".
    QString BtnCaption = QStringLiteral("设定");
    bool CreateSeparate = true;
    bool isUseRptArticle = false;
    bool isHyperForeigner = false;
    // When set, the settings button fires it instead of opening the window.
    std::function<void(KxnRptDialogInfo *sender)> OnCreateForm;
    // When set, it replaces the transfer of the choices into the form's settings.
    std::function<void(TKxnRptForm *form)> OnInitRptInfo;

    // The choices so far; empty when none was made.
    QString ChosenTemplate() const { return m_template; }
    QString ChosenArtCode() const { return m_artCode; }
    QString ChosenLineCount() const { return m_lineCount; }
    TKxnRptForm *Form() const { return m_form; }

    Q_INVOKABLE void Prepare();
    Q_INVOKABLE void HandleBtnClick(QObject *toolbar, const QString &btnName);
    void ShowSettings();
    // Puts the choices into the form's settings (ARTCODE, ARTMODE, TEMPFILE).
    void ApplyChoices(TKxnRptForm *form);
    // The window's choices after it closed with OK.
    void TakeChoices(const TKxnRptDlgInfo &window);
    // Runs the settings window (a test replaces it to answer without showing it).
    std::function<int(TKxnRptDlgInfo &window)> OnExecWindow;

private:
    QPointer<QObject> m_navigator;
    QPointer<TKxnRptForm> m_form;
    QString m_template;
    QString m_artCode;
    QString m_lineCount;
};
