#pragma once
// kx::TextLinks: the web and mail addresses in a report's text, and the link targets
// a PDF file may carry for them.
//
// An address starts with "http://", "https://", "mailto:" or "www." (after a character
// that is no ASCII letter or digit) and runs to the first space (U+3000 included),
// control character, one of < > " ', or non-ASCII punctuation or symbol: in Chinese
// text a full-width comma, full stop or bracket ends it. Trailing sentence
// punctuation and closing brackets without their opening one are not part of it. A
// web address needs a host and a mail address an "@" with text on both sides;
// anything else ("www." followed by punctuation, "http://" alone) is no address, and
// neither is one longer than kMaxAddressLength characters.
//
// Targets: only http, https and mailto; "www." gets "http://". Every character
// outside the URL characters that need no escaping in a PDF string (letters, digits,
// - . _ ~ : / ? # [ ] @ ! $ & * + , ; = and a % that starts an escape) is written as
// %XX of its UTF-8 bytes: non-ASCII text, backslashes, parentheses, quotes and blanks
// are encoded as URLs do, so a target can neither leave its PDF string nor point
// elsewhere than the address shown.

#include <QList>
#include <QString>

namespace kx {

class TextLinks
{
public:
    struct Link
    {
        int start = 0;  // where the address starts in the text
        int length = 0; // its length in the text
        QString target; // the encoded target
        bool operator==(const Link &) const = default;
    };

    // The longest address that becomes a link (characters); a longer one is text.
    static constexpr int kMaxAddressLength = 2048;
    // The addresses of a text, in order (in time linear in the text's length).
    static QList<Link> find(const QString &text);
    // The target of an address or a link's href: encoded as above; empty when it is
    // no http, https or mailto address.
    static QString target(const QString &address);
};

} // namespace kx
