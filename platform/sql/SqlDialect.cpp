/*
 * Translates T-SQL text into SQLite text and splits, lists and counts statements, always on tokens
 * so that text inside strings, quoted names and comments is never taken for syntax. tokenize cuts
 * the text into slices whose concatenation gives the input back exactly, which splitStatements,
 * splitList and countStatement rely on when they rebuild text. Translator builds a parenthesis
 * match table once, then run calls markTop, which flags TOP clauses as removed and stores LIMIT
 * texts as token prefixes, before render walks the tokens. render drops catalogue and dbo
 * prefixes, N prefixes and table hints, and recurses through rewriteCall for function calls.
 * quotedEnd finds where a quoted token ends, and sqliteKeepsDecimal judges from its text alone
 * whether a decimal keeps its value in SQLite.
 */
#include "platform/sql/SqlDialect.h"

#include "platform/sql/SqlError.h"

#include <QList>

#include <cctype>
#include <optional>

namespace {

// Space and Comment are the only kinds that significant(), splitStatements and countStatement
// treat as not being code; every other kind counts as code.
enum class Tok { Space, Comment, String, QuotedIdent, Word, Number, Param, Punct };

struct Token
{
    Tok kind;
    QString text;
    QString prefix;      // text inserted before the token
    // Set only by markTop; render still writes the prefix of a removed token, then skips its text.
    bool removed = false;
};

// Only '0' to '9' count here, so digits of other scripts stay word characters and never start a
// Number token.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A decimal digit other than 0-9 (a full-width "１") starts a word, as SQLite reads it.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
        || (c.isNumber() && !isAsciiDigit(c));
}

// '$' may continue a word but not start one, so 'a$b' is one Word token while '$a' is a Punct
// followed by a word.
bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
        || c == QLatin1Char('$');
}

// Each branch consumes at least one character, so the loop ends. Example: "x--c\ny" gives Word x,
// Comment "--c", Space "\n" and Word y.
QList<Token> tokenize(const QString &s)
{
    QList<Token> out;
    const int n = s.size();
    int i = 0;
    auto push = [&](Tok k, int from, int to) { out.append(Token{k, s.mid(from, to - from), {}, false}); };
    while (i < n) {
        const QChar c = s[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            push(Tok::Space, start, i);
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            // A line comment stops before its newline, so the newline is a Space token and
            // survives rendering; with no newline, the comment runs to the end.
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            push(Tok::Comment, start, i);
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            // An unterminated block comment swallows the rest of the text as one Comment.
            const int end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            push(Tok::Comment, start, i);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // Only a single quote gives a String; double quotes, backticks and brackets give a
            // QuotedIdent. If quotedEnd returns -1 because the quote never closes, the token runs
            // to the end.
            const qsizetype end = SqlDialect::quotedEnd(s, i);
            i = end < 0 ? n : int(end);
            push(c == QLatin1Char('\'') ? Tok::String : Tok::QuotedIdent, start, i);
        } else if (isAsciiDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isAsciiDigit(s[i + 1]))) {
            // A number ends where its digits end: "12order" is 12 followed by a word.
            // Only 0-9 make numbers: other decimal digits pass through in words.
            const auto isDigit = [&](int k) { return k < n && isAsciiDigit(s[k]); };
            // A hex number needs a hex digit after the x, so in '0xg' only '0' is a number and
            // 'xg' a word. The loop below also stops at the first non-ASCII character.
            if (c == QLatin1Char('0') && i + 2 < n && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))
                && isxdigit(s[i + 2].toLatin1())) {
                i += 2;
                while (i < n && s[i].unicode() < 128 && isxdigit(s[i].toLatin1()))
                    ++i;
            } else {
                while (isDigit(i))
                    ++i;
                if (i < n && s[i] == QLatin1Char('.')) {
                    ++i;
                    while (isDigit(i))
                        ++i;
                }
                // An exponent is taken only when a digit follows the e and an optional sign: '1e5'
                // is one number, while '1e+x' is the number 1, the word e and then '+'.
                if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
                    const int sign = i + 1 < n && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-')) ? 1 : 0;
                    if (isDigit(i + 1 + sign)) {
                        i += 1 + sign;
                        while (isDigit(i))
                            ++i;
                    }
                }
            }
            push(Tok::Number, start, i);
        } else if (c == QLatin1Char('?')) {
            ++i;
            push(Tok::Param, start, i);
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordStart(s[i + 1])) {
            // ':' followed by a word start makes a named parameter such as ':id'; a lone ':' falls
            // through to punctuation.
            ++i;
            while (i < n && isWordPart(s[i]))
                ++i;
            push(Tok::Param, start, i);
        } else if (isWordStart(c)) {
            while (i < n && isWordPart(s[i]))
                ++i;
            push(Tok::Word, start, i);
        } else {
            // Every other character, '(' ')' ',' ';' '.' among them, is a one-character Punct
            // token, which later code compares as text.
            ++i;
            push(Tok::Punct, start, i);
        }
    }
    return out;
}

