#pragma once
// kx::ReportScript: the script language of bands and memos, parsed once:
//   begin ... end            statements, ";" between them optional
//   Name := expression        a special variable (CURY), a property of the object
//                             that runs the script (Height, Visible), or a variable
//   Object.Prop := expression a property of another object of the report
//   Function(a, b)            a function called for what it does, its result dropped
//   Object.Method(a, b)       a method of an object of the report (a picture's LoadFromFile)
//   if condition then statement [else statement]
// Expressions are those of ExprParser; [expression] reads a variable expression.
// Statements nest at most ExprNode::kMaxDepth levels (expressions inside count too).

#include "platform/report/expr/ExprContext.h"
#include "platform/report/expr/ExprNode.h"

#include <QStringList>

#include <memory>

namespace kx {

class ScriptContext : public ExprContext
{
public:
    // owner is empty for a bare name. Throws ReportError when the target is unknown.
    virtual void assign(const QString &owner, const QString &name, const QVariant &value) = 0;
    // Object.Method(args). Throws ReportError when there is no such object or method
    // (the base knows none).
    virtual void callMethod(const QString &owner, const QString &method, const QVariantList &args);
};

class ReportScript
{
public:
    // Throws ReportError for a script that does not parse.
    static ReportScript parse(const QStringList &lines);
    bool isEmpty() const { return !m_root; }
    void run(ScriptContext &context) const;

    struct Statement;

private:
    std::shared_ptr<Statement> m_root;
};

} // namespace kx
