#pragma once

// TfrAdvPictureView: the framework's picture object of report templates ("AdvPicture"),
// an add-in kind of the report engine. It shows a picture of any format Qt reads
// (BMP, JPEG, GIF, ICO, PNG ...), from the template itself, from a data field (a blob;
// a null field shows nothing) or from a file named at run time (LoadFromFile, the
// script method LoadFromFile(name) and the report function KXNLOADPICTURE).
// Metafiles (WMF, EMF) have no renderer here: they are kept and shown as a marked
// placeholder. Decoding runs under an allocation limit, and a picture is decoded once
// however many pages show it.
//
// Flags: bit 0 stretched, bit 1 centred, bit 2 keep aspect; a new object is stretched
// with keep aspect. Stretched, the picture fills the object (with keep aspect at the
// largest size of its own proportions); not stretched, it keeps its own size times the
// output's scale. Centred, it lies in the middle of the space, else at the object's
// top-left corner.
//
// Stored form (the template's "Picture" data): one byte, 1 when a picture follows and
// 0 otherwise; a 4-byte little-endian end position (where the object's data ends,
// counted from the flag byte); then the picture: a 4-character format tag ("BMP ",
// "JPEG", "PNG ", "GIF ", "ICO ", "WMF ", "EMF ", or "IMG " for another format Qt
// reads), its length (4 bytes, little-endian) and the bytes of the picture file.
//
// TfrAdvPictureObject registers the kind with the engine (tool hint "插入图片").

#include "platform/report/model/AddInView.h"
#include "platform/report/objects/ReportObjectKind.h"
#include "platform/report/render/PictureCache.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>

class QMenu;

class TfrAdvPictureView : public kx::AddInView
{
    Q_OBJECT
    Q_PROPERTY(QByteArray Picture READ StoredForm WRITE SetStoredForm)
    Q_PROPERTY(bool Stretched READ Stretched WRITE SetStretched)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool KeepAspect READ KeepAspect WRITE SetKeepAspect)
    Q_PROPERTY(QString DataField MEMBER DataField)

public:
    enum : int { flStretched = 1, flCenter = 2, flKeepAspect = 4 };
    static constexpr const char *KindName = "AdvPicture";
    // What a decoder may allocate for one picture (the engine's picture cache's).
    static constexpr int kAllocationLimitMb = kx::PictureCache::kAllocationLimitMb;

    explicit TfrAdvPictureView(QObject *parent = nullptr);

    int Flags = flStretched | flKeepAspect;
    // A data field ("QryMain."PIC"") whose blob the object shows when the report fills.
    QString DataField;

    bool Stretched() const { return Flags & flStretched; }
    void SetStretched(bool on) { setFlag(flStretched, on); }
    bool Center() const { return Flags & flCenter; }
    void SetCenter(bool on) { setFlag(flCenter, on); }
    bool KeepAspect() const { return Flags & flKeepAspect; }
    void SetKeepAspect(bool on) { setFlag(flKeepAspect, on); }

    // The picture: the tagged stream (format tag, length, file bytes); empty for none.
    QByteArray PictureStream() const { return m_stream; }
    bool IsEmpty() const { return m_stream.isEmpty(); }
    // Takes a picture file's bytes; false (and the picture cleared) for bytes that are
    // no picture this object can show or keep.
    bool SetPictureData(const QByteArray &fileBytes);
    void ClearPicture();
    // Loads a picture file; false (picture cleared) when it cannot be read or is no
    // picture.
    bool LoadFromFile(const QString &fileName);
    // The decoded picture (null for none or a metafile), decoded once per picture.
    QImage Image() const;
    // The picture's format tag ("PNG ", "WMF " ...); empty for none.
    QByteArray FormatTag() const { return m_stream.left(4); }

    QByteArray StoredForm() const;
    // Throws kx::ReportError for a stored form that is cut short or inconsistent.
    void SetStoredForm(const QByteArray &stored);

    // Scripts: LoadFromFile(name).
    bool callMethod(const QString &method, const QVariantList &args) override;

    // The bytes of a picture file, or empty when it cannot be read, exceeds the size a
    // picture may have, or is no picture (error then says which, naming the file).
    static QByteArray ReadPictureFile(const QString &fileName, QString *error = nullptr);
    // A picture file's bytes as the tagged stream; empty when they are no picture.
    static QByteArray TaggedStream(const QByteArray &fileBytes);
    // The file bytes inside a tagged stream (empty when malformed), and its tag.
    static QByteArray StreamBytes(const QByteArray &stream, QByteArray *tag = nullptr);
    // Decodes picture bytes under the allocation limit; null when they are none.
    static QImage Decode(const QByteArray &fileBytes);

    // Where a picture of pictureSize is drawn in the object's rectangle under flags;
    // scaleX and scaleY are the output's scale for a picture that is not stretched.
    static QRect TargetRect(const QRect &object, const QSize &pictureSize, int flags, double scaleX = 1.0,
                            double scaleY = 1.0);

    // The designer's pop-up items for the selected pictures: "图片中心化" (checked when
    // the first is centred), "保持纵横比" (enabled only when it is stretched, checked
    // with keep aspect) and "清除(&C)". Each change runs between beforeChange and
    // afterChange, on every selected picture.
    static void AddPopupItems(QMenu &menu, const QList<TfrAdvPictureView *> &selected,
                              const std::function<void()> &beforeChange, const std::function<void()> &afterChange);

private:
    void setFlag(int flag, bool on) { Flags = on ? (Flags | flag) : (Flags & ~flag); }

    QByteArray m_stream;
    mutable QImage m_image;
    mutable bool m_decoded = false;
};

class TfrAdvPictureObject : public kx::ReportObjectKind
{
public:
    QString kind() const override { return QLatin1String(TfrAdvPictureView::KindName); }
    QString hint() const override { return QStringLiteral("插入图片"); }
    kx::ReportView *create() const override { return new TfrAdvPictureView; }
    void prepare(kx::ReportView &view, kx::ObjectFillContext &context, QList<kx::PreparedObject> &out) const override;
    void draw(QPainter &painter, const kx::PreparedObject &object) const override;

    // Registers the kind with the engine (once; later calls do nothing).
    static void Register();
    // How a designer draws an object whose picture is empty: the placeholder mark at
    // 1, 2 and "[图片]" in Arial 8, black, 20 right and 3 down from the corner.
    static void DrawEmptyInDesign(QPainter &painter, const QRect &object);
};