// Construct it with the T-SQL and call run once. markTop changes the tokens in place, and a second
// run would add each LIMIT again.
class Translator
{
public:
    // Parentheses deeper than this are refused with an error instead of
    // exhausting the stack of the recursive rewrite.
    static constexpr int kMaxDepth = 256;

    Translator(const QString &tsql, SqlDialect::Functions functions)
        : m_toks(tokenize(tsql)), m_functions(functions)
    {
        // Matching parentheses, once: every later look-up is constant time, so
        // the translation stays linear in the text however the parentheses fall.
        m_match.fill(-1, m_toks.size());
        // Stack of open '(' indexes. A ')' with nothing open stays unmatched, and a '(' that never
        // closes keeps -1.
        QList<int> open;
        for (int i = 0; i < m_toks.size(); ++i) {
            if (isPunct(i, '('))
                open.append(i);
            else if (isPunct(i, ')') && !open.isEmpty())
                m_match[open.takeLast()] = i;
        }
        // The rewrite recurses into closed parentheses only: their depth is bounded.
        int depth = 0;
        QList<int> closes;
        for (int i = 0; i < m_toks.size(); ++i) {
            // m_match[i] > 0 holds only for a matched '(', because its ')' lies after it and so
            // has an index of at least 1. Unclosed '(' never count, so 300 of them do not throw,
            // but 257 nested matched pairs do.
            if (m_match[i] > 0) {
                closes.append(m_match[i]);
                if (++depth > kMaxDepth)
                    throw SqlError(QStringLiteral("The statement is nested more than %1 levels deep").arg(kMaxDepth));
            } else if (!closes.isEmpty() && closes.last() == i) {
                closes.removeLast();
                --depth;
            }
        }
    }

    // markTop must run first: it sets the removed flags and prefixes that render reads. m_tail
    // holds a LIMIT whose SELECT ends at the last token.
    QString run()
    {
        markTop();
        return render(0, int(m_toks.size())) + m_tail;
    }

private:
    QList<Token> m_toks;
    QList<int> m_match;   // for each '(' the index of its ')', else -1
    SqlDialect::Functions m_functions;
    QString m_tail; // text appended after the last token
    int m_callDepth = 0; // > 0 while rendering the arguments of a rewritten call

