/*
 * Turns expression source into ExprNode trees in two passes: tokenize splits the whole text into a
 * token list that ends in an End token, then parse walks that list with a cursor (m_pos) through
 * parseExpression and parsePrefix, climbing by the powers that infixPower gives. Every error goes
 * through fail, which throws a ReportError placed at the token under the cursor, so the tokenizer
 * first appends the bad token and moves the cursor onto it. Nesting is bounded twice: DepthGuard
 * counts recursive calls in m_depth, and node checks the height of each built tree against
 * ExprNode::kMaxDepth.
 */
#include "platform/report/expr/ExprParser.h"

#include "platform/report/model/ReportError.h"

#include <QLocale>

namespace kx {

namespace {
// Any character above ASCII counts as a letter, so non-ASCII names are read whole; after the first
// character identPart also takes digits and '#'.
bool identStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() > 0x7F; }
bool identPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#' || c.unicode() > 0x7F; }

// Binding powers for infixPower and parseExpression: a higher power binds tighter, and 0, which is
// not in the enum, marks a token that ends the expression.
enum Power { PowOr = 1, PowAnd = 2, PowNot = 3, PowCompare = 4, PowAdd = 5, PowMul = 6, PowUnary = 7 };

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
} // namespace

ExprParser::DepthGuard::DepthGuard(ExprParser &p)
    : m_p(p)
{
    if (++m_p.m_depth > ExprNode::kMaxDepth) {
        // The counter is lowered before failing because a constructor that throws leaves no object
        // whose destructor would undo the increment.
        --m_p.m_depth;
        m_p.fail(QStringLiteral("nested deeper than %1 levels").arg(ExprNode::kMaxDepth));
    }
}

// A node over its arguments; its depth counts the deepest argument, so a long
// chain of operators (parsed in a loop, not by recursion) is limited as well.
ExprPtr ExprParser::node(ExprNode::Kind kind, ExprNode::Op op, QList<ExprPtr> args)
{
    auto n = std::make_shared<ExprNode>();
    n->kind = kind;
    n->op = op;
    // Example: in a+b+c the leaves have depth 1, (a+b) gets 2 and ((a+b)+c) gets 3, so the check
    // below fires on long chains that never deepen the recursion.
    for (const ExprPtr &a : args)
        n->depth = qMax(n->depth, a->depth + 1);
    if (n->depth > ExprNode::kMaxDepth)
        fail(QStringLiteral("nested deeper than %1 levels").arg(ExprNode::kMaxDepth));
    n->args = std::move(args);
    return n;
}

ExprParser::ExprParser(const QString &source)
    : m_source(source)
{
    tokenize(source);
}

ExprPtr ExprParser::parse(const QString &source)
{
    ExprParser p(source);
    // An empty or all-blank source leaves End as the only token.
    if (p.atEnd())
        p.fail(QStringLiteral("empty expression"));
    ExprPtr e = p.parseExpression();
    // Leftover tokens, such as the b of "a b", mean the input held more than one expression.
    if (!p.atEnd())
        p.fail(QStringLiteral("unexpected '%1'").arg(p.peek().text));
    return e;
}

void ExprParser::fail(const QString &what) const
{
    // A long source is named by its start only.
    constexpr int kShown = 100;
    const QString source = m_source.size() > kShown ? m_source.left(kShown) + QStringLiteral("...") : m_source;
    // Positions are counted from 1 and taken from peek(), so a caller must put m_pos on the
    // offending token before calling.
    throw ReportError(QStringLiteral("%1 at position %2 of '%3'").arg(what).arg(peek().pos + 1).arg(source));
}

