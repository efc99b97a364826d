/*
 * Edits a copy of the grid-link print styles in a dialog. The list shows every name from
 * KxnGridLinkStyles::StyleNames. The colour and font buttons change the selected style through
 * changeStyle, which starts from CurrentStyle (the stored style, or the defaultStyle callback's
 * result for an unassigned name), stores the result and calls showStyles to bold the assigned
 * names. Option check boxes are made from ForEachOption and write back to m_styles when toggled.
 * The pickers go through OnChooseColor and OnChooseFont when those are set, so tests can answer
 * them. OK and Cancel only close the dialog; the caller reads Styles().
 */
#include "framework/ui/panels/KxGridLinkDesigner.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The captions of the options, by key.
QString gridLinkOptionCaption(const QString &key)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("Caption"), QStringLiteral("标题")},       {QStringLiteral("BandHeaders"), QStringLiteral("区段标题")},
        {QStringLiteral("FilterBar"), QStringLiteral("过滤列")},    {QStringLiteral("Footers"), QStringLiteral("页脚")},
        {QStringLiteral("Headers"), QStringLiteral("栏位标题")},    {QStringLiteral("ExpandButtons"), QStringLiteral("展开按钮")},
        {QStringLiteral("GroupFooters"), QStringLiteral("分组页脚")}};
    // An unknown key shows as its own text, so an option "Totals" is captioned "Totals".
    return captions.value(key, key);
}

} // namespace