    // Appends text so that two tokens never fuse: a removed catalogue, "dbo",
    // N prefix or table hint must not glue a word to a word ("FROM[X]..T" ->
    // "FROM T"), one literal or quoted name to the next ('a'N'b' stays two
    // literals), or two characters into a comment mark.
    static void appendText(QString &out, const QString &text)
    {
        if (!out.isEmpty() && !text.isEmpty()) {
            const QChar a = out.back();
            const QChar b = text.front();
            const auto wordChar = [](QChar c) { return isWordPart(c); };
            // Example: with out 'FROM' and text 'T', a blank is inserted to give 'FROM T'. Two
            // quotes meeting would read as one escaped quote, '-' '-' would start a line comment,
            // and '/' '*' or '*' '/' would open or close a block comment.
            const bool fuse = (wordChar(a) && wordChar(b))
                || (a == b && (a == QLatin1Char('\'') || a == QLatin1Char('"') || a == QLatin1Char('`')
                               || a == QLatin1Char(']') || a == QLatin1Char('-')))
                || (a == QLatin1Char('/') && b == QLatin1Char('*')) || (a == QLatin1Char('*') && b == QLatin1Char('/'));
            if (fuse)
                out += QLatin1Char(' ');
        }
        out += text;
    }

    // A comment as it is written out: inside the arguments of a rewritten
    // call a line comment would swallow what the rewrite puts after it, so it
    // becomes a block comment there.
    QString commentText(const QString &text) const
    {
        if (m_callDepth == 0 || !text.startsWith(QLatin1String("--")))
            return text;
        QString body = text.mid(2);
        body.replace(QLatin1String("*/"), QLatin1String("* /"));
        return QStringLiteral("/*") + body + QStringLiteral("*/");
    }

    bool significant(int i) const
    {
        return m_toks[i].kind != Tok::Space && m_toks[i].kind != Tok::Comment;
    }

    // Next significant token at or after i (before end), or -1.
    int next(int i, int end) const
    {
        while (i < end && !significant(i))
            ++i;
        return i < end ? i : -1;
    }

    int prev(int i) const
    {
        // Walks back to the nearest significant token at or before i. It returns -1 when there is
        // none, and also for any negative i.
        while (i >= 0 && !significant(i))
            --i;
        return i;
    }

