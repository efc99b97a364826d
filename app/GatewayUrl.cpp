#include "app/GatewayUrl.h"

#include <QRegularExpression>
#include <QStringEncoder>

#include <optional>

GatewayAddress GatewayAddress::parse(const QString &value, int defaultPort)
{
    GatewayAddress a;
    QString v = value.trimmed();
    if (v.isEmpty())
        return a;
    const int sep = v.indexOf(QStringLiteral("://"));
    if (sep >= 0) {
        a.scheme = v.left(sep).toLower();
        v = v.mid(sep + 3);
        if (a.scheme != QLatin1String("http") && a.scheme != QLatin1String("https"))
            return GatewayAddress{};
        if (a.scheme == QLatin1String("https") && defaultPort == 8081)
            defaultPort = -1;
    }
    while (v.endsWith(QLatin1Char('/')))
        v.chop(1);
    static const QRegularExpression re(
        QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9](?:[A-Za-z0-9.\-]*[A-Za-z0-9])?)(?::([0-9]{1,5}))?$)"));
    const auto m = re.match(v);
    if (!m.hasMatch())
        return GatewayAddress{};
    a.host = m.captured(1);
    if (m.capturedLength(2) > 0) {
        const int p = m.captured(2).toInt();
        if (p < 1 || p > 65535)
            return GatewayAddress{};
        a.port = p;
    } else {
        a.port = defaultPort;
    }
    return a;
}

QByteArray GatewayAddress::origin() const
{
    if (host.isEmpty())
        return {};
    QByteArray o = scheme.toLatin1() + "://" + host.toLatin1();
    if (port > 0)
        o += ':' + QByteArray::number(port);
    return o;
}

namespace GatewayUrl {

QString delphiTrim(const QString &s)
{
    qsizetype i = 0, j = s.size();
    while (i < j && s.at(i).unicode() <= 0x20)
        ++i;
    while (j > i && s.at(j - 1).unicode() <= 0x20)
        --j;
    return s.mid(i, j - i);
}

static bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
           || c == '.' || c == '_' || c == '~';
}

QByteArray encodeValue(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') {
            out += "%0d";
            ++i;
        } else if (isUnreserved(c)) {
            out += c;
        } else {
            const auto u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
    }
    return out;
}

QByteArray toGbk(const QString &text, bool *replaced)
{
    // ASCII reads the same in GBK: numbers, accounts and most texts need no converter.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();
    // Opening the converter costs far more than converting a message: one per thread is
    // kept while it converts without error (stateless, so nothing carries over).
    thread_local std::optional<QStringEncoder> kept;
    if (!kept)
        kept.emplace("GBK", QStringConverter::Flag::Stateless);
    if (!kept->isValid()) {
        kept.reset();
        return text.toLocal8Bit();
    }
    QByteArray out = kept->encode(text);
    if (!kept->hasError())
        return out;
    kept.reset(); // its error count stays: a fresh one next time
    // Some character has no GBK form: encode character by character so that each such
    // character becomes '?', as the system code page conversion does.
    out.clear();
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        QStringEncoder one("GBK", QStringConverter::Flag::Stateless);
        QByteArray b = one.encode(QStringView(text).mid(i, len));
        if (one.hasError() || b.isEmpty()) {
            b = "?";
            if (replaced)
                *replaced = true;
        }
        out += b;
        i += len - 1;
    }
    return out;
}

QByteArray encodeContent(const QString &content, bool utf8, bool *replaced)
{
    // Both ends lose control characters (Delphi Trim after escaping): blanks are already
    // %20 then, and a CR LF pair is already %0d, so neither of those is removed.
    const qsizetype n = content.size();
    qsizetype i = 0, j = n;
    auto ch = [&](qsizetype k) { return content.at(k).unicode(); };
    while (i < j && ch(i) < 0x20 && !(ch(i) == '\r' && i + 1 < j && ch(i + 1) == '\n'))
        ++i;
    while (j > i && ch(j - 1) < 0x20 && !(ch(j - 1) == '\n' && j - 2 >= i && ch(j - 2) == '\r'))
        --j;
    const QString core = content.mid(i, j - i);
    return encodeValue(utf8 ? core.toUtf8() : toGbk(core, replaced));
}

QByteArray build(const GatewayMessage &msg, const GatewayAddress &gateway0, const GatewayAddress &gateway1,
                 bool *replaced)
{
    switch (msg.msgType) {
    case 0: {
        if (!gateway0.isValid())
            return {};
        auto gbk = [replaced](const QString &v) { return encodeValue(toGbk(v, replaced)); };
        return gateway0.origin() + "/MsSend.asp?Mobile=" + gbk(delphiTrim(msg.phone))
               + "&Content=" + encodeContent(msg.content, false, replaced) + "&SendUser=" + gbk(msg.sendUser)
               + "&SendPwd=" + gbk(msg.sendPwd);
    }
    case 1: {
        if (!gateway1.isValid())
            return {};
        // The UTF-8 interface: every value in UTF-8, never GBK beside UTF-8.
        auto utf8 = [](const QString &v) { return encodeValue(v.toUtf8()); };
        return gateway1.origin() + "/OpenPlatform/OpenApi?action=sendOnce&ac=" + utf8(msg.sendUser)
               + "&authkey=" + utf8(msg.sendPwd) + "&cgid=" + utf8(msg.sendTd)
               + "&c=" + encodeContent(msg.content, true) + "&m=" + utf8(delphiTrim(msg.phone));
    }
    default:
        return {};
    }
}

QUrl toUrl(const QByteArray &encoded)
{
    if (encoded.isEmpty())
        return {};
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

} // namespace GatewayUrl
