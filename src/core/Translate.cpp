/*
 * Looks texts up through one process-wide atomic function pointer and fills in their numbered
 * places. While the pointer is null, translate returns the text it was given.
 */
#include "core/Translate.h"

#include <atomic>

namespace corvinel {

namespace {

std::atomic<Translator> current{nullptr};

}  // namespace

void setTranslator(Translator translator) {
    current.store(translator);
}

std::string translate(const char* context, const char* text) {
    const Translator t = current.load();
    return t ? t(context, text) : std::string(text);
}

std::string fill(std::string text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inserted values are not scanned again, so a %1 inside a file name survives. A place
        // without a value stays as written.
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            if (n < values.size()) {
                out += *(values.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace corvinel
