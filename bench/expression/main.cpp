// One five-variable formula evaluated 1,000,000 times through KxnExpression, beside
// muParser called directly with the same formula in the same run. The variables change
// at every evaluation, as a field change does. Goal: at most 1.5 times the bare time.
#include "framework/core/runtime/KxExpr.h"

#include <muParser.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = 1000000;
    const char *formula = "(qty*price-discount)*(1+rate)/units";
    double qty = 1, price = 2.5, discount = 0.5, rate = 0.13, units = 3;

    double sumBare = 0;
    mu::Parser parser;
    parser.DefineVar("qty", &qty);
    parser.DefineVar("price", &price);
    parser.DefineVar("discount", &discount);
    parser.DefineVar("rate", &rate);
    parser.DefineVar("units", &units);
    parser.SetExpr(formula);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        qty = i % 100 + 1;
        sumBare += parser.Eval();
    }
    const qint64 bareNs = t.nsecsElapsed();

    double sumKx = 0;
    KxnExpression expr;
    expr.AddVariable("QTY", &qty);
    expr.AddVariable("Price", &price);
    expr.AddVariable("DISCOUNT", &discount);
    expr.AddVariable("Rate", &rate);
    expr.AddVariable("UNITS", &units);
    expr.SetExpression(QString::fromLatin1(formula).toUpper());
    t.restart();
    for (int i = 0; i < n; ++i) {
        qty = i % 100 + 1;
        sumKx += expr.Answer();
    }
    const qint64 kxNs = t.nsecsElapsed();

    std::printf("formula: %s, %d evaluations\n", formula, n);
    std::printf("muParser direct : %8.1f ms (%.1f ns/eval)\n", bareNs / 1e6, double(bareNs) / n);
    std::printf("KxnExpression   : %8.1f ms (%.1f ns/eval)\n", kxNs / 1e6, double(kxNs) / n);
    std::printf("ratio           : %.2fx (goal <= 1.5x)%s\n", double(kxNs) / bareNs,
                sumBare == sumKx ? "" : "  RESULTS DIFFER");
    return sumBare == sumKx ? 0 : 1;
}
