/*
 * Wraps one muParser parser behind a private object. The constructor adds the extra functions and
 * pi; SetExpression only stores the text and marks it unparsed; RawAnswer rewrites lone "=" to
 * "==", lower-cases the text, hands it to the parser once, then evaluates on every call. Every
 * change to variables, constants or functions clears the parsed flag, so the next answer hands the
 * text to the parser again. Variables either point at caller memory (AddVariable) or at slots in a
 * deque owned here (SetVariable); ownByName lets a repeated SetVariable just overwrite its slot.
 */
#include "framework/core/runtime/KxExpr.h"

#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/vcl/DelphiFormat.h"

#include <muParser.h>

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <deque>

namespace {

double fnSqr(double x) { return x * x; }
double fnFrac(double x) { return x - std::trunc(x); }
double fnInt(double x) { return std::trunc(x); }
// For example 2.5 gives 2 and 3.5 gives 4.
double fnRound(double x) { return std::nearbyint(x); }   // half to even in the default mode
double fnPi() { return M_PI; }

std::string lowered(const QString &text)
{
    // The formula text and every defined name pass through here, so "X" and "x" name the same
    // thing.
    return text.toLower().toStdString();
}

bool validName(const QString &name)
{
    // Rejects names such as "1a" or "a-b" before they reach the parser.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// In formulas and conditions "=" compares: every "=" that is not part of "==", "<=",
// ">=" or "!=" becomes "==", so the evaluator never takes it for an assignment to a
// variable (the evaluator has no other way to assign). Text in quotes stays as written.
QString withComparisons(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A quoted run is copied verbatim; a backslash copies the next character too, so an
        // escaped quote does not end the run.
        if (c == u'"') {
            out += c;
            for (++i; i < n; ++i) {
                out += text.at(i);
                if (text.at(i) == u'\\' && i + 1 < n)
                    out += text.at(++i);
                else if (text.at(i) == u'"')
                    break;
            }
            continue;
        }
        if (c != u'=') {
            out += c;
            continue;
        }
        // An existing "==" is copied whole and its second "=" skipped, so it is not doubled.
        if (i + 1 < n && text.at(i + 1) == u'=') {
            out += QLatin1String("==");
            ++i;
            continue;
        }
        const QChar before = i > 0 ? text.at(i - 1) : QChar();
        // "a<=b" keeps its "=", while "a=b" becomes "a==b".
        out += (before == u'<' || before == u'>' || before == u'!') ? QStringLiteral("=") : QStringLiteral("==");
    }
    return out;
}

} // namespace

class KxnExpressionPrivate
{
public:
    KxnExpressionPrivate()
    {
        // "pi" is defined both as a function and as a constant so that "pi" and "pi()" both
        // evaluate.
        parser.DefineFun("sqr", fnSqr);
        parser.DefineFun("arctan", static_cast<double (*)(double)>(std::atan));
        parser.DefineFun("frac", fnFrac);
        parser.DefineFun("int", fnInt);
        parser.DefineFun("trunc", fnInt);
        parser.DefineFun("round", fnRound);
        parser.DefineFun("pi", fnPi);
        parser.DefineConst("pi", M_PI);
    }

    mu::Parser parser;
    QString text;
    bool parsed = false;
    // A deque never moves its elements on push_back, so the addresses handed to the parser stay
    // valid as more variables are added.
    std::deque<double> own;                 // values of SetVariable (stable addresses)
    QHash<QString, double *> ownByName;     // lower-case name -> slot in own
};

KxnExpression::KxnExpression(QObject *owner)
    : QObject(owner), d(std::make_unique<KxnExpressionPrivate>())
{
}

KxnExpression::~KxnExpression() = default;

QString KxnExpression::Expression() const
{
    return d->text;
}

void KxnExpression::SetExpression(const QString &text)
{
    // The same text is skipped only while it is parsed; otherwise the text is stored and the next
    // answer hands it to the parser.
    if (text == d->text && d->parsed)
        return;
    d->text = text;
    d->parsed = false;
}

