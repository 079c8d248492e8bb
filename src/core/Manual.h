// What the program says of itself, written once: the options, the export, the keys, the files
// it keeps, the environment and the exit statuses. `corvinel --help` and the manual page
// (corvinel.1, made at build time by tools/manpage.cpp) are both laid out from it, so the two
// cannot tell different stories. Plain C++; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvinel::manual {

// A term and what it means: an option with its value ("--size WxH"), a key, a file, a status.
// A no-break space (U+00A0) in either keeps its neighbours on one line; the help prints it as
// a space and the manual page as roff's unbreakable one.
struct Item {
    std::string term;
    std::string text;
};

struct Section {
    std::string title;  // "OPTIONS", "EXIT STATUS", ...
    std::string intro;  // before the items; may be empty
    std::vector<Item> items;
    std::string outro;   // after them; may be empty
    bool inHelp = true;  // the help leaves out what a terminal user looks up in the manual
};

// Facts of the build and of the machine that the text states.
struct Facts {
    std::string version;      // "0.1"
    int largestSide = 0;      // the export's largest side in pixels
    int64_t largestArea = 0;  // the encoder's largest area, width x height
    // The area this machine's memory allows, when below largestArea; 0: the manual page, which
    // speaks of no machine in particular.
    int64_t areaInMemory = 0;
};

struct Manual {
    std::string name;                   // "corvinel"
    std::string summary;                // one line: what the program is
    std::vector<std::string> synopsis;  // the forms of the command line
    std::string description;
    std::vector<Section> sections;
};

Manual manual(const Facts& facts);

// The text of --help, lines of at most 79 columns.
std::string helpText(const Manual& m);
// The manual page in roff (man(7)), dated `date` (YYYY-MM-DD).
std::string manPage(const Manual& m, const std::string& version, const std::string& date);

// Words wrapped into lines of at most `width` columns (a word longer than that stands alone),
// the first line starting after `firstIndent` columns already used and each later one indented
// by `indent`. Columns count code points.
std::string wrap(const std::string& text, size_t width, size_t indent, size_t firstIndent);

}  // namespace corvinel::manual
