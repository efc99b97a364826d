/*
 * Implements the framework's 34 report functions. The constructor adds each entry of kRptFunctions
 * to the engine under its name, category and description, and the engine then calls doFunction
 * with the entry's index and the evaluated arguments. The rptArg helpers read the arguments,
 * turning a missing or null one into an empty text, 0 or no date. Results come from the
 * framework's text, numeric, dictionary, parameter and SQL helpers, or from the report being
 * filled. A failure derived from std::exception leaves doFunction as a kx::ReportError.
 */
#include "framework/report/component/KxRptFunctionLibrary.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/text/KxAmountWords.h"
#include "framework/core/text/KxLabelText.h"
#include "framework/core/text/KxNumKind.h"
#include "framework/core/text/KxTextUtil.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KxDbParaInfo.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/component/KxRptSqlReader.h"
#include "platform/report/expr/ExprNode.h"
#include "platform/report/expr/ExprParser.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/ReportError.h"
#include "platform/vcl/DelphiFormat.h"

#include <cmath>

namespace {

// The dispatch indexes: each enumerator's value is the position of its entry in kRptFunctions, so
// the enum and the table must keep the same order, and a new function goes into both at the same
// place.
enum RptFunction : int {
    fnChNum, fnEnNum, fnNumFormat, fnNumStr, fnStrAccType, fnStrChkStateP, fnStrChkStateR, fnStrChkTrnType,
    fnStrDate, fnStrDC, fnStrInvCate, fnStrPriceType, fnStrSrcTblCap, fnStrTaxCate, fnProcessQuote, fnSysVar,
    fnValue, fnRecordCount, fnParaRead, fnLoadPicture, fnGetMemoLine, fnERound, fnEngSayTotal, fnGetMemoLineNr,
    fnGetMemoLineComb, fnQrStrFld, fnQrIntFld, fnQrFloatFld, fnQrDateFld, fnAddForeigner, fnDelForeigner,
    fnClearForeigners, fnAssignStr, fnCompareStr
};

// One entry of the function list: the upper-case name templates call, the designer's category, and
// a description held as UTF-8 text.
struct RptFunctionDef
{
    const char *name;
    const char *category;
    const char *description;
};

// In dispatch order.
const RptFunctionDef kRptFunctions[] = {
    {"KXNCHNUM", "KXN-Numeric", "KxnChNum(<Extended Value>)/中文数值字串."},
    {"KXNENNUM", "KXN-Numeric", "KxnEnNum(<Extended Value>)/英文数值字串."},
    {"KXNNUMFORMAT", "KXN-Numeric", "KxnNumFormat(<Value Type>)/依类别取得数值显示格式字串(Q,P,A,T,X,C,R,M,IP,IA)"},
    {"KXNNUMSTR", "KXN-Numeric", "KxnNumStr(<Value Type>,<Value>)/依类别转换数值字串(Q,P,A,T,X,C,R,M,IP,IA)"},
    {"KXNSTRACCTYPE", "KXN-AP", "KxnStrAccType(<AccType>)/会计类别字串"},
    {"KXNSTRCHKSTATEP", "KXN-AP", "KxnStrChkStateP(<StateCode>)/票况字串(付)"},
    {"KXNSTRCHKSTATER", "KXN-AP", "KxnStrChkStateR(<StateCode>)/票况字串(收)"},
    {"KXNSTRCHKTRNTYPE", "KXN-AP", "KxnStrChkTrnType(<Type>)/票据异动类别"},
    {"KXNSTRDATE", "KXN-Util", "KxnStrDate(<Date>)/日期字串"},
    {"KXNSTRDC", "KXN-AP", "KxnStrDC(<DC>)/借贷字串"},
    {"KXNSTRINVCATE", "KXN-AP", "KxnStrInvCate(<Cate>)/发票联式字串"},
    {"KXNSTRPRICETYPE", "KXN-AP", "KxnStrPriceType(<PriceType>)/售价类别字串"},
    {"KXNSTRSRCTBLCAP", "KXN-AP", "KxnSrcTblCaption(<ERI>)/来源 table 显示名称字串"},
    {"KXNSTRTAXCATE", "KXN-AP", "KxnStrTaxCate(<Cate>)/税别字串"},
    {"KXNPROCESSQUOTE", "KXN-Util", "KxnStrProcessQuote(<PString>)/处理包含单引号之字串"},
    {"KXNSYSVAR", "KXN-AP", "KxnSysVar(<Variable Name>)/读取系统变数."},
    {"KXNVALUE", "KXN-Numeric", "KxnValue(<Value Type>,<Value>)/依类别取得四舍五入数值(Q,P,A,T,X,C,R,M,IP,IA)"},
    {"KXNRECORDCOUNT", "KXN-DB", "KxnRecordCount(<PString>)/依所指定的资料档取得RecordCount"},
    {"KXNPARAREAD", "KXN-DB", "KxnParaRead(<CtrlName,Field>)/取得指定参数档的栏位资料"},
    {"KXNLOADPICTURE", "KXN-Util", "KxnLoadPicture(<FileName,PictureObjectName>)/将图档载入指定的图形元件"},
    {"KXNGETMEMOLINE", "KXN-Memo", "KxnGetMemoLine(<PString>)/依换行符号取得字串行数"},
    {"KXNEROUND", "KXN-Numeric", "KxnERound(<Extended Value,Decimal,Round Mode>)/计算四舍五入"},
    {"ENGSAYTOTAL", "KXN-Numeric", "EngSayTotal(<Extended Value,Display Type,Decimal Name>)/依参数显示英文数值字串"},
    {"KXNGETMEMOLINENR", "KXN-Memo", "KxnGetMemoLineNr(<Text, Nr>)/取得多行文字之第 Nr 行"},
    {"KXNGETMEMOLINECOMB", "KXN-Memo", "KxnGetMemoLineComb(<Text>)/取得多行文字合并成一行"},
    {"KXNQRSTRFLD", "KXN-DB", "KxnQrStrFld(<SQL-Text>)/依SQL命令读取一个字串栏位"},
    {"KXNQRINTFLD", "KXN-DB", "KxnQrIntFld(<SQL-Text>)/依SQL命令读取一个数字栏位"},
    {"KXNQRFLOATFLD", "KXN-DB", "KxnQrFloatFld(<SQL-Text>)/依SQL命令读取一个浮点栏位"},
    {"KXNQRDATEFLD", "KXN-DB", "KxnQrDateFld(<SQL-Text>)/依SQL命令读取一个日期栏位"},
    {"KXNADDFOREIGNER", "KXN-For", "KxnAddForeigner(<VeiwName>, <ForTable.Field>, <ForCnd>)/新增一个外键查询定义"},
    {"KXNDELFOREIGNER", "KXN-For", "KxnDelForeigner(<VeiwName>)/删除一个外键查询定义"},
    {"KXNCLEARFOREIGNERS", "KXN-For", "KxnClearForeigners/清除所有外键查询定义"},
    {"KXNASSIGNSTR", "KXN-Util", "KxnAssignStr(<Parameter>,<Value>)/将栏位字串资料指定给变数"},
    {"KXNCOMPARESTR", "KXN-Util", "KxnCompareStr(<Parameter>,<Value>)/比对栏位字串资料与变数"},
};
// Catches a table that grew or shrank without the enum; the order of the two lists is matched by
// hand.
static_assert(std::size(kRptFunctions) == 34, "the framework has 34 report functions");

// Argument i as text: an absent argument (args.value past the end gives an invalid QVariant) or a
// null one gives an empty string rather than the engine's text of a null.
QString rptArgText(const QVariantList &args, int i)
{
    const QVariant v = args.value(i);
    return v.isValid() && !v.isNull() ? kx::ExprNode::toText(v) : QString();
}

double rptArgNumber(const QVariantList &args, int i)
{
    return kx::ExprNode::toNumber(args.value(i));
}

// Argument i as an int: absent or null gives 0; otherwise the engine converts it to 64 bits,
// naming the function in its errors, and the result is clamped to the int range, e.g. 5000000000
// becomes 2147483647.
int rptArgInt(const QVariantList &args, int i, const char *function)
{
    const QVariant v = args.value(i);
    if (!v.isValid() || v.isNull())
        return 0;
    const qint64 n = kx::ExprNode::toInt64(v, QLatin1String(function));
    return int(qBound(qint64(INT_MIN), n, qint64(INT_MAX)));
}

// A date argument: a date value, or a number of days since 1899-12-30 (0: none).
QDate rptArgDate(const QVariantList &args, int i)
{
    const QVariant v = args.value(i);
    // A QDateTime loses its time; any other value is taken as a day number, e.g. 1 gives
    // 1899-12-31 and 0 gives the invalid date, which FormatRptDate writes as empty.
    const int type = v.metaType().id();
    if (type == QMetaType::QDate)
        return v.toDate();
    if (type == QMetaType::QDateTime)
        return v.toDateTime().date();
    const double days = kx::ExprNode::toNumber(v);
    return days == 0 ? QDate() : DelphiToDateTime(days).date();
}

// A variable's value as the report would show it: its expression when it is a
// literal, else its text.
QVariant rptVariableValue(const QString &text)
{
    // A context that answers no name, member or function, so only a plain literal can evaluate to
    // a value; a text that fails to parse or evaluate throws and comes back unchanged.
    class NoNames : public kx::ExprContext
    {
    public:
        bool name(const QString &, QVariant &) override { return false; }
        bool member(const QString &, const QString &, QVariant &) override { return false; }
        bool function(const QString &, const QVariantList &, QVariant &) override { return false; }
    } context;
    try {
        // E.g. the stored text 'AB''C', as LiteralOf writes it, evaluates back to AB'C.
        return kx::ExprParser::parse(text)->evaluate(context);
    } catch (const std::exception &) {
        return text;
    }
}

// Two numbers compare by value, so 1 and 1.0 match; when either side is a Boolean both are
// compared by truth; anything else is compared by its text.
bool rptSameValue(const QVariant &a, const QVariant &b)
{
    if (kx::ExprNode::isNumber(a) && kx::ExprNode::isNumber(b))
        return a.toDouble() == b.toDouble();
    if (a.metaType().id() == QMetaType::Bool || b.metaType().id() == QMetaType::Bool)
        return a.toBool() == b.toBool();
    return kx::ExprNode::toText(a) == kx::ExprNode::toText(b);
}

// A SQL value as a date-time: a null or absent value, or a text that does not parse, gives
// 1899-12-30 00:00, the zero of the day numbers rptArgDate reads; a QDate becomes its midnight.
QDateTime rptDateOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().startOfDay();
    QDateTime dt;
    if (TryStrToDateTime(v.toString(), dt))
        return dt;
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

} // namespace

