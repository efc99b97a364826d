#pragma once
// kx::ReportFile: the template file format, this engine's own versioned XML:
//
//   <KxReport Version="1" Title=".." InitialZoom="0" ModifyPrepared="false">
//     <Variables><Variable Name="ReportTitle" Value="'Sales'"/></Variables>
//     <Page PaperNumber="9" ...>
//       <Band Name="Band1" BandType="5" DataSet="QryMain" .../>
//       <Memo Name="Memo1" Left="10" ...><Memo Type="Lines"><Line>[QryMain."CODE"]</Line></Memo></Memo>
//     </Page>
//   </KxReport>
//
// Each view is an element named after its kind; its scalar properties are
// attributes in property order, text lists are child elements of lines, binary
// data (pictures) is base64. Every text survives a save and a load: a carriage
// return in a line is a character reference, and a text holding characters XML
// cannot carry (control characters, U+FFFE, an unpaired surrogate) is written as a
// child element marked Escaped="true" in which "\" is "\\" and such a character
// "\uXXXX". Attributes this build does not know are kept by name (KeptProperties)
// and written back after the known ones. Writing is deterministic: a template read
// and written again gives the same bytes. Templates of the original binary format
// are not read.

#include <QByteArray>
#include <QList>

namespace kx {

class Report;
class ReportView;

class ReportFile
{
public:
    static constexpr int kVersion = 1;
    // Replaces the report's content; throws ReportError on malformed input, an
    // unknown element, an object kind that is not registered (naming the object and
    // its kind) or a newer version. Calls Report::formatMemo for every memo.
    static void read(Report &report, const QByteArray &xml);
    static QByteArray write(const Report &report);

    // Where each view's element lies in bytes that write() made: one list per page, the
    // views in order, each as [begin, end). Empty for bytes write() did not make.
    struct Span
    {
        qsizetype begin = 0, end = 0;
    };
    static QList<QList<Span>> viewSpans(const QByteArray &xml);
    // A new view (without parent) read from one view element as write() writes it, its
    // memo format resolved by the report. Throws ReportError as read() does.
    static ReportView *readView(Report &report, const QByteArray &element);
};

} // namespace kx
