#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Where a gateway lives: scheme, host and port, from the Gateway0/Gateway1 settings
// ("host", "host:port", "http://host:port" or "https://host").
struct GatewayAddress
{
    QString scheme = QStringLiteral("http");
    QString host;      // empty: no gateway configured
    int port = -1;     // -1: the scheme's default port

    // Parses a setting value; an unusable value (bad characters, bad port, other scheme)
    // gives an address with an empty host, so the post fails and is logged.
    static GatewayAddress parse(const QString &value, int defaultPort);
    bool isValid() const { return !host.isEmpty(); }
    // "scheme://host[:port]" as URL bytes.
    QByteArray origin() const;
};

// The request of one message to one of the two gateway kinds.
struct GatewayMessage
{
    int msgType = 0;       // 0: the MsSend.asp gateway (GBK), 1: the OpenApi gateway (UTF-8)
    QString phone;         // MSGPHONE as read
    QString content;       // CONTENT as read
    QString sendUser;
    QString sendPwd;
    QString sendTd;
};

namespace GatewayUrl {

// Delphi Trim: removes characters <= 0x20 at both ends.
QString delphiTrim(const QString &s);

// Percent-encodes one query value from its bytes: unreserved characters stay, a CR LF
// pair becomes "%0d", a blank "%20", every other byte %XX.
QByteArray encodeValue(const QByteArray &bytes);

// The message text as it goes into the query: CR LF -> %0d, blanks -> %20, the rest
// percent-encoded from the code page's bytes (GBK or UTF-8), control characters at
// both ends removed.
// replaced (optional) is set when a character had no GBK form and became '?'.
QByteArray encodeContent(const QString &content, bool utf8, bool *replaced = nullptr);

// The text in the system code page (GBK); characters GBK lacks become '?' (and set
// replaced when given).
QByteArray toGbk(const QString &text, bool *replaced = nullptr);

// The full encoded URL for the message; empty for an unknown kind or a missing host.
// Kind 0 sends every value in GBK, kind 1 every value in UTF-8. replaced (optional) is
// set when some character of the message had no GBK form and went out as '?'.
QByteArray build(const GatewayMessage &msg, const GatewayAddress &gateway0, const GatewayAddress &gateway1,
                 bool *replaced = nullptr);

// The URL as QUrl, parsed strictly from the encoded bytes (never re-encoded).
QUrl toUrl(const QByteArray &encoded);

} // namespace GatewayUrl
