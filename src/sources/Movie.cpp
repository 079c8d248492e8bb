#include "sources/Movie.h"

#include "platform/TextureContext.h"

namespace corvinel {

struct Movie::Impl {
    float rate = 0;
};

std::unique_ptr<Movie> Movie::open(const std::string& path, std::string* error) {
    if (error) {
        *error = "movies are not supported yet: " + path;
    }
    return nullptr;
}

Movie::~Movie() = default;
void Movie::attach(TextureContext&) {}
void Movie::setRate(float rate) { _impl->rate = rate; }
float Movie::rate() const { return _impl->rate; }
SizeF Movie::naturalSize() const { return {}; }
std::string Movie::displayName() const { return {}; }

}  // namespace corvinel