TKxGridLinkDesigner::TKxGridLinkDesigner(const KxnGridLinkStyles &styles,
                                         std::function<KxnPrintStyle(const QString &styleName)> defaultStyle,
                                         QWidget *parent)
    : QDialog(parent)
    , m_styles(styles)
    , m_default(std::move(defaultStyle))
{
    setObjectName(QStringLiteral("KxGridLinkDesigner"));
    setWindowTitle(QStringLiteral("报表设定"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    lbxStyles = new QListWidget(this);
    lbxStyles->setObjectName(QStringLiteral("lbxStyles"));
    for (const QString &name : KxnGridLinkStyles::StyleNames())
        lbxStyles->addItem(name);
    top->addWidget(lbxStyles, 1);
    auto *styleButtons = new QVBoxLayout;
    auto button = [this, styleButtons](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        styleButtons->addWidget(b);
        return b;
    };
    btnColor = button("btnColor", QStringLiteral("背景颜色..."));
    btnFontColor = button("btnFontColor", QStringLiteral("文字颜色..."));
    btnFont = button("btnFont", QStringLiteral("字体..."));
    btnClear = button("btnClear", QStringLiteral("不指定"));
    styleButtons->addStretch();
    top->addLayout(styleButtons);
    layout->addLayout(top);

    auto *options = new QHBoxLayout;
    QHash<QString, QGroupBox *> groups;
    groups.insert(QStringLiteral("OptionsView"), new QGroupBox(QStringLiteral("列印项目"), this));
    groups.insert(QStringLiteral("OptionsOnEveryPage"), new QGroupBox(QStringLiteral("每页列印"), this));
    // Each group gets a vertical layout here, so the option loop below can add boxes through
    // g->layout().
    for (QGroupBox *g : {groups.value(QStringLiteral("OptionsView")), groups.value(QStringLiteral("OptionsOnEveryPage"))}) {
        new QVBoxLayout(g);
        options->addWidget(g);
    }
    layout->addLayout(options);
    auto *formatting = new QHBoxLayout;
    chkNativeStyles = new QCheckBox(QStringLiteral("使用原生样式"), this);
    chkNativeStyles->setObjectName(QStringLiteral("chkNativeStyles"));
    btnGridLineColor = new QPushButton(QStringLiteral("格线颜色..."), this);
    btnGridLineColor->setObjectName(QStringLiteral("btnGridLineColor"));
    formatting->addWidget(chkNativeStyles);
    formatting->addWidget(btnGridLineColor);
    formatting->addStretch();
    layout->addLayout(formatting);
    // Options of OptionsView or OptionsOnEveryPage get a box in their group; an option of any
    // other section is bound to chkNativeStyles, and if there are several such options the last
    // one's name and value are what the box shows.
    m_styles.ForEachOption([&](const QString &section, const QString &key, bool &value) {
        QCheckBox *box = nullptr;
        if (QGroupBox *g = groups.value(section)) {
            box = new QCheckBox(gridLinkOptionCaption(key), g);
            g->layout()->addWidget(box);
        } else {
            box = chkNativeStyles;
        }
        box->setObjectName(QStringLiteral("chk%1%2").arg(section, key));
        box->setChecked(value);
        m_options.append({section + u'/' + key, box});
        // Section and key are captured by value; the toggle walks all options again and sets only
        // the matching one. Because m_styles changes at once, Styles() carries the edit even when
        // the dialog is cancelled, so callers decide by the dialog's result.
        connect(box, &QCheckBox::toggled, this, [this, section, key](bool on) {
            m_styles.ForEachOption([&](const QString &s, const QString &k, bool &v) {
                if (s == section && k == key)
                    v = on;
            });
        });
    });

    auto *buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnColor, &QPushButton::clicked, this, [this] {
        const QColor c = chooseColor(TColorToQColor(CurrentStyle().Color));
        // An invalid colour means the chooser was cancelled, and the style is left as it was.
        if (c.isValid())
            changeStyle([&](KxnPrintStyle &s) { s.Color = QColorToTColor(c); });
    });
    connect(btnFontColor, &QPushButton::clicked, this, [this] {
        const QColor c = chooseColor(TColorToQColor(CurrentStyle().FontColor));
        if (c.isValid())
            changeStyle([&](KxnPrintStyle &s) {
                s.FontColor = QColorToTColor(c);
                // The text colour follows the font colour, so the two always match after this
                // button.
                s.TextColor = s.FontColor;
            });
    });
    connect(btnFont, &QPushButton::clicked, this, [this] {
        QFont f = CurrentStyle().Font();
        bool ok = false;
        // The hook edits f in place and returns whether it was accepted.
        if (OnChooseFont)
            ok = OnChooseFont(f);
        else
            f = QFontDialog::getFont(&ok, f, this, windowTitle());
        if (ok)
            changeStyle([&](KxnPrintStyle &s) { s.SetFont(f); });
    });
    connect(btnClear, &QPushButton::clicked, this, [this] {
        // Removing the entry makes the style unassigned again, so CurrentStyle falls back to
        // m_default and the name loses its bold.
        m_styles.Styles.remove(CurrentStyleName());
        showStyles();
    });
    connect(btnGridLineColor, &QPushButton::clicked, this, [this] {
        // The grid line colour is not part of any style, so the list is not redrawn.
        const QColor c = chooseColor(TColorToQColor(m_styles.GridLineColor));
        if (c.isValid())
            m_styles.GridLineColor = QColorToTColor(c);
    });
    // Selecting the first row gives the style buttons a current name from the start; with no
    // names, changeStyle returns without doing anything.
    lbxStyles->setCurrentRow(0);
    showStyles();
}

QCheckBox *TKxGridLinkDesigner::optionBox(const QString &section, const QString &key) const
{
    // Searches linearly for "section/key" and returns null for an option that was never made.
    for (const auto &o : m_options)
        if (o.first == section + u'/' + key)
            return o.second;
    return nullptr;
}

QString TKxGridLinkDesigner::CurrentStyleName() const
{
    return lbxStyles->currentItem() ? lbxStyles->currentItem()->text() : QString();
}

KxnPrintStyle TKxGridLinkDesigner::CurrentStyle() const
{
    const QString name = CurrentStyleName();
    const auto it = m_styles.Styles.constFind(name);
    if (it != m_styles.Styles.constEnd())
        return *it;
    // Without a defaultStyle callback, an unassigned name reads as a default-constructed style.
    return m_default ? m_default(name) : KxnPrintStyle();
}

QColor TKxGridLinkDesigner::chooseColor(const QColor &current)
{
    return OnChooseColor ? OnChooseColor(current) : QColorDialog::getColor(current, this, windowTitle());
}

void TKxGridLinkDesigner::changeStyle(const std::function<void(KxnPrintStyle &)> &change)
{
    const QString name = CurrentStyleName();
    if (name.isEmpty())
        return;
    KxnPrintStyle style = CurrentStyle(); // a style not assigned yet starts from its look
    change(style);
    // insert overwrites the entry already stored under this name.
    m_styles.Styles.insert(name, style);
    showStyles();
}

void TKxGridLinkDesigner::showStyles()
{
    for (int i = 0; i < lbxStyles->count(); ++i) {
        QListWidgetItem *item = lbxStyles->item(i);
        QFont f = item->font();
        f.setBold(m_styles.Styles.contains(item->text()));
        item->setFont(f);
        // The assigned flag is also stored as a bool under Qt::UserRole, so it can be read without
        // looking at the font.
        item->setData(Qt::UserRole, m_styles.Styles.contains(item->text()));
    }
}
