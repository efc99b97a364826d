/*
 * Implements the picture add-in. A picture is kept as a tagged stream: a four-character format
 * tag, a little-endian length, then the file bytes. For the template that stream is wrapped in a
 * flag-and-end-position header, and it is decoded lazily into a cached QImage. advPictureTagOf
 * classifies bytes from files and fields: metafiles by their headers, everything else through
 * QImageReader, and bytes without a tag are refused. At fill time prepare chooses the template
 * picture or the field blob and records its flags and format. draw then paints a placeholder for
 * metafiles, or the cached image inside the rectangle TargetRect computes, and finally the frame
 * lines.
 */
#include "framework/report/component/frAdvPicture.h"

#include "platform/report/model/ReportError.h"
#include "platform/report/objects/ObjectFillContext.h"
#include "platform/report/render/PageRenderer.h"
#include "platform/report/render/PictureCache.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QtEndian>

#include <cmath>

namespace {

// The largest picture file a template, a field or a file may give.
constexpr qint64 kAdvPictureMaxBytes = 64 * 1024 * 1024;
// Five bytes, the flag at offset 0 and the end position in bytes 1 to 4, come before the tagged
// stream.
constexpr int kAdvPictureHeaderSize = 5; // flag byte + end position

bool isAdvWmfBytes(const QByteArray &b)
{
    // Placeable metafile key, or a standard metafile header (type 1 or 2, header size 9 words).
    if (b.startsWith(QByteArray::fromHex("d7cdc69a")))
        return true;
    // At least 18 bytes are required, so a short buffer that only starts with these four bytes is
    // not taken for a metafile.
    return b.size() >= 18 && (b.at(0) == 1 || b.at(0) == 2) && b.at(1) == 0 && b.at(2) == 9 && b.at(3) == 0;
}

bool isAdvEmfBytes(const QByteArray &b)
{
    // The first little-endian word must be 1 and bytes 40 to 43 must read " EMF"; anything under
    // 44 bytes cannot hold both and is rejected first.
    return b.size() >= 44 && qFromLittleEndian<quint32>(b.constData()) == 1 && b.mid(40, 4) == " EMF";
}

// The tag of picture bytes: the format Qt's readers see, or a metafile; empty when
// they are no picture.
QByteArray advPictureTagOf(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // Metafiles are tested by header first, so their bytes never reach QImageReader.
    if (isAdvWmfBytes(bytes))
        return "WMF ";
    if (isAdvEmfBytes(bytes))
        return "EMF ";
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // No format is set on the reader, so format() is what it detects from the bytes; a detected
    // format it cannot read still yields no tag.
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty() || !reader.canRead())
        return {};
    if (format == "bmp" || format == "dib")
        return "BMP ";
    if (format == "jpeg" || format == "jpg")
        return "JPEG";
    if (format == "png")
        return "PNG ";
    if (format == "gif")
        return "GIF ";
    if (format == "ico" || format == "cur")
        return "ICO ";
    // Any other format QImageReader can read; every tag is four characters so it fills the
    // stream's tag field exactly.
    return "IMG ";
}

} // namespace

TfrAdvPictureView::TfrAdvPictureView(QObject *parent)
    : kx::AddInView(QLatin1String(KindName), parent)
{
}

bool TfrAdvPictureView::SetPictureData(const QByteArray &fileBytes)
{
    // TaggedStream is empty for oversized or untagged bytes, which clears the picture and answers
    // false; the cached image is dropped so Image() decodes the new bytes.
    m_stream = TaggedStream(fileBytes);
    m_image = QImage();
    m_decoded = false;
    return !m_stream.isEmpty();
}

void TfrAdvPictureView::ClearPicture()
{
    m_stream.clear();
    m_image = QImage();
    m_decoded = false;
}

bool TfrAdvPictureView::LoadFromFile(const QString &fileName)
{
    // Unreadable or non-picture files give empty bytes, so the picture is cleared and false
    // returned; the reason ReadPictureFile could report is not kept.
    return SetPictureData(ReadPictureFile(fileName));
}

QImage TfrAdvPictureView::Image() const
{
    // Decoded on the first call only, into mutable members; SetPictureData and ClearPicture reset
    // m_decoded. A metafile or malformed stream caches a null image and is not retried.
    if (!m_decoded) {
        m_decoded = true;
        m_image = Decode(StreamBytes(m_stream));
    }
    return m_image;
}