    bool isWord(int i, const char *word) const
    {
        // Compares a whole Word token case-insensitively. An out-of-range i, such as -1 from next
        // or prev, gives false, so callers chain look-ups without checks.
        return i >= 0 && i < m_toks.size() && m_toks[i].kind == Tok::Word
            && m_toks[i].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    bool isPunct(int i, char c) const
    {
        return i >= 0 && i < m_toks.size() && m_toks[i].kind == Tok::Punct && m_toks[i].text == QLatin1Char(c);
    }

    // Index of the ')' matching the '(' at open, or -1.
    int matching(int open) const { return open >= 0 && open < m_match.size() ? m_match[open] : -1; }

    // SELECT [DISTINCT|ALL] TOP n | TOP (n): the TOP clause is removed and
    // " LIMIT n" is inserted where that SELECT ends (its closing parenthesis,
    // a ';' or the end of the text, before trailing blanks and comments).
    void markTop()
    {
        // Example: "SELECT TOP 5 a FROM t" renders as "SELECT a FROM t LIMIT 5"; "(SELECT TOP (3)
        // x FROM t)" renders as "(SELECT x FROM t LIMIT 3)", with the LIMIT put before the ')'.
        const int n = int(m_toks.size());
        for (int i = 0; i < n; ++i) {
            if (!isWord(i, "SELECT"))
                continue;
            int t = next(i + 1, n);
            if (isWord(t, "DISTINCT") || isWord(t, "ALL"))
                t = next(t + 1, n);
            if (!isWord(t, "TOP"))
                continue;
            int num = next(t + 1, n);
            int last = num;
            // For TOP (n), num moves inside the parentheses and last to the token after it, which
            // must be ')'; anything longer between the parentheses is skipped.
            if (isPunct(num, '(')) {
                num = next(num + 1, n);
                last = next(num < 0 ? n : num + 1, n);
                if (!isPunct(last, ')'))
                    continue;
            }
            if (num < 0 || m_toks[num].kind != Tok::Number || !isInteger(m_toks[num].text))
                continue; // TOP n PERCENT, TOP (@var) ...: left for the engine to refuse
            // TOP n PERCENT and TOP n WITH TIES have no LIMIT form and are left as written.
            if (isWord(next(last + 1, n), "PERCENT") || isWord(next(last + 1, n), "WITH"))
                continue;

            // find where this SELECT ends
            int depth = 0;
            int end = n;
            bool compound = false;
            // depth counts parentheses opened after TOP, so a ')' at depth 0 closes the
            // parentheses the SELECT itself sits in, as in a subquery.
            for (int k = last + 1; k < n; ++k) {
                if (isPunct(k, '('))
                    ++depth;
                else if (isPunct(k, ')')) {
                    if (depth == 0) {
                        end = k;
                        break;
                    }
                    --depth;
                } else if (depth == 0 && isPunct(k, ';')) {
                    end = k;
                    break;
                } else if (depth == 0 && (isWord(k, "UNION") || isWord(k, "EXCEPT") || isWord(k, "INTERSECT"))) {
                    compound = true;
                }
            }
            if (compound)
                continue; // LIMIT would apply to the whole compound: not translated
            const QString limit = QStringLiteral(" LIMIT ") + m_toks[num].text;
            for (int k = t; k <= last; ++k)
                m_toks[k].removed = true;
            // The blank after the clause goes too, so 'SELECT TOP 5 a' renders as 'SELECT a' with
            // a single blank.
            if (last + 1 < n && m_toks[last + 1].kind == Tok::Space)
                m_toks[last + 1].removed = true;
            // Trailing blanks and comments stay after the LIMIT: 'SELECT TOP 1 a FROM t -- x'
            // renders as 'SELECT a FROM t LIMIT 1 -- x'.
            const int before = prev(end - 1) + 1; // first token after the select's last significant token
            if (before >= n)
                m_tail += limit;
            else
                m_toks[before].prefix += limit;
        }
    }

    // Accepts only a non-empty run of 0-9: '5' passes, while '5.0', '1e3' and '0x10' fail, so
    // those TOP values are left alone.
    static bool isInteger(const QString &s)
    {
        for (QChar c : s)
            if (!isAsciiDigit(c))
                return false;
        return !s.isEmpty();
    }

    // Matches the word dbo in any case, or a five-character quoted name whose middle three
    // characters are dbo, such as [dbo]. The outer two characters are not compared.
    bool isDbo(int i) const
    {
        if (i < 0 || i >= m_toks.size())
            return false;
        const Token &t = m_toks[i];
        if (t.kind == Tok::Word)
            return t.text.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0;
        return t.kind == Tok::QuotedIdent && t.text.size() == 5
            && t.text.mid(1, 3).compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0;
    }

    static bool isIdent(const Token &t) { return t.kind == Tok::Word || t.kind == Tok::QuotedIdent; }

    // Splits the argument list of the call whose '(' is at open and ')' at close.
    QList<std::pair<int, int>> arguments(int open, int close) const
    {
        // Commas inside nested parentheses or strings do not split. An empty list gives one empty
        // range, so 'F()' counts as one argument, which is why GETDATE tests for no significant
        // token instead of args.size().
        QList<std::pair<int, int>> args;
        int depth = 0;
        int from = open + 1;
        for (int k = open + 1; k < close; ++k) {
            if (isPunct(k, '('))
                ++depth;
            else if (isPunct(k, ')'))
                --depth;
            else if (depth == 0 && isPunct(k, ',')) {
                args.append({from, k});
                from = k + 1;
            }
        }
        args.append({from, close});
        return args;
    }

    QString trimmedRender(int from, int to) { return render(from, to).trimmed(); }

    // SQLite type for CONVERT's target type, or empty when not a plain type.
    static QString castType(const QString &type)
    {
        // The match ignores case. For varchar(10) only the word is looked up, and rewriteCall
        // checks the '(n)'. Example: 'NVarChar' gives TEXT, 'bit' gives INTEGER and 'datetime'
        // gives empty, so that CONVERT stays as written.
        const QString t = type.toLower();
        static const char *text[] = {"varchar", "nvarchar", "char", "nchar", "text", "ntext"};
        static const char *integer[] = {"int", "integer", "bigint", "smallint", "tinyint", "bit"};
        static const char *real[] = {"float", "real"};
        static const char *numeric[] = {"decimal", "numeric", "money", "smallmoney"};
        for (const char *x : text)
            if (t == QLatin1String(x))
                return QStringLiteral("TEXT");
        for (const char *x : integer)
            if (t == QLatin1String(x))
                return QStringLiteral("INTEGER");
        for (const char *x : real)
            if (t == QLatin1String(x))
                return QStringLiteral("REAL");
        for (const char *x : numeric)
            if (t == QLatin1String(x))
                return QStringLiteral("NUMERIC");
        return {};
    }

    // Rewrites of a function call at word i, '(' at open, ')' at close.
    std::optional<QString> rewriteCall(int i, int open, int close)
    {
        const QString name = m_toks[i].text.toUpper();
        const auto args = arguments(open, close);
        // Example: CONVERT(varchar(20), x) becomes CAST(x AS TEXT). CONVERT(varchar, x, 120) has
        // three arguments and is left as written.
        if (name == QLatin1String("CONVERT") && args.size() == 2) {
            // CONVERT(type[(n)], x)
            const int typeTok = next(args[0].first, args[0].second);
            if (typeTok >= 0 && m_toks[typeTok].kind == Tok::Word) {
                int after = next(typeTok + 1, args[0].second);
                // The type is plain when nothing follows its word, or when only one parenthesised
                // group follows it.
                bool plain = after < 0;
                if (isPunct(after, '(')) {
                    const int m = matching(after);
                    plain = m >= 0 && next(m + 1, args[0].second) < 0;
                }
                const QString type = castType(m_toks[typeTok].text);
                if (plain && !type.isEmpty())
                    return QStringLiteral("CAST(") + trimmedRender(args[1].first, args[1].second)
                        + QStringLiteral(" AS ") + type + QLatin1Char(')');
            }
        }
        // These rewrites apply only when the T-SQL functions are not registered on the connection;
        // they are replaced by built-in SQLite expressions.
        if (m_functions == SqlDialect::Functions::Missing) {
            // LENGTH(RTRIM(x,' ')) leaves trailing blanks out of the count, as T-SQL LEN does.
            if (name == QLatin1String("LEN") && args.size() == 1)
                return QStringLiteral("LENGTH(RTRIM(") + render(open + 1, close) + QStringLiteral(",' '))");
            if (name == QLatin1String("DATALENGTH") && args.size() == 1)
                return QStringLiteral("LENGTH(CAST(") + render(open + 1, close) + QStringLiteral(" AS BLOB))");
            if (name == QLatin1String("GETDATE") && next(open + 1, close) < 0)
                return QStringLiteral("STRFTIME('%Y-%m-%d %H:%M:%f','now','localtime')");
            // The arguments swap places, so CHARINDEX(find, text) becomes INSTR(text, find). The
            // three-argument form with a start position is not rewritten.
            if (name == QLatin1String("CHARINDEX") && args.size() == 2)
                return QStringLiteral("INSTR(") + trimmedRender(args[1].first, args[1].second) + QLatin1Char(',')
                    + trimmedRender(args[0].first, args[0].second) + QLatin1Char(')');
        }
        return std::nullopt;
    }

    // Renders the tokens in [from, to), recursing through rewriteCall for call arguments. The
    // checks against 'to' keep each skip or rewrite inside the range, so a call argument never
    // reaches past its ')'.
    QString render(int from, int to)
    {
        QString out;
        for (int i = from; i < to; ++i) {
            Token &t = m_toks[i];
            // The prefix is written even for a removed token, because that is where markTop puts a
            // LIMIT.
            appendText(out, t.prefix);
            if (t.removed)
                continue;
            switch (t.kind) {
            case Tok::Word: {
                const int nx = next(i + 1, to);
                const bool dotBefore = isPunct(prev(i - 1), '.');
                // catalogue..table -> table
                if (i + 3 < to && isPunct(i + 1, '.') && isPunct(i + 2, '.') && isIdent(m_toks[i + 3])) {
                    i += 2;
                    continue;
                }
                // catalogue.dbo.table -> table
                if (!dotBefore && i + 4 < to && isPunct(i + 1, '.') && isDbo(i + 2) && isPunct(i + 3, '.')
                    && isIdent(m_toks[i + 4])) {
                    i += 3;
                    continue;
                }
                // dbo.table -> table
                if (!dotBefore && isDbo(i) && i + 2 < to && isPunct(i + 1, '.') && isIdent(m_toks[i + 2])) {
                    i += 1;
                    continue;
                }
                // N'text' -> 'text'
                if ((t.text == QLatin1String("N") || t.text == QLatin1String("n")) && i + 1 < to
                    && m_toks[i + 1].kind == Tok::String) {
                    continue;
                }
                // table WITH (NOLOCK, ...) -> table
                if (isWord(i, "WITH") && isPunct(nx, '(')) {
                    const int close = matching(nx);
                    bool hints = close > 0 && close < to;
                    for (int k = nx + 1; hints && k < close; ++k)
                        hints = !significant(k) || m_toks[k].kind == Tok::Word || isPunct(k, ',');
                    if (hints) {
                        // Blanks before WITH are cut from the output, so 'FROM t WITH (NOLOCK)
                        // WHERE' becomes 'FROM t WHERE' with the blank after ')' kept.
                        while (out.endsWith(QLatin1Char(' ')))
                            out.chop(1);
                        // Each comment kept ends with a newline, so a line comment cannot swallow
                        // the text after the hint.
                        for (int k = nx + 1; k < close; ++k) // comments inside the hint stay
                            if (m_toks[k].kind == Tok::Comment)
                                appendText(out, QLatin1Char(' ') + commentText(m_toks[k].text) + QLatin1Char('\n'));
                        i = close;
                        continue;
                    }
                }
                // A word followed by '(' is taken as a call unless a dot comes before it. close <
                // to keeps the call within the range being rendered.
                if (!dotBefore && isPunct(nx, '(')) {
                    const int close = matching(nx);
                    if (close > 0 && close < to) {
                        // m_callDepth is raised while rewriteCall renders the arguments, so line
                        // comments there become block comments. When no rewrite happens, the loop
                        // later renders the arguments with the depth unchanged.
                        ++m_callDepth;
                        const auto r = rewriteCall(i, nx, close);
                        --m_callDepth;
                        if (r) {
                            appendText(out, *r);
                            i = close;
                            continue;
                        }
                    }
                    // ISNULL becomes IFNULL only when no rewrite returned text; its arguments are
                    // then written by the following passes of this loop.
                    if (isWord(i, "ISNULL")) {
                        appendText(out, QStringLiteral("IFNULL"));
                        continue;
                    }
                }
                appendText(out, t.text);
                break;
            }
            case Tok::QuotedIdent:
                // [dbo].table -> table
                if (isDbo(i) && !isPunct(prev(i - 1), '.') && i + 2 < to && isPunct(i + 1, '.')
                    && isIdent(m_toks[i + 2])) {
                    i += 1;
                    continue;
                }
                if (i + 3 < to && isPunct(i + 1, '.') && isPunct(i + 2, '.') && isIdent(m_toks[i + 3])) {
                    i += 2;
                    continue;
                }
                if (!isPunct(prev(i - 1), '.') && i + 4 < to && isPunct(i + 1, '.') && isDbo(i + 2)
                    && isPunct(i + 3, '.') && isIdent(m_toks[i + 4])) {
                    i += 3;
                    continue;
                }
                appendText(out, t.text);
                break;
            case Tok::Comment:
                // Inside rewritten call arguments a line comment is turned into a block comment by
                // commentText.
                appendText(out, commentText(t.text));
                break;
            default:
                appendText(out, t.text);
            }
        }
        return out;
    }
};

} // namespace

