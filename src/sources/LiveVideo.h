// Live video from the default camera, delivered for display at once.
//
// Threads: everything on the main thread; decoded pictures go to the texture context.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "core/Size.h"

namespace corvinel {

class TextureContext;

class LiveVideo : public QObject {
    Q_OBJECT

public:
    // A running live source, or null with *error naming the device and the reason.
    static std::unique_ptr<LiveVideo> initWithVisualContext(TextureContext* context,
                                                            std::string* error);
    ~LiveVideo() override;
    SizeF size() const { return {640, 480}; }

signals:
    // The camera stopped delivering or went away; the source is dead.
    void failed(const QString& message);

private:
    LiveVideo() = default;
};

}  // namespace corvinel