QByteArray TfrAdvPictureView::StoredForm() const
{
    // Example: a 108-byte tagged stream gives 113 bytes with flag 1 and end position 113, the full
    // size counted from the flag byte; no picture gives five bytes, flag 0, end 5.
    QByteArray out(kAdvPictureHeaderSize, '\0');
    out[0] = m_stream.isEmpty() ? 0 : 1;
    out.append(m_stream);
    // Written after appending, because the end position is the total size.
    qToLittleEndian<quint32>(quint32(out.size()), out.data() + 1);
    return out;
}

void TfrAdvPictureView::SetStoredForm(const QByteArray &stored)
{
    // Cleared before any check, so a throwing call leaves the object empty rather than holding its
    // old picture.
    ClearPicture();
    if (stored.isEmpty())
        return;
    if (stored.size() < kAdvPictureHeaderSize)
        throw kx::ReportError(QStringLiteral("%1: picture data cut short").arg(name()));
    const quint32 end = qFromLittleEndian<quint32>(stored.constData() + 1);
    // The end must lie within the data and past the header; bytes after it are ignored. Example:
    // 113 bytes with end 113 give a 108-byte stream from offset 5.
    if (end < quint32(kAdvPictureHeaderSize) || end > quint32(stored.size()))
        throw kx::ReportError(QStringLiteral("%1: picture data end %2 outside the data").arg(name()).arg(end));
    if (stored.at(0) == 0)
        return;
    const QByteArray stream = stored.mid(kAdvPictureHeaderSize, end - kAdvPictureHeaderSize);
    QByteArray tag;
    // The length field must match the remaining bytes exactly, so a truncated or padded stream is
    // rejected.
    const QByteArray bytes = StreamBytes(stream, &tag);
    if (bytes.isEmpty())
        throw kx::ReportError(QStringLiteral("%1: picture data malformed").arg(name()));
    m_stream = stream;
}

bool TfrAdvPictureView::callMethod(const QString &method, const QVariantList &args)
{
    if (method.compare(QLatin1String("LOADFROMFILE"), Qt::CaseInsensitive) != 0)
        return false;
    if (args.size() != 1)
        throw kx::ReportError(QStringLiteral("%1.LoadFromFile takes one file name").arg(name()));
    // The result of LoadFromFile is not passed on: a bad file clears the picture and the call
    // still answers true.
    LoadFromFile(args.first().toString());
    return true;
}

QByteArray TfrAdvPictureView::ReadPictureFile(const QString &fileName, QString *error)
{
    // Every refusal returns empty bytes and, when error is given, a message of the form "file:
    // reason".
    const auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, why);
        return QByteArray();
    };
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile())
        return refuse(QStringLiteral("档案不存在"));
    // The size comes from the file info before reading, so an oversized file is never read into
    // memory.
    if (info.size() > kAdvPictureMaxBytes)
        return refuse(QStringLiteral("图片太大 (%1 MB 以上)").arg(kAdvPictureMaxBytes / (1024 * 1024)));
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(f.errorString());
    const QByteArray bytes = f.readAll();
    if (advPictureTagOf(bytes).isEmpty())
        return refuse(QStringLiteral("不是图片档 (BMP, JPEG, GIF, ICO, WMF, EMF)"));
    return bytes;
}

QByteArray TfrAdvPictureView::TaggedStream(const QByteArray &fileBytes)
{
    if (fileBytes.size() > kAdvPictureMaxBytes)
        return {};
    const QByteArray tag = advPictureTagOf(fileBytes);
    if (tag.isEmpty())
        return {};
    QByteArray out = tag;
    // Bytes 4 to 7 take the length. Example: a 100-byte PNG file gives "PNG ", 100 little-endian,
    // then the 100 bytes, 108 in all.
    out.resize(8);
    qToLittleEndian<quint32>(quint32(fileBytes.size()), out.data() + 4);
    out.append(fileBytes);
    return out;
}

