#pragma once
// kx::ScriptEditor: the designer's editor of an object's script (the lines the
// engine runs before the object prints). OK changes it through the document (one
// undo step); a script that may not be edited opens read-only.

#include <QDialog>

class QPlainTextEdit;

namespace kx {

class DesignDocument;
class ReportView;

class ScriptEditor : public QDialog
{
    Q_OBJECT
public:
    ScriptEditor(DesignDocument &document, ReportView &view, QWidget *parent = nullptr);
    QPlainTextEdit *editor() const { return m_text; }
    void accept() override;
    static bool edit(DesignDocument &document, ReportView &view, QWidget *parent = nullptr);

private:
    DesignDocument &m_document;
    ReportView &m_view;
    QPlainTextEdit *m_text;
};

} // namespace kx
