#pragma once

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRgba64>
#include <QString>

// Drawn block bodies (shadow, fill, outline and detail strokes, without the text)
// shared by the blocks of a scene that look the same. Blocks of one class and size
// look the same wherever they stand, as long as they fall on the same fraction of a
// device pixel: such a body is drawn once into an image and then copied, which is
// far cheaper than filling and stroking antialiased paths again. A look is kept only
// from its second use on, so that blocks that all differ cost no more than before.
class DiagramBlockStamps
{
public:
    // Everything that decides the pixels of a block's body.
    struct Look
    {
        QString shape;
        double width = 0, height = 0;
        double shaftWidth = 0, shaftLength = 0;
        bool filled = true, transparent = false, gradient = false, shadow = false;
        int gradientDirection = 0, shadowDx = 0, shadowDy = 0, penWidth = 0, penStyle = 0;
        quint64 color = 0, gradientStart = 0, gradientEnd = 0, shadowColor = 0, penColor = 0;
        // The device: the painter's scale and where the block falls within a pixel.
        double scaleX = 1, scaleY = 1, fractionX = 0, fractionY = 0;

        bool operator==(const Look &other) const = default;
    };

    struct Stamp
    {
        QImage image;     // null until the look is used a second time
        QPoint offset;    // from the device pixel the block's rectangle starts in
        int uses = 0;
    };

    // The stamp kept for look, created empty on first use. When MaxLooks looks are
    // kept, a new one starts the cache afresh.
    Stamp &find(const Look &look);
    void clear() { m_stamps.clear(); }
    qsizetype count() const { return m_stamps.size(); }

    static constexpr qsizetype MaxLooks = 512;
    // The largest side of a stamp in device pixels: larger bodies are drawn each time.
    static constexpr int MaxSide = 1024;

private:
    QHash<Look, Stamp> m_stamps;
};

size_t qHash(const DiagramBlockStamps::Look &look, size_t seed = 0) noexcept;
