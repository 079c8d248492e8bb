// The texts the user reads, in the user's language. The lower layers have no Qt: they ask
// through this, and the shell hands it Qt's translation at start. Until then (and in tools,
// tests and the manual's generator) every text is the one written.
//
// Threads: any. The translator is set once, before other threads ask.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace corvinel {

using Translator = std::string (*)(const char* context, const char* text);

void setTranslator(Translator translator);

// The text in the user's language. Written as translate("Context", "text") with literals, so
// that the translation tools find it.
std::string translate(const char* context, const char* text);

// The text as written, marked for the translation tools (the build's lupdate takes it for
// QT_TRANSLATE_NOOP): for a text kept as data and translated where it is shown, with
// QCoreApplication::translate(context, text).
constexpr const char* translateLater(const char* /*context*/, const char* text) {
    return text;
}

// The text with %1, %2, ... replaced by the values in order (each number once or more).
std::string fill(std::string text, std::initializer_list<std::string_view> values);

}  // namespace corvinel
