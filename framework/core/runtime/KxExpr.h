#pragma once

// KxnExpression: the framework's arithmetic expression evaluator (field formulas of the
// data source). It keeps the evaluator language the formulas are written in:
//   - numbers with "." as decimal separator, optional exponent ("1.5E-3");
//   - + - * / with the usual precedence, ^ for powers (right-associative, binds
//     tighter than a unary minus: -2^2 = -4), parentheses, unary minus and plus;
//   - the functions abs, arctan, cos, exp, frac, int, ln, round, sin, sqr, sqrt, trunc,
//     and pi (written "pi" or "pi()");
//   - variables and constants;
//   - comparisons =, ==, !=, <, >, <=, >= answering 1 or 0 ("=" always compares:
//     nothing in a formula or condition assigns to a variable);
//   - names without regard to case.
// Division by zero and any other result that is not a finite number raise, as the
// formulas' evaluation expects.
//
// The text is parsed once when it is set (lazily, on the first answer); later answers
// only evaluate, reading bound variables from their addresses.
// round() rounds half to even, as the platform's Round did.

#include <QObject>
#include <QString>

#include <memory>

class KxnExpressionPrivate;

class KxnExpression : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)

public:
    explicit KxnExpression(QObject *owner = nullptr);
    ~KxnExpression() override;

    QString Expression() const;
    void SetExpression(const QString &text);

    // The value of the expression; raises KxnRuntimeError with the evaluator's cause for
    // a text that does not parse, an unknown name, or a result that is not finite.
    double Answer();
    // The value as evaluated, without the finiteness check: a division by zero answers
    // an infinity or NaN. Raises KxnRuntimeError only for a text that does not parse or
    // an unknown name.
    double RawAnswer();
    // The answer in the platform's default float-to-text form.
    QString AnswerAsString();
    // Sets the expression and answers it.
    double Evaluate(const QString &text);

    // A variable read from the address at every answer (the caller keeps it alive as
    // long as the expression may be answered). False for an invalid name.
    bool AddVariable(const QString &name, double *address);
    // A variable held by the expression itself.
    bool SetVariable(const QString &name, double value);
    bool AddConstant(const QString &name, double value);
    // A function of one argument.
    bool AddFunction(const QString &name, double (*fn)(double));
    void RemoveIdentifier(const QString &name);
    void ClearIdentifiers();

private:
    std::unique_ptr<KxnExpressionPrivate> d;
};