double KxnExpression::Answer()
{
    const double value = RawAnswer();
    // "1/0" evaluates to an infinity in RawAnswer and raises here.
    if (!std::isfinite(value))
        throw KxnRuntimeError(QStringLiteral("表达式错误: 除数为零或结果溢出 [") + d->text + QStringLiteral("]"));
    return value;
}

double KxnExpression::RawAnswer()
{
    double value = 0;
    try {
        if (!d->parsed) {
            // Names are case-insensitive: the text and every name are held in lower case.
            d->parser.SetExpr(lowered(withComparisons(d->text)));
            // Set before Eval; if Eval raises a parser error, the catch below clears it again so
            // the next answer starts over.
            d->parsed = true;
        }
        // Bound variables are read through their addresses on every Eval, so changing them needs
        // no new parse.
        value = d->parser.Eval();
        // muParser reads "1,5" as two results; a formula has exactly one.
        if (d->parser.GetNumResults() != 1)
            throw KxnRuntimeError(QStringLiteral("表达式错误: 多个结果 [") + d->text + QStringLiteral("]"));
    } catch (const mu::Parser::exception_type &e) {
        // Cleared so that a failing text is handed to the parser again next time rather than
        // evaluated stale.
        d->parsed = false;
        throw KxnRuntimeError(QStringLiteral("表达式错误: ") + QString::fromStdString(e.GetMsg())
                              + QStringLiteral(" [") + d->text + QStringLiteral("]"));
    }
    return value;
}

QString KxnExpression::AnswerAsString()
{
    // Goes through Answer, so a non-finite value raises before any formatting.
    return FloatToStr(Answer());
}

double KxnExpression::Evaluate(const QString &text)
{
    SetExpression(text);
    return Answer();
}

bool KxnExpression::AddVariable(const QString &name, double *address)
{
    if (!validName(name) || !address)
        return false;
    try {
        // A definition the parser refuses raises a parser error, reported here as false.
        d->parser.DefineVar(lowered(name), address);
    } catch (const mu::Parser::exception_type &) {
        return false;
    }
    // The name now points at the caller's address, so a later SetVariable for it starts a new slot
    // rather than writing the old one.
    d->ownByName.remove(name.toLower());
    d->parsed = false;
    return true;
}

bool KxnExpression::SetVariable(const QString &name, double value)
{
    const QString key = name.toLower();
    if (double *slot = d->ownByName.value(key)) {
        *slot = value;
        return true;
    }
    d->own.push_back(value);
    double *slot = &d->own.back();
    if (!AddVariable(name, slot))
        return false;
    // Recorded only after the parser accepted the variable.
    d->ownByName.insert(key, slot);
    return true;
}

bool KxnExpression::AddConstant(const QString &name, double value)
{
    if (!validName(name))
        return false;
    try {
        d->parser.DefineConst(lowered(name), value);
    } catch (const mu::Parser::exception_type &) {
        return false;
    }
    d->parsed = false;
    return true;
}

bool KxnExpression::AddFunction(const QString &name, double (*fn)(double))
{
    if (!validName(name) || !fn)
        return false;
    try {
        d->parser.DefineFun(lowered(name), fn);
    } catch (const mu::Parser::exception_type &) {
        return false;
    }
    d->parsed = false;
    return true;
}

void KxnExpression::RemoveIdentifier(const QString &name)
{
    // RemoveVar removes only a variable; a constant or function of the same name stays defined.
    d->parser.RemoveVar(lowered(name));
    d->ownByName.remove(name.toLower());
    d->parsed = false;
}

void KxnExpression::ClearIdentifiers()
{
    // ClearConst also removes pi, which is defined again below; added functions are kept.
    d->parser.ClearVar();
    d->parser.ClearConst();
    d->ownByName.clear();
    // The owned slots are freed only after the parser no longer holds pointers to them.
    d->own.clear();
    d->parser.DefineConst("pi", M_PI);
    d->parsed = false;
}
