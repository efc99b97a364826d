#pragma once

// A paint device that keeps the texts painted on it instead of pixels: each text item
// with its box on the device and whether the painter's clip shows it whole. A widget
// rendered onto it (QWidget::render) tells a test which words a user would see, where
// a screenshot would need reading back.

#include <QFontMetricsF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTextItem>

class DrawnTextRecorder : public QPaintDevice
{
public:
    struct Drawn
    {
        QString text;
        QRectF box;        // device coordinates, from the font's ascent to its descent
        bool whole = true; // its glyphs within the clip
    };

    explicit DrawnTextRecorder(const QSize &size)
        : m_size(size)
        , m_engine(this)
    {
    }
    ~DrawnTextRecorder() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<Drawn> &drawn() const { return m_drawn; }
    void clear() { m_drawn.clear(); }

    // The words of every text drawn whole (blank-separated), in drawing order.
    QStringList wholeWords() const
    {
        QStringList words;
        for (const Drawn &d : m_drawn)
            if (d.whole)
                words += d.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return words;
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return qRound(m_size.width() * 25.4 / 96.0);
        case PdmHeightMM: return qRound(m_size.height() * 25.4 / 96.0);
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(DrawnTextRecorder *device)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_device(device)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QPainter *pt = painter();
            const QTransform toDevice = pt->combinedTransform();
            const QRectF box = toDevice.mapRect(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
            // What the glyphs cover (their ink), from the baseline.
            const QRectF ink = toDevice.mapRect(QFontMetricsF(item.font()).tightBoundingRect(item.text()).translated(p));
            bool whole = true;
            if (pt->hasClipping()) {
                const QRectF clip = toDevice.mapRect(pt->clipBoundingRect()).adjusted(-1, -1, 1, 1);
                whole = clip.contains(ink);
            }
            m_device->m_drawn.append({item.text(), box, whole});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        DrawnTextRecorder *m_device;
    };

    QSize m_size;
    mutable Engine m_engine;
    QList<Drawn> m_drawn;
};