QString SqlDialect::toSQLite(const QString &tsql)
{
    // This assumes the T-SQL functions are registered, so LEN, DATALENGTH, GETDATE and CHARINDEX
    // are left for them.
    return toSQLite(tsql, Functions::Registered);
}

QString SqlDialect::toSQLite(const QString &tsql, Functions functions)
{
    // Throws SqlError from the Translator constructor when matched parentheses nest deeper than
    // kMaxDepth.
    return Translator(tsql, functions).run();
}

QString SqlDialect::textCollation(SqlEngine engine)
{
    // Every engine except SqlServer, OdbcSQLite included, gets the collation. Its leading blank
    // lets it be appended directly after a column.
    return engine == SqlEngine::SqlServer ? QString() : QStringLiteral(" COLLATE NOCASE");
}

QString SqlDialect::dateTimeLiteral(const QDateTime &value, SqlEngine engine)
{
    // SqlServer gets the unseparated year-month-day form; other engines get the dashed form, which
    // SQLite's date functions read.
    const QString format = engine == SqlEngine::SqlServer ? QStringLiteral("yyyyMMdd HH:mm:ss")
                                                          : QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return QLatin1Char('\'') + value.toString(format) + QLatin1Char('\'');
}

// Semicolons inside strings, quoted names and comments belong to those tokens and do not split.
// Parts holding only blanks or comments are dropped. Example: "a;;-- x\n;b" gives ["a", "b"].
QStringList SqlDialect::splitStatements(const QString &sql)
{
    QStringList out;
    QString current;
    bool hasCode = false;
    const auto flush = [&]() {
        if (hasCode)
            out.append(current.trimmed());
        current.clear();
        hasCode = false;
    };
    for (const Token &t : tokenize(sql)) {
        if (t.kind == Tok::Punct && t.text == QLatin1String(";")) {
            flush();
            continue;
        }
        if (t.kind != Tok::Space && t.kind != Tok::Comment)
            hasCode = true;
        current += t.text;
    }
    flush();
    return out;
}

