/*
 * Parses a script into a tree of Statement nodes by recursive descent over ExprParser tokens, then
 * runs that tree against a ScriptContext. parse joins the lines and wraps the top-level statements
 * in an implicit Block. parseStatement chooses by its first token: "begin" gives a block, "if"
 * gives a conditional, and an identifier gives an assignment or a call. Expressions are evaluated
 * only when the script runs. Assignments, method calls and function calls are handed to the
 * context, which decides what each name means.
 */
#include "platform/report/expr/ReportScript.h"

#include "platform/report/expr/ExprParser.h"
#include "platform/report/model/ReportError.h"

namespace kx {

// A single node type serves every kind; only the fields noted for the node's kind are set.
struct ReportScript::Statement
{
    enum Kind { Block, If, Assign, Call } kind = Block;
    QList<std::shared_ptr<Statement>> body; // Block
    ExprPtr condition;                      // If
    std::shared_ptr<Statement> then, otherwise;
    QString owner, target; // Assign; Call: the function, or the object and its method
    ExprPtr value;
    QList<ExprPtr> args;   // Call
};

namespace {

using StmtPtr = std::shared_ptr<ReportScript::Statement>;

// Declared ahead because parseBlock and parseStatement call each other.
StmtPtr parseStatement(ExprParser &p);

StmtPtr parseBlock(ExprParser &p)
{
    auto s = std::make_shared<ReportScript::Statement>();
    s->kind = ReportScript::Statement::Block;
    p.expectKeyword(QStringLiteral("begin"));
    // The closing "end" is consumed after the loop; reaching the end of the input first is
    // reported as a parse error.
    while (!p.isKeyword(QStringLiteral("end"))) {
        if (p.atEnd())
            p.fail(QStringLiteral("missing 'end'"));
        if (p.isSymbol(QStringLiteral(";"))) {
            p.next();
            continue;
        }
        // ";" between statements is optional: the scripts templates carry separate
        // statements by line breaks too, and a statement ends where an expression
        // cannot go on.
        s->body.append(parseStatement(p));
    }
    p.next();
    return s;
}

StmtPtr parseStatement(ExprParser &p)
{
    // Blocks and if statements nest by recursion: limited as expressions are.
    ExprParser::DepthGuard guard(p);
    if (p.isKeyword(QStringLiteral("begin")))
        return parseBlock(p);
    auto s = std::make_shared<ReportScript::Statement>();
    // A nested if parses its own "else" first, so an else binds to the innermost if.
    if (p.isKeyword(QStringLiteral("if"))) {
        p.next();
        s->kind = ReportScript::Statement::If;
        s->condition = p.parseExpression();
        p.expectKeyword(QStringLiteral("then"));
        s->then = parseStatement(p);
        if (p.isKeyword(QStringLiteral("else"))) {
            p.next();
            s->otherwise = parseStatement(p);
        }
        return s;
    }
    // For "Memo1.Visible := False", t is "Memo1", and the dot branch turns it into owner "Memo1"
    // with target "Visible". For a bare name, owner stays empty.
    const ExprParser::Token t = p.next();
    if (t.kind != ExprParser::Ident)
        p.fail(QStringLiteral("statement expected"));
    s->kind = ReportScript::Statement::Assign;
    s->target = t.text;
    if (p.isSymbol(QStringLiteral("."))) {
        p.next();
        const ExprParser::Token m = p.next();
        if (m.kind != ExprParser::Ident)
            p.fail(QStringLiteral("property name expected after '%1.'").arg(t.text));
        s->owner = t.text;
        s->target = m.text;
    }
    // A "(" right after the name makes the statement a call; without one, ":=" is required.
    if (p.isSymbol(QStringLiteral("("))) {
        // A call whose result is not used: a function, or a method of an object.
        p.next();
        s->kind = ReportScript::Statement::Call;
        if (!p.isSymbol(QStringLiteral(")"))) {
            s->args.append(p.parseExpression());
            while (p.isSymbol(QStringLiteral(","))) {
                p.next();
                s->args.append(p.parseExpression());
            }
        }
        p.expectSymbol(QStringLiteral(")"));
        return s;
    }
    p.expectSymbol(QStringLiteral(":="));
    s->value = p.parseExpression();
    return s;
}

void run(const ReportScript::Statement &s, ScriptContext &ctx)
{
    switch (s.kind) {
    case ReportScript::Statement::Block:
        for (const auto &b : s.body)
            run(*b, ctx);
        return;
    case ReportScript::Statement::If:
        // The condition goes through toBool. A false condition with no else runs nothing.
        if (s.condition->evaluate(ctx).toBool())
            run(*s.then, ctx);
        else if (s.otherwise)
            run(*s.otherwise, ctx);
        return;
    case ReportScript::Statement::Assign:
        ctx.assign(s.owner, s.target, s.value->evaluate(ctx));
        return;
    case ReportScript::Statement::Call: {
        QVariantList args;
        for (const ExprPtr &a : s.args)
            args.append(a->evaluate(ctx));
        // A statement with an owner calls a method on that object. Otherwise the name is looked up
        // as a function, and an unknown name raises ReportError only when the script runs, not
        // when it is parsed.
        if (!s.owner.isEmpty()) {
            ctx.callMethod(s.owner, s.target, args);
            return;
        }
        QVariant ignored;
        if (!ctx.function(s.target, args, ignored))
            throw ReportError(QStringLiteral("unknown function '%1'").arg(s.target));
        return;
    }
    }
}

} // namespace

// The base context accepts no method at all; contexts that support methods override this.
void ScriptContext::callMethod(const QString &owner, const QString &method, const QVariantList &args)
{
    Q_UNUSED(args);
    throw ReportError(QStringLiteral("%1 has no method %2").arg(owner, method));
}

ReportScript ReportScript::parse(const QStringList &lines)
{
    ReportScript script;
    const QString text = lines.join(u'\n');
    ExprParser p(text);
    // Empty text leaves m_root null, so isEmpty returns true and run does nothing.
    if (p.atEnd())
        return script;
    auto root = std::make_shared<Statement>();
    root->kind = Statement::Block;
    while (!p.atEnd()) {
        if (p.isSymbol(QStringLiteral(";"))) {
            p.next();
            continue;
        }
        root->body.append(parseStatement(p));
    }
    script.m_root = root;
    return script;
}

void ReportScript::run(ScriptContext &context) const
{
    if (m_root)
        kx::run(*m_root, context);
}

} // namespace kx
