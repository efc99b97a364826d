/*
 * Shows an object's script lines in a fixed-width text box and, on OK, writes them back through
 * the document; edit() runs the dialog modally inside the document's changedBy and returns that
 * call's result. The box is read-only when the document does not allow a change of the "Script"
 * property, and then OK writes nothing back.
 */
#include "platform/report/designer/ScriptEditor.h"

#include "platform/report/designer/DesignDocument.h"
#include "platform/report/model/ReportView.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kx {

ScriptEditor::ScriptEditor(DesignDocument &document, ReportView &view, QWidget *parent)
    : QDialog(parent)
    , m_document(document)
    , m_view(view)
{
    setObjectName(QStringLiteral("ScriptEditor"));
    setWindowTitle(QStringLiteral("脚本编辑 - %1").arg(view.name()));
    resize(560, 360);
    auto *layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("ScriptText"));
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The lines are joined with newlines for editing and split again on OK, so a script of three
    // lines comes back as three lines.
    m_text->setPlainText(view.script().join(u'\n'));
    m_text->setReadOnly(!document.canChange(&view, QStringLiteral("Script")));
    layout->addWidget(m_text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ScriptEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ScriptEditor::reject);
}

void ScriptEditor::accept()
{
    if (!m_text->isReadOnly()) {
        const QString text = m_text->toPlainText();
        // An empty box becomes an empty list rather than one empty line, since splitting "" would
        // give [""].
        m_document.setScript(&m_view, text.isEmpty() ? QStringList() : text.split(u'\n'));
    }
    QDialog::accept();
}

bool ScriptEditor::edit(DesignDocument &document, ReportView &view, QWidget *parent)
{
    // The editor lives on the stack inside the lambda, so it is destroyed before changedBy
    // returns.
    return document.changedBy([&] {
        ScriptEditor editor(document, view, parent);
        editor.exec();
    });
}

} // namespace kx