// Splits only at top-level commas and does not trim the pieces; an empty list gives one empty
// piece. Example: 'a, f(b,c)' gives ['a', ' f(b,c)']. A stray ')' cannot push the depth below
// zero.
QStringList SqlDialect::splitList(const QString &list)
{
    QStringList out;
    QString current;
    int depth = 0;
    for (const Token &t : tokenize(list)) {
        if (t.kind == Tok::Punct) {
            if (t.text == QLatin1String("("))
                ++depth;
            else if (t.text == QLatin1String(")"))
                depth = qMax(0, depth - 1);
            else if (t.text == QLatin1String(",") && depth == 0) {
                out.append(current);
                current.clear();
                continue;
            }
        }
        current += t.text;
    }
    out.append(current);
    return out;
}

// Wraps the select as a subquery and drops its top-level ORDER BY while keeping a LIMIT. Example:
// 'SELECT a FROM t ORDER BY a LIMIT 5' gives 'SELECT COUNT(*) FROM (' + newline + 'SELECT a FROM t
// LIMIT 5' + newline + ')'.
QString SqlDialect::countStatement(const QString &select)
{
    const QList<Token> tokens = tokenize(select);
    const auto isWordAt = [&](int i, QLatin1String word) {
        return tokens[i].kind == Tok::Word && tokens[i].text.compare(word, Qt::CaseInsensitive) == 0;
    };
    const auto nextCode = [&](int i) {
        for (++i; i < tokens.size(); ++i)
            if (tokens[i].kind != Tok::Space && tokens[i].kind != Tok::Comment)
                return i;
        return int(tokens.size());
    };
    // The ORDER BY at depth 0 and where it ends (a LIMIT at depth 0, or the end).
    int depth = 0;
    int orderAt = -1;
    int orderEnd = int(tokens.size());
    for (int i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.kind == Tok::Punct && t.text == QLatin1String("("))
            ++depth;
        else if (t.kind == Tok::Punct && t.text == QLatin1String(")"))
            --depth;
        else if (depth == 0 && orderAt < 0 && isWordAt(i, QLatin1String("ORDER")) && nextCode(i) < tokens.size()
                 && isWordAt(nextCode(i), QLatin1String("BY")))
            orderAt = i;
        else if (depth == 0 && orderAt >= 0 && isWordAt(i, QLatin1String("LIMIT"))) {
            orderEnd = i;
            break;
        }
    }
    // An ORDER BY that holds a parameter is kept, so every '?' or ':name' of the select stays in
    // the count statement.
    for (int i = orderAt; orderAt >= 0 && i < orderEnd; ++i)
        if (tokens[i].kind == Tok::Param)
            orderAt = -1;
    QString inner;
    for (int i = 0; i < tokens.size(); ++i)
        if (orderAt < 0 || i < orderAt || i >= orderEnd)
            inner += tokens[i].text;
    // On lines of their own: a comment closing the select ends before the parenthesis.
    return QStringLiteral("SELECT COUNT(*) FROM (\n") + inner + QStringLiteral("\n)");
}

