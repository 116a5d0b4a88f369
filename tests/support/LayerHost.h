#pragma once
// A stand-in for the station's window in front, at a chosen size: notices and boxes lay
// themselves over it as the running station's lie over its main window.

#include "platform/widgets/WindowLayer.h"

#include <QSize>
#include <QWidget>

class LayerHost {
public:
    explicit LayerHost(QSize size = QSize(1920, 1080))
    {
        window.setObjectName(QStringLiteral("host"));
        window.setGeometry(QRect(QPoint(0, 0), size));
        window.show();
        TWindowLayer::SetFrontWindow([this] { return &window; });
    }
    ~LayerHost()
    {
        TWindowLayer::SetFrontWindow({});
        // A layer still shown here leaves with its hiding, so it outlives this window.
        for (TWindowLayer *layer : window.findChildren<TWindowLayer *>(Qt::FindDirectChildrenOnly))
            layer->hide();
    }
    LayerHost(const LayerHost &) = delete;
    LayerHost &operator=(const LayerHost &) = delete;

    QWidget window;
};
