// The one text behind --help and the manual page: how it is wrapped for a terminal and how it
// is written as roff.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Manual.h"

namespace corvinel::manual {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

size_t columns(const std::string& line) {
    size_t n = 0;
    for (const char c : line) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

TEST(Manual, WrapKeepsToTheWidthAndTheNoBreakSpaces) {
    const struct {
        const char* what;
        std::string text;
        size_t width, indent, first;
        std::string wrapped;
    } cases[] = {
        {"fits", "one two", 20, 4, 0, "one two"},
        {"breaks before the word that does not fit", "aaa bbb ccc", 8, 2, 0, "aaa bbb\n  ccc"},
        {"the first line starts later", "aaa bbb", 8, 0, 4, "aaa\nbbb"},
        {"a word longer than a line stands alone", "a bbbbbbbbbb c", 5, 0, 0, "a\nbbbbbbbbbb\nc"},
        {"no break at a no-break space", "aa b\u00A0c\u00A0d", 6, 0, 0, "aa\nb c d"},
        {"typographic characters count once", "\u201cab\u201d cd", 7, 0, 0, "\u201cab\u201d cd"},
        {"runs of spaces are one", "a   b", 10, 0, 0, "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wrap(c.text, c.width, c.indent, c.first), c.wrapped);
    }
}

Facts facts(int64_t inMemory) {
    Facts f;
    f.version = "9.8";
    f.largestSide = 16384;
    f.largestArea = int64_t{16384} * 16128;
    f.areaInMemory = inMemory;
    return f;
}

TEST(Manual, HelpFitsATerminalAndSaysWhatThisMachineAllows) {
    const std::string help = helpText(manual(facts(int64_t{12} * 1000 * 1000)));
    for (const std::string& line : lines(help)) {
        EXPECT_LE(columns(line), 79u) << line;
        EXPECT_EQ(line.find("\u00A0"), std::string::npos) << line;
    }
    std::string words;  // the help with its line breaks and indents as single spaces
    for (const char c : help) {
        if (!(c == ' ' || c == '\n') || (!words.empty() && words.back() != ' ')) {
            words += c == '\n' ? ' ' : c;
        }
    }
    EXPECT_NE(words.find("at most 12.0 million pixels in all here"), std::string::npos) << help;
    // The manual page speaks of no machine.
    const std::string page = manPage(manual(facts(0)), "9.8", "2030-01-02");
    EXPECT_EQ(page.find("million"), std::string::npos);
    EXPECT_NE(page.find("16384x16128"), std::string::npos);
    EXPECT_EQ(page.rfind(".TH CORVINEL 1 \"2030-01-02\" \"Corvinel 9.8\"", 0), 0u) << page;
}

// Every term of the help is in the manual page, so that neither says what the other does not;
// the page has the sections the help leaves out as well.
TEST(Manual, ThePageHoldsAllTheHelpSays) {
    const Manual m = manual(facts(0));
    const std::string help = helpText(m);
    const std::string page = manPage(m, "1", "2030-01-02");
    int inHelp = 0;
    for (const Section& section : m.sections) {
        for (const Item& item : section.items) {
            SCOPED_TRACE(item.term);
            std::string escaped;
            for (const char c : item.term) {
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            }
            EXPECT_NE(page.find(".TP\n.B " + escaped + "\n"), std::string::npos);
            if (section.inHelp) {
                ++inHelp;
                EXPECT_NE(help.find("  " + item.term), std::string::npos) << help;
            }
        }
    }
    EXPECT_GT(inHelp, 0);
    for (const char* title : {"OPTIONS", "EXPORT", "KEYS", "FILES", "EXIT STATUS"}) {
        EXPECT_NE(page.find(std::string(".SH ") + title + "\n"), std::string::npos) << title;
    }
}

// What roff would take as its own: a request at the start of a line, an escape, a hyphen
// where a minus is meant.
TEST(Manual, RoffTakesTheTextAsText) {
    Manual m;
    m.name = "x";
    m.summary = "s";
    m.description = "a\\b";
    m.sections.push_back({"T", ".starts with a dot", {{"--opt", "'quoted"}}, "", true});
    const std::string page = manPage(m, "1", "2030-01-02");
    EXPECT_NE(page.find("\na\\eb\n"), std::string::npos) << page;
    EXPECT_NE(page.find("\n\\&.starts with a dot\n"), std::string::npos) << page;
    EXPECT_NE(page.find(".B \\-\\-opt\n\\&'quoted\n"), std::string::npos) << page;
    for (const std::string& line : lines(page)) {
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
            EXPECT_TRUE(line == ".br" || line == ".TP" || line == ".PP" ||
                        line.rfind(".TH ", 0) == 0 || line.rfind(".SH ", 0) == 0 ||
                        line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0)
                << line;
        }
    }
}

}  // namespace
}  // namespace corvinel::manual
