#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class KxnMsgObj;
class KxnNavigatorBtn;
class KxnPrcCaptionBtn;
class KxnSeparaterBtn;

// The framework's toolbar of free function buttons. UseButtons lists "NAME=Caption"
// lines ("-" as caption: a separator); every click is written to the process's
// activity log and reported by OnBtnClick with the NAME as written.
//
// The process is any object with the published "Name" and "Caption" (and
// optionally "Form") and an invokable LogAction(QString kind, QString text); the
// parent form may offer an invokable QString GetCurrentERI().
class KxnNavigator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString PrcCaption READ prcCaption WRITE setPrcCaption)
    Q_PROPERTY(QString Diagram READ diagram WRITE setDiagram)
    Q_PROPERTY(QStringList UseButtons READ useButtons WRITE setUseButtons)
    Q_PROPERTY(bool isVertical READ isVertical WRITE setVertical)
    Q_PROPERTY(int DefaultBtnWidth READ defaultBtnWidth WRITE setDefaultBtnWidth)
    Q_PROPERTY(int DefaultBtnHeight READ defaultBtnHeight WRITE setDefaultBtnHeight)
    Q_PROPERTY(KxnNavGenDefinitionType GenDefinitionType READ genDefinitionType WRITE setGenDefinitionType)
    Q_PROPERTY(bool GenDefinition READ genDefinition WRITE setGenDefinition)
    Q_PROPERTY(QObject *Process READ process WRITE setProcess)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QObject *KxMsgObj READ kxMsgObj)
public:
    enum KxnNavGenDefinitionType { kxgdtRepository, kxgdtFile };
    Q_ENUM(KxnNavGenDefinitionType)

    // The extra-rights test of a process's buttons (right "X" shows a button);
    // none installed: every button is allowed.
    using RightsCheck = std::function<bool(const QString &process, const QString &button, const QString &right)>;
    static void SetRightsCheck(RightsCheck check);

    explicit KxnNavigator(QWidget *parent = nullptr);
    ~KxnNavigator() override;

    QString prcCaption() const;
    void setPrcCaption(const QString &caption);
    QString diagram() const;
    void setDiagram(const QString &diagram);
    QStringList useButtons() const { return m_useButtons; }
    void setUseButtons(const QStringList &lines);
    bool isVertical() const { return m_vertical; }
    void setVertical(bool on);
    int defaultBtnWidth() const { return m_btnWidth; }
    void setDefaultBtnWidth(int w);
    int defaultBtnHeight() const { return m_btnHeight; }
    void setDefaultBtnHeight(int h);
    KxnNavGenDefinitionType genDefinitionType() const { return m_genType; }
    void setGenDefinitionType(KxnNavGenDefinitionType t) { m_genType = t; }
    bool genDefinition() const { return false; }
    void setGenDefinition(bool) {}   // the design-time generator has no run-time effect
    QObject *process() const { return m_process; }
    void setProcess(QObject *process);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    QObject *kxMsgObj() const;

    void SetButtonVisible(const QString &name, bool isVisible);
    void SetButtonCaption(const QString &name, const QString &caption);
    KxnNavigatorBtn *FindButton(const QString &name) const;
    void BuildButtons();
    void ArrangeButtons();

    // Buttons and separators in toolbar order (hidden ones included), head first.
    QList<KxnNavigatorBtn *> orderedItems() const;
    int positionOf(const KxnNavigatorBtn *item) const;
    KxnPrcCaptionBtn *captionButton() const { return m_captionBtn; }
    KxnSeparaterBtn *headSeparator() const { return m_headSep; }
    KxnNavigatorBtn *headSpacer() const { return m_headSpacer; }
    // The button definition: the UseButtons lines each followed by ";".
    QString FuncBtnDef() const;

Q_SIGNALS:
    void OnBtnClick(QObject *sender, const QString &tBtnName);
    void OnProcessChanged();

protected:
    bool event(QEvent *e) override;

private:
    static QString namePart(const QString &line);
    static QString valuePart(const QString &line);
    QString captionOf(const QString &upperName) const;
    void BtnClick(KxnNavigatorBtn *button);
    void parented();

    KxnMsgObj *m_msgObj = nullptr;
    QHBoxLayout *m_layout;
    QStringList m_useButtons;
    QList<QPair<QString, QPointer<KxnNavigatorBtn>>> m_buttons;   // upper-cased NAME -> button
    KxnPrcCaptionBtn *m_captionBtn;
    KxnSeparaterBtn *m_headSep;
    KxnNavigatorBtn *m_headSpacer;
    QList<KxnNavigatorBtn *> m_head;   // order of the head items
    bool m_vertical = true;
    int m_btnWidth = 34;
    int m_btnHeight = 60;
    KxnNavGenDefinitionType m_genType = kxgdtFile;
    QPointer<QObject> m_process;
    QColor m_color;
    bool m_builtWithImages = false;
};
