// Writes the manual page, corvinel.1, from the same text as --help (core/Manual); run by the
// build. It speaks of no machine in particular, so the export's sizes are the encoder's own.
// Usage: corvinel_manpage OUTPUT
#include <cstdio>
#include <fstream>

#include "core/Identity.h"
#include "core/Manual.h"
#include "sources/ExportEncoder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvinel_manpage OUTPUT\n");
        return 2;
    }
    corvinel::manual::Facts facts;
    facts.version = corvinel::identity::kVersion;
    facts.largestSide = corvinel::ExportEncoder::kLargestSide;
    facts.largestArea = corvinel::ExportEncoder::kLargestArea;
    const std::string page =
        corvinel::manual::manPage(corvinel::manual::manual(facts), corvinel::identity::kVersion,
                                  corvinel::identity::kReleaseDate);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << page;
    out.close();
    if (!out) {
        std::fprintf(stderr, "corvinel_manpage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
