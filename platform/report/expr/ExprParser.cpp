#include "platform/report/expr/ExprParser.h"

#include "platform/report/model/ReportError.h"

#include <QLocale>

namespace kx {

namespace {
bool identStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() > 0x7F; }
bool identPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#' || c.unicode() > 0x7F; }

enum Power { PowOr = 1, PowAnd = 2, PowNot = 3, PowCompare = 4, PowAdd = 5, PowMul = 6, PowUnary = 7 };

ExprPtr binary(ExprNode::Op op, ExprPtr a, ExprPtr b)
{
    auto n = std::make_shared<ExprNode>();
    n->kind = ExprNode::Binary;
    n->op = op;
    n->args = {std::move(a), std::move(b)};
    return n;
}
} // namespace

ExprParser::ExprParser(const QString &source)
    : m_source(source)
{
    tokenize(source);
}

ExprPtr ExprParser::parse(const QString &source)
{
    ExprParser p(source);
    if (p.atEnd())
        p.fail(QStringLiteral("empty expression"));
    ExprPtr e = p.parseExpression();
    if (!p.atEnd())
        p.fail(QStringLiteral("unexpected '%1'").arg(p.peek().text));
    return e;
}

void ExprParser::fail(const QString &what) const
{
    throw ReportError(QStringLiteral("%1 at position %2 of '%3'").arg(what).arg(peek().pos + 1).arg(m_source));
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
        if (c == u'\'') {
            QString text;
            ++i;
            for (;;) {
                if (i >= n) {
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
            const int end = int(s.indexOf(u'"', i + 1));
            if (end < 0) {
                m_tokens.append(t);
                m_pos = int(m_tokens.size()) - 1;
                fail(QStringLiteral("unterminated field name"));
            }
            t.kind = QuotedIdent;
            t.text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            bool isFloat = false;
            while (j < n && s[j].isDigit())
                ++j;
            if (j < n && s[j] == u'.' && j + 1 < n && s[j + 1].isDigit()) {
                isFloat = true;
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    isFloat = true;
                    j = k;
                    while (j < n && s[j].isDigit())
                        ++j;
                }
            }
            const QString num = s.mid(i, j - i);
            t.kind = Number;
            t.text = num;
            bool ok = false;
            if (!isFloat) {
                const qint64 v = num.toLongLong(&ok);
                if (ok)
                    t.number = v;
            }
            if (!ok)
                t.number = QLocale::c().toDouble(num);
            i = j;
        } else if (identStart(c)) {
            int j = i + 1;
            while (j < n && identPart(s[j]))
                ++j;
            t.kind = Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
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
    Token end;
    end.pos = n;
    m_tokens.append(end);
    m_pos = 0;
}

bool ExprParser::isKeyword(const QString &word) const
{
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
    ExprPtr left = parsePrefix();
    for (;;) {
        ExprNode::Op op = ExprNode::None;
        const int power = infixPower(peek(), op);
        if (power == 0 || power <= minPower)
            return left;
        next();
        ExprPtr right = parseExpression(power);
        left = binary(op, std::move(left), std::move(right));
    }
}

ExprPtr ExprParser::parsePrefix()
{
    const Token t = peek();
    auto n = std::make_shared<ExprNode>();
    switch (t.kind) {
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
        if (t.text == QLatin1String("(") || t.text == QLatin1String("[")) {
            next();
            ExprPtr inner = parseExpression();
            expectSymbol(t.text == QLatin1String("(") ? QStringLiteral(")") : QStringLiteral("]"));
            return inner;
        }
        if (t.text == QLatin1String("-") || t.text == QLatin1String("+")) {
            next();
            ExprPtr operand = parseExpression(PowUnary);
            if (t.text == QLatin1String("+"))
                return operand;
            n->kind = ExprNode::Unary;
            n->op = ExprNode::Neg;
            n->args = {operand};
            return n;
        }
        fail(QStringLiteral("unexpected '%1'").arg(t.text));
    case Ident:
        break;
    }
    next();
    if (t.text.compare(QLatin1String("not"), Qt::CaseInsensitive) == 0) {
        n->kind = ExprNode::Unary;
        n->op = ExprNode::Not;
        n->args = {parseExpression(PowNot)};
        return n;
    }
    if (t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || t.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        n->value = t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        return n;
    }
    if (isSymbol(QStringLiteral("("))) {
        next();
        n->kind = ExprNode::Call;
        n->name = t.text;
        if (!isSymbol(QStringLiteral(")"))) {
            n->args.append(parseExpression());
            while (isSymbol(QStringLiteral(","))) {
                next();
                n->args.append(parseExpression());
            }
        }
        expectSymbol(QStringLiteral(")"));
        return n;
    }
    if (isSymbol(QStringLiteral("."))) {
        next();
        const Token m = next();
        if (m.kind != Ident && m.kind != QuotedIdent) {
            --m_pos;
            fail(QStringLiteral("field name expected after '%1.'").arg(t.text));
        }
        n->kind = ExprNode::Member;
        n->name = t.text;
        n->member = m.text;
        return n;
    }
    n->kind = ExprNode::Name;
    n->name = t.text;
    return n;
}

} // namespace kx