// Adds the functions in table order, which is what makes the index later passed to doFunction
// match the enum.
KxnRptFunctionLibrary::KxnRptFunctionLibrary()
{
    for (const RptFunctionDef &f : kRptFunctions)
        add(QLatin1String(f.name), QLatin1String(f.category), QString::fromUtf8(f.description));
}

// Looks the library up by its className text first, so repeated calls keep one registered
// instance.
void KxnRptFunctionLibrary::Register()
{
    if (!kx::FunctionLibrary::find(QStringLiteral("KxnRptFunctionLibrary")))
        kx::FunctionLibrary::registerLibrary(std::make_shared<KxnRptFunctionLibrary>());
}

// The report being filled on this thread, or nullptr outside a fill or when that report is not a
// KxnReport; every case below that touches the report checks for nullptr.
KxnReport *KxnRptFunctionLibrary::TargetReport()
{
    return qobject_cast<KxnReport *>(kx::ReportFiller::fillingReport());
}

void KxnRptFunctionLibrary::doFunction(int index, const QVariantList &args, QVariant &result)
{
    // Cleared first so that the cases that only act (LoadPicture, the foreigner cases, AssignStr)
    // and the cases with no report give an invalid, empty result.
    result = QVariant();
    KxnReport *report = TargetReport();
    // The name used in error texts and integer conversion; an index outside the table gets "?" and
    // reaches the default case.
    const char *name = index >= 0 && index < int(std::size(kRptFunctions)) ? kRptFunctions[index].name : "?";
    try {
        switch (index) {
        case fnChNum: result = FormatChNum(true, rptArgNumber(args, 0)); break;
        case fnEnNum: result = FormatEnNum(rptArgNumber(args, 0)); break;
        case fnNumFormat: result = NumKindFormat(GetNumKind(rptArgText(args, 0))); break;
        case fnNumStr: result = FormatByNumKind(rptArgText(args, 0), rptArgNumber(args, 1)); break;
        case fnStrAccType: result = GetAccTypeText(rptArgInt(args, 0, name)); break;
        case fnStrChkStateP: result = GetChkStatePText(rptArgInt(args, 0, name)); break;
        case fnStrChkStateR: result = GetChkStateRText(rptArgInt(args, 0, name)); break;
        case fnStrChkTrnType: result = GetChkTrnTypeText(rptArgInt(args, 0, name)); break;
        case fnStrDate: result = FormatRptDate(rptArgDate(args, 0)); break;
        case fnStrDC: result = GetDCText(rptArgInt(args, 0, name)); break;
        case fnStrInvCate: result = GetInvCateText(rptArgInt(args, 0, name)); break;
        case fnStrPriceType: result = GetPriceTypeText(rptArgInt(args, 0, name)); break;
        case fnStrSrcTblCap: result = KxnDD::GetShortTblCapOfRecERI(rptArgText(args, 0)); break;
        case fnStrTaxCate: result = GetTaxCateText(rptArgInt(args, 0, name)); break;
        case fnProcessQuote: result = ProcessQuote(rptArgText(args, 0)); break;
        case fnSysVar: {
            KxnSystemInfo *info = SysInfo();
            // Reads the named value from the system information's registry; an empty text when
            // there is no system information or no registry.
            result = info && info->Registry() ? info->Registry()->GetValue(rptArgText(args, 0)) : QString();
            break;
        }
        case fnValue: result = RoundByNumKind(rptArgText(args, 0), rptArgNumber(args, 1)); break;
        // Returned as qint64; 0 when no KxnReport is being filled.
        case fnRecordCount: result = qint64(report ? report->GetDataSetRecordCount(rptArgText(args, 0)) : 0); break;
        case fnParaRead: {
            // Starts as an empty text, so a missing parameter reader, or a read that leaves the
            // value alone, returns empty.
            QVariant value = QString();
            if (KxnDbParaInfo *reader = DbParaInfo())
                reader->ReadPara(rptArgText(args, 0), rptArgText(args, 1), value);
            result = value;
            break;
        }
        case fnLoadPicture:
            if (report)
                report->LoadPictureFile(rptArgText(args, 0), rptArgText(args, 1));
            break;
        case fnGetMemoLine: result = qint64(GetMemoLineCount(rptArgText(args, 0), QStringLiteral("\r\n"))); break;
        case fnERound:
            // The template passes (value, decimals, mode), but RoundValue takes the two integers
            // first, hence the argument order 1, 2, 0.
            result = RoundValue(rptArgInt(args, 1, name), rptArgInt(args, 2, name), rptArgNumber(args, 0));
            break;
        case fnEngSayTotal:
            // The arguments are reordered: the second becomes a flag (non-zero is true), the third
            // is passed as text and the first as the number; the constant 2 is fixed here, not
            // taken from the template.
            result = FormatEngSayTotal(rptArgInt(args, 1, name) != 0, rptArgText(args, 2), 2, rptArgNumber(args, 0));
            break;
        case fnGetMemoLineNr: result = GetMemoLine(rptArgText(args, 0), rptArgInt(args, 1, name)); break;
        case fnGetMemoLineComb: result = CombineMemoLines(rptArgText(args, 0)); break;
        case fnQrStrFld: {
            // Each SQL case runs its statement through KxnRptSqlReader, which throws for anything
            // but a single read-only SELECT; no row, a null or no connection gives an empty text
            // here.
            const QVariant v = KxnRptSqlReader::FirstValue(rptArgText(args, 0), QLatin1String(name));
            result = v.isValid() && !v.isNull() ? v.toString() : QString();
            break;
        }
        case fnQrIntFld: {
            const QVariant v = KxnRptSqlReader::FirstValue(rptArgText(args, 0), QLatin1String(name));
            // Truncated toward zero, e.g. 3.9 gives 3 and -3.9 gives -3; an empty result gives 0.
            result = qint64(v.isValid() && !v.isNull() ? std::trunc(kx::ExprNode::toNumber(v)) : 0);
            break;
        }
        case fnQrFloatFld: {
            const QVariant v = KxnRptSqlReader::FirstValue(rptArgText(args, 0), QLatin1String(name));
            result = v.isValid() && !v.isNull() ? kx::ExprNode::toNumber(v) : 0.0;
            break;
        }
        // A missing value becomes 1899-12-30 00:00 rather than an invalid date (rptDateOf).
        case fnQrDateFld: result = rptDateOf(KxnRptSqlReader::FirstValue(rptArgText(args, 0), QLatin1String(name))); break;
        case fnAddForeigner:
            if (report)
                report->AddForeigner(rptArgText(args, 0), rptArgText(args, 1), false, rptArgText(args, 2));
            break;
        case fnDelForeigner:
            if (report)
                report->DelForeigner(rptArgText(args, 0));
            break;
        case fnClearForeigners:
            if (report)
                report->ClearForeigners();
            break;
        case fnAssignStr:
            if (report)
                report->SetDictVar(rptArgText(args, 0), KxnReport::LiteralOf(args.value(1)));
            break;
        case fnCompareStr: {
            const QString var = rptArgText(args, 0);
            // False when there is no KxnReport or no such variable; otherwise the stored
            // expression text is evaluated back through rptVariableValue before comparing, so a
            // value stored by KxnAssignStr compares equal to the same value given here.
            result = report && report->hasVariable(var)
                && rptSameValue(rptVariableValue(report->variable(var)), args.value(1));
            break;
        }
        default:
            // Reached only for an index the enum does not name.
            throw kx::ReportError(QStringLiteral("no report function %1").arg(index));
        }
    } catch (const kx::ReportError &) {
        // Engine errors, including the default case's, pass through unchanged; other standard
        // exceptions are rewrapped with the function's name, e.g. "KXNQRSTRFLD: message".
        throw;
    } catch (const std::exception &e) {
        throw kx::ReportError(QStringLiteral("%1: %2").arg(QLatin1String(name), QString::fromUtf8(e.what())));
    }
}
