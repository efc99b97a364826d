#pragma once
// kx::MemoTemplate: a memo's text parsed once: literal text and [expressions]. A "["
// without its closing "]" stays literal text; brackets inside an expression nest and
// quotes inside it are respected.

#include "platform/report/expr/ExprNode.h"

#include <QList>
#include <QString>

namespace kx {

class ExprContext;

class MemoTemplate
{
public:
    struct Part
    {
        QString text;   // literal text, or the expression's source
        ExprPtr expr;   // null for literal text
    };

    // Throws ReportError for an expression that does not parse.
    static MemoTemplate parse(const QString &text);

    // The text with every expression replaced by its value, formatted with the
    // display format (Delphi masks: numbers by FormatFloat, dates by FormatDateTime).
    // With escape, every value's text goes through it (values inserted into HTML).
    QString evaluate(ExprContext &context, const QString &format = QString(),
                     QString (*escape)(const QString &) = nullptr) const;
    bool uses(const QString &name) const;
    bool hasExpressions() const;
    const QList<Part> &parts() const { return m_parts; }

    static QString formatValue(const QVariant &value, const QString &format);

private:
    QList<Part> m_parts;
};

} // namespace kx
