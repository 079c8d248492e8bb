#include "sources/LiveVideo.h"

namespace corvinel {

std::unique_ptr<LiveVideo> LiveVideo::initWithVisualContext(TextureContext*, std::string* error) {
    if (error) {
        *error = "live video is not supported yet";
    }
    return nullptr;
}

LiveVideo::~LiveVideo() = default;

}  // namespace corvinel