QByteArray TfrAdvPictureView::StreamBytes(const QByteArray &stream, QByteArray *tag)
{
    if (tag)
        tag->clear();
    if (stream.size() < 8)
        return {};
    const quint32 length = qFromLittleEndian<quint32>(stream.constData() + 4);
    // A zero length or one that differs from the bytes that follow marks the stream malformed; the
    // tag is set only for a valid stream, so callers otherwise see it empty.
    if (length == 0 || qsizetype(length) != stream.size() - 8)
        return {};
    if (tag)
        *tag = stream.left(4);
    return stream.mid(8);
}

QImage TfrAdvPictureView::Decode(const QByteArray &fileBytes)
{
    // Metafiles and empty input give a null image, since nothing here decodes them.
    if (fileBytes.isEmpty() || isAdvWmfBytes(fileBytes) || isAdvEmfBytes(fileBytes))
        return {};
    return kx::PictureCache::decode(fileBytes);
}

QRect TfrAdvPictureView::TargetRect(const QRect &object, const QSize &pictureSize, int flags, double scaleX,
                                    double scaleY)
{
    const int pw = pictureSize.width(), ph = pictureSize.height();
    // An empty or invalid picture size yields an empty rectangle, so nothing is drawn.
    if (pw <= 0 || ph <= 0)
        return {};
    QRect r = object;
    // Stretched without keep aspect, the rectangle stays the object itself.
    if (flags & flStretched) {
        if (flags & flKeepAspect) {
            const double kx = double(object.width()) / pw;
            const double ky = double(object.height()) / ph;
            // The smaller ratio limits the picture. Example: object 200x100, picture 400x100: kx
            // 0.5, ky 1, so the height becomes 50 and the width stays 200.
            if (kx >= ky)
                r.setWidth(int(std::lround(pw * ky)));
            else
                r.setHeight(int(std::lround(ph * kx)));
        }
    } else {
        // Example: a 40x30 picture at scale 2 becomes 80x60, which may exceed the object.
        r.setSize(QSize(int(std::lround(pw * scaleX)), int(std::lround(ph * scaleY))));
    }
    if (flags & flCenter)
        r.moveTo(object.left() + (object.width() - r.width()) / 2, object.top() + (object.height() - r.height()) / 2);
    return r;
}

void TfrAdvPictureView::AddPopupItems(QMenu &menu, const QList<TfrAdvPictureView *> &selected,
                                      const std::function<void()> &beforeChange,
                                      const std::function<void()> &afterChange)
{
    if (selected.isEmpty())
        return;
    TfrAdvPictureView *first = selected.first();
    // The list and callbacks are copied into the lambda, so the actions can run after this call
    // returns.
    auto change = [selected, beforeChange, afterChange](const std::function<void(TfrAdvPictureView *)> &apply) {
        if (beforeChange)
            beforeChange();
        for (TfrAdvPictureView *v : selected)
            apply(v);
        if (afterChange)
            afterChange();
    };
    QAction *center = menu.addAction(QStringLiteral("图片中心化"));
    center->setCheckable(true);
    center->setChecked(first->Center());
    // Read from the first picture when the menu is built; each trigger sets every selected picture
    // to its opposite, so a mixed selection ends up uniform.
    const bool centred = first->Center();
    QObject::connect(center, &QAction::triggered, &menu,
                     [change, centred] { change([centred](TfrAdvPictureView *v) { v->SetCenter(!centred); }); });
    QAction *aspect = menu.addAction(QStringLiteral("保持纵横比"));
    aspect->setCheckable(true);
    aspect->setChecked(first->KeepAspect());
    // Keep aspect only matters when stretched (see TargetRect), so otherwise the item is disabled.
    aspect->setEnabled(first->Stretched());
    const bool kept = first->KeepAspect();
    QObject::connect(aspect, &QAction::triggered, &menu,
                     [change, kept] { change([kept](TfrAdvPictureView *v) { v->SetKeepAspect(!kept); }); });
    QAction *clear = menu.addAction(QStringLiteral("清除(&C)"));
    QObject::connect(clear, &QAction::triggered, &menu,
                     [change] { change([](TfrAdvPictureView *v) { v->ClearPicture(); }); });
}

// --- the object kind ---------------------------------------------------------------------------

