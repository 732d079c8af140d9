#pragma once

// The texts a widget draws, caught from its painting: what a delegate or the style made of a cell's text (cut to its
// column, with or without an ellipsis) is what the user reads, and no model or cell holds it.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

namespace morvek::test {

class TextRecorder : public QPaintDevice
{
public:
    struct Drawn
    {
        QPointF at;
        QString text;
    };

    explicit TextRecorder(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }

    // The texts drawn with their baseline's start in the rectangle, in the order drawn.
    QString textIn(const QRect& rect) const
    {
        QString text;
        for (const Drawn& d : m_engine.drawn)
            if (rect.contains(d.at.toPoint()))
                text += d.text;
        return text;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7FFFFFFF;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 96;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            drawn.push_back({m_transform.map(at), item.text()});
        }
        Type type() const override { return User; }

        std::vector<Drawn> drawn;

    private:
        QTransform m_transform;
    };

    QSize m_size;
    mutable Engine m_engine;
};

// What the widget draws once, as a paint event would draw it, in the widget's coordinates.
inline void recordPainting(QWidget* widget, TextRecorder& recorder)
{
    widget->render(&recorder);
}

} // namespace morvek::test
