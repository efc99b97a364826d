#pragma once

// KxnDataSrc: the data source of a document form's master dataset. Besides passing the
// dataset's notifications on, it runs the field rules of a framework query
// (KxnQuery::Express) when a field changes:
//   - the lookup rule fills a field from a FUNCTION call;
//   - formulas compute target fields with the owned KxnExpression;
//   - ValidateField tests a value against the database and refuses an invalid one with
//     "字段【<name>】的值不合法".
//
// Call forms inside rules and formulas (components separated by ":"):
//   FUNCTION(k:t:w:r)         r of the first row of table t whose column w equals the
//                             value of field k; "0" without row or value.
//   FUNCTION(k:RUNSQL:sql)    the first column of the statement sql, in which "%s" stands
//                             for the value of field k (full-width "（" "）" stand for
//                             parentheses, as a call ends at its first ")"); "0" without
//                             answer.
//   VALIDATE(k:t:w:c)         "1=1" when table t has a row whose column w equals the
//                             value of field k (and which meets the condition c, may be
//                             empty), else "1=0"; a call that names no field stays "(1=1)".
// Values of fields never enter SQL text: they are bound parameters. Table and column
// names from rules are checked as SQL identifiers.
//
// Formula markers: "R#n" rounds the result to n decimals half away from zero, "E#n"
// rounds up, "D#n" truncates (the marker and the character before it are cut from the
// formula). A rounding set by one formula stays for the later formulas of the same
// field. Without a marker, a target field with a numeric domain gets the rounding of
// that domain's numeric kind, as the query stores it. Field values enter a formula as
// numbers with 15 significant digits ("." as decimal separator). A result that is not a
// finite number (a division by zero) stores 0. A formula that cannot be computed leaves
// its target as it was and is reported (OnRuleFailed; without a handler the failure is
// logged, and shown as a warning where a person is at the screen).

#include "platform/vcl/DataLink.h"
#include "platform/vcl/DataSource.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class KxnDataSrc;
class KxnExpress;
class KxnExpression;

namespace kx {
class DataSet;
class Field;
} // namespace kx

// info: the dataset notification (int(kx::DataEvent)); field: the changed field (null
// for a change of the whole record or of the rows).
using KxnDataSrcFieldChanged = std::function<void(int info, kx::Field *field)>;
using KxnDataSrcRuleFailed = std::function<void(KxnDataSrc *sender, const QString &fieldName, const QString &text)>;

class KxnDataSrc : public kx::DataSource
{
    Q_OBJECT

public:
    explicit KxnDataSrc(QObject *owner = nullptr);
    ~KxnDataSrc() override;

    KxnExpression *Expression() const { return m_expression; }

    KxnDataSrcFieldChanged OnFieldChanged;
    KxnDataSrcRuleFailed OnRuleFailed;

    // Fires OnFieldChanged; with a data field that is not blank runs its rules; then
    // fires OnFieldChanged again (for a field).
    virtual void DoFieldChanged(int info, kx::Field *field);
    // ValidateField for the field's name; nothing for null.
    virtual void DoValidateField(kx::Field *field);

    // ApplyLookupRule, then ApplyFormulas. A field whose rules are running (a formula
    // filling a field whose formulas fill the first again) is not run a second time.
    void ApplyFieldRules(const QString &fieldName);
    void ApplyLookupRule(const QString &fieldName);
    void ApplyFormulas(const QString &fieldName);
    // Raises kx::EDatabaseError "字段【<name>】的值不合法" when the value fails the rule,
    // and a kx::EDatabaseError naming the cause when the rule cannot be run.
    void ValidateField(const QString &fieldName);

    // The value of one FUNCTION call as text; raises when the database or the rule fails.
    QString EvalFunctionCall(const QString &callText);
    // The replacement of one VALIDATE call: "1=1", "1=0" or "(1=1)"; raises when the
    // database or the rule fails.
    QString EvalValidateCall(const QString &callText);

    // The text of the last rule failure reported (empty when none since the start).
    QString LastRuleError() const { return m_lastRuleError; }

private:
    class Link : public kx::DataLink
    {
    public:
        explicit Link(KxnDataSrc *owner) : m_owner(owner) {}

    protected:
        void dataSetChanged() override;
        void dataSetScrolled(int distance) override;
        void recordChanged(kx::Field *field) override;

    private:
        KxnDataSrc *m_owner;
    };

    KxnExpress *holder() const;
    kx::Field *fieldOf(const QString &name) const;
    int dataState() const;
    double roundedForTarget(kx::Field *target, double value, bool hasRounding, int decimals, int mode) const;
    void reportFailure(const QString &fieldName, const QString &text);

    KxnExpression *m_expression = nullptr;
    Link m_link;
    QStringList m_running; // fields whose rules are running
    QString m_lastRuleError;
};