void ExprParser::tokenize(const QString &s)
{
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        // Text literal: a doubled quote stands for one quote, so 'it''s' gives it's; there is no
        // other escape.
        if (c == u'\'') {
            QString text;
            ++i;
            for (;;) {
                if (i >= n) {
                    // The partial token is appended and the cursor set on it because fail reads
                    // its position from peek(); every tokenizer error does the same.
                    m_tokens.append(t);
                    m_pos = int(m_tokens.size()) - 1;
                    fail(QStringLiteral("unterminated text"));
                }
                if (s[i] == u'\'') {
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            t.kind = Text;
            t.text = text;
        } else if (c == u'"') {
            // A quoted field name runs to the next double quote with no escape, so it can hold
            // spaces and dots but never a double quote.
            const int end = int(s.indexOf(u'"', i + 1));
            if (end < 0) {
                m_tokens.append(t);
                m_pos = int(m_tokens.size()) - 1;
                fail(QStringLiteral("unterminated field name"));
            }
            t.kind = QuotedIdent;
            t.text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (isAsciiDigit(c) || (c == u'.' && i + 1 < n && isAsciiDigit(s[i + 1]))) {
            int j = i;
            bool isFloat = false;
            while (j < n && isAsciiDigit(s[j]))
                ++j;
            // A dot with no digit after it stays a separate symbol token, so 1.x gives the number
            // 1, then '.', then x.
            if (j < n && s[j] == u'.' && j + 1 < n && isAsciiDigit(s[j + 1])) {
                isFloat = true;
                ++j;
                while (j < n && isAsciiDigit(s[j]))
                    ++j;
            }
            // An exponent is taken only when digits follow the optional sign; in 2e the e stays a
            // separate name token.
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && isAsciiDigit(s[k])) {
                    isFloat = true;
                    j = k;
                    while (j < n && isAsciiDigit(s[j]))
                        ++j;
                }
            }
            const QString num = s.mid(i, j - i);
            t.kind = Number;
            t.text = num;
            bool ok = false;
            // Digits with no dot or exponent become qint64; 9223372036854775808 overflows
            // toLongLong and falls back to a double below.
            if (!isFloat) {
                const qint64 v = num.toLongLong(&ok);
                if (ok)
                    t.number = v;
            }
            if (!ok) {
                // Too long for 64 bits, or a float.
                const double d = QLocale::c().toDouble(num, &ok);
                if (!ok) {
                    m_tokens.append(t);
                    m_pos = int(m_tokens.size()) - 1;
                    fail(QStringLiteral("'%1' is not a number").arg(num));
                }
                t.number = d;
            }
            i = j;
        } else if (c.isDigit()) {
            // A digit of another script (full-width, Arabic-Indic ...) is not read
            // as a number, nor taken for the start of a name.
            t.text = c;
            m_tokens.append(t);
            m_pos = int(m_tokens.size()) - 1;
            fail(QStringLiteral("'%1' is not a number").arg(c));
        } else if (identStart(c)) {
            int j = i + 1;
            while (j < n && identPart(s[j]))
                ++j;
            t.kind = Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            // Two-character symbols are tried first, so <= is not split into < and =.
            static const QStringList twoChar = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                                QStringLiteral(":=")};
            const QString two = s.mid(i, 2);
            t.kind = Symbol;
            if (twoChar.contains(two)) {
                t.text = two;
                i += 2;
            } else if (QStringLiteral("+-*/()[],.=<>;:").contains(c)) {
                t.text = c;
                ++i;
            } else {
                m_tokens.append(t);
                m_tokens.last().text = c;
                m_pos = int(m_tokens.size()) - 1;
                fail(QStringLiteral("unexpected '%1'").arg(c));
            }
        }
        m_tokens.append(t);
    }
    // The End token sits one past the last character, so "missing" errors point just after the
    // source, and next() never moves past it.
    Token end;
    end.pos = n;
    m_tokens.append(end);
    m_pos = 0;
}

bool ExprParser::isKeyword(const QString &word) const
{
    // Keywords are identifier tokens compared case-insensitively, so AND, And and and all match.
    return peek().kind == Ident && peek().text.compare(word, Qt::CaseInsensitive) == 0;
}

void ExprParser::expectSymbol(const QString &sym)
{
    if (!isSymbol(sym))
        fail(atEnd() ? QStringLiteral("missing '%1'").arg(sym)
                     : QStringLiteral("'%1' expected instead of '%2'").arg(sym, peek().text));
    next();
}

void ExprParser::expectKeyword(const QString &word)
{
    if (!isKeyword(word))
        fail(atEnd() ? QStringLiteral("missing '%1'").arg(word)
                     : QStringLiteral("'%1' expected instead of '%2'").arg(word, peek().text));
    next();
}

int ExprParser::infixPower(const Token &t, ExprNode::Op &op)
{
    // Word operators are identifiers; any other name returns 0 and ends the operator loop. op is
    // written only when a power is returned.
    if (t.kind == Ident) {
        const QString w = t.text.toLower();
        if (w == QLatin1String("or")) { op = ExprNode::Or; return PowOr; }
        if (w == QLatin1String("and")) { op = ExprNode::And; return PowAnd; }
        if (w == QLatin1String("div")) { op = ExprNode::IntDiv; return PowMul; }
        if (w == QLatin1String("mod")) { op = ExprNode::Mod; return PowMul; }
        return 0;
    }
    if (t.kind != Symbol)
        return 0;
    const QString &s = t.text;
    if (s == QLatin1String("=")) { op = ExprNode::Eq; return PowCompare; }
    if (s == QLatin1String("<>")) { op = ExprNode::Ne; return PowCompare; }
    if (s == QLatin1String("<")) { op = ExprNode::Lt; return PowCompare; }
    if (s == QLatin1String("<=")) { op = ExprNode::Le; return PowCompare; }
    if (s == QLatin1String(">")) { op = ExprNode::Gt; return PowCompare; }
    if (s == QLatin1String(">=")) { op = ExprNode::Ge; return PowCompare; }
    if (s == QLatin1String("+")) { op = ExprNode::Add; return PowAdd; }
    if (s == QLatin1String("-")) { op = ExprNode::Sub; return PowAdd; }
    if (s == QLatin1String("*")) { op = ExprNode::Mul; return PowMul; }
    if (s == QLatin1String("/")) { op = ExprNode::Div; return PowMul; }
    return 0;
}

