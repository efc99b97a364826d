#pragma once
// kx::DesignerKinds: what an object kind adds to the report designer: entries of
// its objects' pop-up menu and an editor opened for them (a double click, or "编辑"
// in the menu). A library that registers an add-in kind (ReportObjectKind) sets
// these beside it; a change it makes to the template is wrapped in the document's
// beforeChange()/afterChange(), so it is undone like any other.

#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace kx {

class DesignDocument;
class ReportView;

class DesignerKinds
{
public:
    using Popup = std::function<void(QMenu &menu, DesignDocument &document, ReportView &view)>;
    // Answers whether the view was changed.
    using Editor = std::function<bool(QWidget *parent, DesignDocument &document, ReportView &view)>;

    static void setPopup(const QString &kind, Popup popup);
    static Popup popup(const QString &kind);
    static void setEditor(const QString &kind, Editor editor);
    static Editor editor(const QString &kind);
};

} // namespace kx
