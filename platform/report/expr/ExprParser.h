#pragma once
// kx::ExprParser: parses the expression language of templates into ExprNode trees
// (a Pratt parser). Grammar, loosest binding first:
//   or;  and;  not (prefix);  = <> < > <= >=;  + -;  * / div mod;  unary -
// Primaries: numbers, 'text' ('' is a quote), names (letters, digits, _, #, and
// non-ASCII letters), Owner."FIELD" or Owner.Member, Function(a, b, c),
// [expression] and (expression). Keywords are case-insensitive. Numbers are
// written with ASCII digits. Nesting (parentheses, prefix operators, operator
// chains) is limited to ExprNode::kMaxDepth levels; deeper input is an error naming
// the limit, so that no template can exhaust the stack.
// The same tokens serve the script language (ReportScript).

#include "platform/report/expr/ExprNode.h"

#include <QList>
#include <QString>

namespace kx {

class ExprParser
{
public:
    enum TokenKind { End, Number, Text, Ident, QuotedIdent, Symbol };
    struct Token
    {
        TokenKind kind = End;
        QString text; // symbol text, identifier, text literal's value
        QVariant number;
        int pos = 0;
    };

    explicit ExprParser(const QString &source);

    // Parses one whole expression; throws ReportError naming the position.
    static ExprPtr parse(const QString &source);

    ExprPtr parseExpression(int minPower = 0);
    const Token &peek() const { return m_tokens[m_pos]; }
    Token next() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }
    bool atEnd() const { return peek().kind == End; }
    bool isKeyword(const QString &word) const;
    bool isSymbol(const QString &sym) const { return peek().kind == Symbol && peek().text == sym; }
    void expectSymbol(const QString &sym);
    void expectKeyword(const QString &word);
    [[noreturn]] void fail(const QString &what) const;
    // Counts one more level of nesting for the time of its scope; fails past the
    // limit. The script parser nests its statements with it too.
    class DepthGuard
    {
    public:
        explicit DepthGuard(ExprParser &p);
        ~DepthGuard() { --m_p.m_depth; }
        DepthGuard(const DepthGuard &) = delete;
        DepthGuard &operator=(const DepthGuard &) = delete;

    private:
        ExprParser &m_p;
    };

private:
    void tokenize(const QString &s);
    ExprPtr parsePrefix();
    static int infixPower(const Token &t, ExprNode::Op &op);
    ExprPtr node(ExprNode::Kind kind, ExprNode::Op op, QList<ExprPtr> args);

    QString m_source;
    QList<Token> m_tokens;
    int m_pos = 0;
    int m_depth = 0;
};

} // namespace kx