ExprPtr ExprParser::parseExpression(int minPower)
{
    // Each recursion level holds a guard, so deeply nested parentheses or prefix operators fail at
    // kMaxDepth before the stack runs out.
    DepthGuard guard(*this);
    ExprPtr left = parsePrefix();
    for (;;) {
        ExprNode::Op op = ExprNode::None;
        const int power = infixPower(peek(), op);
        // Stopping at an operator of equal power makes chains left-associative: in a-b-c the call
        // for b returns at the second '-', giving (a-b)-c.
        if (power == 0 || power <= minPower)
            return left;
        next();
        ExprPtr right = parseExpression(power);
        left = node(ExprNode::Binary, op, {std::move(left), std::move(right)});
    }
}

ExprPtr ExprParser::parsePrefix()
{
    const Token t = peek();
    auto n = std::make_shared<ExprNode>();
    switch (t.kind) {
    // fail never returns, so no case falls through into the next.
    case End:
        fail(QStringLiteral("unexpected end"));
    case Number:
        next();
        n->value = t.number;
        return n;
    case Text:
        next();
        n->value = t.text;
        return n;
    case QuotedIdent:
        fail(QStringLiteral("unexpected \"%1\"").arg(t.text));
    case Symbol:
        // A bracketed expression returns its inner tree with no node of its own; the closing
        // symbol must match the opening one, so (a] fails.
        if (t.text == QLatin1String("(") || t.text == QLatin1String("[")) {
            next();
            ExprPtr inner = parseExpression();
            expectSymbol(t.text == QLatin1String("(") ? QStringLiteral(")") : QStringLiteral("]"));
            return inner;
        }
        // The operand is parsed at PowUnary, which is above every infix power, so it stops before
        // any binary operator: -2*3 is (-2)*3. Unary plus adds no node.
        if (t.text == QLatin1String("-") || t.text == QLatin1String("+")) {
            next();
            ExprPtr operand = parseExpression(PowUnary);
            if (t.text == QLatin1String("+"))
                return operand;
            return node(ExprNode::Unary, ExprNode::Neg, {operand});
        }
        fail(QStringLiteral("unexpected '%1'").arg(t.text));
    case Ident:
        break;
    }
    next();
    // not parses its operand at PowNot, below the comparisons, so not a = b means not (a = b),
    // while and and or still end the operand.
    if (t.text.compare(QLatin1String("not"), Qt::CaseInsensitive) == 0)
        return node(ExprNode::Unary, ExprNode::Not, {parseExpression(PowNot)});
    // true and false in any letter case become Boolean literals, and they are checked before the
    // call and member forms.
    if (t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || t.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        n->value = t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        return n;
    }
    // A name directly followed by '(' is a call; F() has no arguments, and a trailing comma fails
    // because parsePrefix then meets ')'.
    if (isSymbol(QStringLiteral("("))) {
        next();
        QList<ExprPtr> args;
        if (!isSymbol(QStringLiteral(")"))) {
            args.append(parseExpression());
            while (isSymbol(QStringLiteral(","))) {
                next();
                args.append(parseExpression());
            }
        }
        expectSymbol(QStringLiteral(")"));
        // The call node is built through node, so its depth, counted over the arguments, is
        // checked too.
        ExprPtr call = node(ExprNode::Call, ExprNode::None, std::move(args));
        call->name = t.text;
        return call;
    }
    // Owner.Member and Owner."FIELD" both give a Member node; a quoted field name is accepted only
    // here.
    if (isSymbol(QStringLiteral("."))) {
        next();
        const Token m = next();
        if (m.kind != Ident && m.kind != QuotedIdent) {
            // Moves the cursor back so the error points at the rejected token; when the source
            // ends after the dot, next() did not advance and the error points at the dot.
            --m_pos;
            fail(QStringLiteral("field name expected after '%1.'").arg(t.text));
        }
        n->kind = ExprNode::Member;
        n->name = t.text;
        n->member = m.text;
        return n;
    }
    // Any other identifier becomes a Name node; whether such a variable exists shows only at
    // evaluation.
    n->kind = ExprNode::Name;
    n->name = t.text;
    return n;
}

} // namespace kx