void TfrAdvPictureObject::prepare(kx::ReportView &view, kx::ObjectFillContext &context,
                                  QList<kx::PreparedObject> &out) const
{
    // view is assumed to be a TfrAdvPictureView, and out must already hold at least one prepared
    // object; the first is filled in.
    auto &picture = static_cast<TfrAdvPictureView &>(view);
    kx::PreparedObject &o = out.first();
    QByteArray tag;
    QByteArray bytes = TfrAdvPictureView::StreamBytes(picture.PictureStream(), &tag);
    // A non-blank data field replaces the template picture completely, with no fallback to it.
    if (!picture.DataField.trimmed().isEmpty()) {
        // A null field shows nothing; a field holds the picture file's bytes.
        const QVariant v = context.evaluate(view, picture.DataField);
        bytes = v.isNull() || !v.isValid() ? QByteArray() : v.toByteArray();
        // Field bytes that are no picture are dropped, so draw gets nothing to decode.
        tag = advPictureTagOf(bytes);
        if (tag.isEmpty())
            bytes.clear();
    }
    // The raw file bytes, not the tagged stream; draw decodes them through the picture cache.
    o.picture = bytes;
    o.data.insert(QStringLiteral("Flags"), picture.Flags);
    if (!tag.isEmpty())
        o.data.insert(QStringLiteral("Format"), QString::fromLatin1(tag).trimmed());
}

void TfrAdvPictureObject::draw(QPainter &painter, const kx::PreparedObject &o) const
{
    const QRect rect(o.left, o.top, o.width, o.height);
    painter.save();
    if (kx::hasFill(o.fillColor))
        painter.fillRect(rect, TColorToQColor(o.fillColor));
    const QString format = o.data.value(QStringLiteral("Format")).toString();
    if (format == QLatin1String("WMF") || format == QLatin1String("EMF")) {
        // No metafile renderer: a marked placeholder instead of a wrong picture.
        painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::darkGray);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(11);
        painter.setFont(f);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("[图片 %1]").arg(format));
    } else if (!o.picture.isEmpty()) {
        // Decoded once however many pages show it (and so embedded once in a PDF).
        const QImage img = kx::PictureCache::image(o.picture);
        if (!img.isNull()) {
            const QRect target =
                TfrAdvPictureView::TargetRect(rect, img.size(), o.data.value(QStringLiteral("Flags")).toInt());
            // Keeps a picture larger than the object (possible when not stretched) inside its
            // rectangle; clipping is turned off again before the frame.
            painter.setClipRect(rect);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, img);
            painter.setClipping(false);
        }
    }
    // Frame lines come after the picture so they lie on top; each side is tested separately.
    if (o.frameTyp) {
        painter.setPen(kx::PageRenderer::framePen(o));
        if (o.frameTyp & kx::FrameSide::Top)
            painter.drawLine(rect.topLeft(), rect.topRight());
        if (o.frameTyp & kx::FrameSide::Bottom)
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        if (o.frameTyp & kx::FrameSide::Left)
            painter.drawLine(rect.topLeft(), rect.bottomLeft());
        if (o.frameTyp & kx::FrameSide::Right)
            painter.drawLine(rect.topRight(), rect.bottomRight());
    }
    painter.restore();
}

void TfrAdvPictureObject::DrawEmptyInDesign(QPainter &painter, const QRect &object)
{
    painter.save();
    // The placeholder mark: a small framed picture with a hill and a sun.
    const QRect mark(object.left() + 1, object.top() + 2, 16, 14);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(mark.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3c, 0x8d, 0x2f));
    painter.drawPolygon(QPolygon({QPoint(mark.left() + 1, mark.bottom() - 1), QPoint(mark.left() + 6, mark.top() + 6),
                                  QPoint(mark.left() + 10, mark.bottom() - 1)}));
    painter.setBrush(QColor(0xe0, 0xa0, 0x20));
    painter.drawEllipse(QPoint(mark.right() - 4, mark.top() + 4), 2, 2);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics fm(font);
    // The baseline at ascent plus 3 puts the text's top 3 below the object's top, 20 right of its
    // left edge, just past the mark.
    painter.drawText(QPoint(object.left() + 20, object.top() + 3 + fm.ascent()), QStringLiteral("[图片]"));
    painter.restore();
}

void TfrAdvPictureObject::Register()
{
    // Checked by kind name first, so repeated calls add the kind once.
    if (!kx::ReportObjectKind::find(QLatin1String(TfrAdvPictureView::KindName)))
        kx::ReportObjectKind::add(std::make_shared<TfrAdvPictureObject>());
}
