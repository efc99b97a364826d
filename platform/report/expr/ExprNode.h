#pragma once
// kx::ExprNode: an expression parsed once into a tree, evaluated against a context
// as often as needed. Values are QVariants: text, integer (qint64), float, date,
// Boolean.

#include <QList>
#include <QString>
#include <QVariant>

#include <compare>
#include <memory>

namespace kx {

class ExprContext;

class ExprNode
{
public:
    enum Kind { Literal, Name, Member, Call, Unary, Binary };
    enum Op { None, Add, Sub, Mul, Div, IntDiv, Mod, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Not, Neg };

    Kind kind = Literal;
    Op op = None;
    QVariant value;      // Literal
    QString name;        // Name, Call; Member: the owner
    QString member;      // Member
    QList<std::shared_ptr<ExprNode>> args; // Call arguments; Unary: 1; Binary: 2
    int depth = 1;       // levels of the tree under and including this node

    // The deepest tree the parser builds; evaluation recurses once per level.
    static constexpr int kMaxDepth = 256;

    // Evaluates; throws ReportError ("unknown variable 'X'", "division by zero" ...).
    QVariant evaluate(ExprContext &context) const;
    // True when the tree names the variable (case-insensitive), e.g. TOTALPAGES.
    bool uses(const QString &name) const;

    // Value helpers shared by the engine.
    static bool isNumber(const QVariant &v);
    static double toNumber(const QVariant &v); // throws for a text that is no number
    // A whole number that fits 64 bits: integers as they are, floats truncated.
    // Throws naming the use for NaN, infinity and values out of range.
    static qint64 toInt64(const QVariant &v, const QString &use);
    // A count or position for text functions: truncated and clamped to int;
    // NaN throws.
    static int toClampedInt(const QVariant &v, const QString &use);
    static QString toText(const QVariant &v);  // display text of a value without a format
    // A number shown with a Delphi number mask (FormatFloat): an exact decimal, and an
    // integer past a float's 53 bits, by its own digits, never rounded through a float.
    static QString formatNumber(const QString &mask, const QVariant &v);
    // How the comparison operators order two values: dates as dates; integers and
    // exact decimals exactly, with each other and with floats (a float as far as it
    // tells its value); a number and a text holding a number as numbers; anything
    // else as texts. NaN is unordered.
    static std::partial_ordering compareValues(const QVariant &a, const QVariant &b);
};

using ExprPtr = std::shared_ptr<ExprNode>;

} // namespace kx