// Returns the index just past the closing mark, or -1 when open is out of range or the quote never
// closes. '[' closes with ']' and other marks close with themselves. Example: for 'it''s' from
// index 0, the doubled quote at 3-4 is skipped and 7 is returned.
qsizetype SqlDialect::quotedEnd(QStringView text, qsizetype open)
{
    const qsizetype n = text.size();
    if (open < 0 || open >= n)
        return -1;
    const QChar c = text[open];
    const QChar close = c == u'[' ? QChar(u']') : c;
    for (qsizetype i = open + 1; i < n; ++i) {
        if (text[i] != close)
            continue;
        if (i + 1 < n && text[i + 1] == close) { // doubled: one closing mark inside
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

// Whole numbers within the signed 64-bit range are kept. Otherwise the significant digits are
// counted and compared with kSQLiteExactDigits.
bool SqlDialect::sqliteKeepsDecimal(QStringView plain)
{
    QStringView digits = plain;
    const bool negative = digits.startsWith(u'-');
    if (negative || digits.startsWith(u'+'))
        digits = digits.sliced(1);
    const qsizetype point = digits.indexOf(u'.');
    QStringView whole = point < 0 ? digits : digits.first(point);
    QStringView fraction = point < 0 ? QStringView() : digits.sliced(point + 1);
    // Trailing zeros of the fraction and leading zeros of the whole part carry no value: '007.500'
    // is looked at as whole '7' and fraction '5'.
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    while (whole.startsWith(u'0'))
        whole = whole.sliced(1);
    if (fraction.isEmpty()) {
        // A whole number: an integer of 64 bits when it fits.
        static const QString maxInt64 = QStringLiteral("9223372036854775807");
        static const QString minInt64 = QStringLiteral("9223372036854775808");
        const QString &limit = negative ? minInt64 : maxInt64;
        // For strings of equal length, comparing digit by digit as text orders them as numbers.
        // '-9223372036854775808' passes against minInt64, while '9223372036854775808' fails
        // against maxInt64.
        if (whole.size() < limit.size() || (whole.size() == limit.size() && whole.compare(limit) <= 0))
            return true;
    }
    // Significant digits: from the first non-zero digit to the last.
    if (!whole.isEmpty() && !fraction.isEmpty())
        return whole.size() + fraction.size() <= kSQLiteExactDigits;
    // Only one part is non-empty here. '0.00012' counts as '12', which is 2 digits, and '0' or
    // '-0' already returned true at the integer test.
    QStringView significant = whole.isEmpty() ? fraction : whole;
    while (significant.startsWith(u'0'))
        significant = significant.sliced(1);
    while (significant.endsWith(u'0'))
        significant.chop(1);
    return significant.size() <= kSQLiteExactDigits;
}
