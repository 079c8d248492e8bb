#include "support/Playlists.h"

namespace corvinel::playlists {

namespace {

std::string variant(const std::string& name) {
    return "#EXT-X-STREAM-INF:BANDWIDTH=1\n" + name + "\n";
}

std::string master(const std::vector<std::string>& names) {
    std::string list = "#EXTM3U\n";
    for (const std::string& name : names) {
        list += variant(name);
    }
    return list;
}

std::string media(const std::vector<std::string>& names) {
    std::string list = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    for (const std::string& name : names) {
        list += "#EXTINF:0.6,\n" + name + "\n";
    }
    return list + "#EXT-X-ENDLIST\n";
}

// Lists that each name the next, the last naming a list of the clip: one open more than the
// probe may make on the way.
Case chain() {
    constexpr int kLists = 130;
    Case c{"ChainLongerThanTheOpensAllowed", {}, "more files than can be read"};
    for (int i = 0; i < kLists; ++i) {
        c.files.push_back({std::to_string(i) + ".m3u8", master({std::to_string(i + 1) + ".m3u8"})});
    }
    c.files.push_back(
        {std::to_string(kLists) + ".m3u8", media({std::to_string(kLists + 1) + ".ts"})});
    c.files.push_back({std::to_string(kLists + 1) + ".ts", kClip});
    return c;
}

// A master of more variants than may be open at once, each a list of a clip of its own; each
// variant keeps its clip open once its demuxer has looked into it.
Case wide() {
    constexpr int kVariants = 40;
    Case c{"MoreVariantsThanMayBeOpenAtOnce", {{"0.m3u8", {}}}, "at once"};
    std::vector<std::string> lists;
    for (int i = 1; i <= kVariants; ++i) {
        lists.push_back(std::to_string(i) + ".m3u8");
        c.files.push_back({lists.back(), media({std::to_string(i + kVariants) + ".ts"})});
    }
    for (int i = 1; i <= kVariants; ++i) {
        c.files.push_back({std::to_string(i + kVariants) + ".ts", kClip});
    }
    c.files[0].contents = master(lists);
    return c;
}

// A master whose variants alone make the demuxer hold some 300 MB: each two-line variant
// becomes a playlist of its own.
Case longList() {
    std::string list = "#EXTM3U\n";
    while (list.size() < (size_t(600) << 10)) {
        list += variant("1.m3u8");
    }
    return {"ListLongerThanTheBudget",
            {{"0.m3u8", list}, {"1.m3u8", media({"2.ts"})}, {"2.ts", kClip}},
            "longer than can be read"};
}

}  // namespace

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"MasterNamingItself", {{"0.m3u8", master({"0.m3u8"})}}, "names itself"},
        {"EntryNamingItsList", {{"0.m3u8", media({"0.m3u8"})}}, "names itself"},
        // The demuxer reads a master's lists one after the other: a variant that names
        // itself as a variant again is read again and again, never open twice at once.
        {"VariantNamingItself",
         {{"0.m3u8", master({"1.m3u8"})}, {"1.m3u8", master({"1.m3u8"})}},
         "more files than can be read"},
        {"VariantsNamingEachOther",
         {{"0.m3u8", master({"1.m3u8"})},
          {"1.m3u8", master({"2.m3u8"})},
          {"2.m3u8", master({"1.m3u8"})}},
         "more files than can be read"},
        chain(),
        wide(),
        longList(),
        {"ListOfAClip", {{"0.m3u8", media({"1.ts", "1.ts"})}, {"1.ts", kClip}}, ""},
        {"MasterOfAListOfAClip",
         {{"0.m3u8", master({"1.m3u8"})}, {"1.m3u8", media({"2.ts"})}, {"2.ts", kClip}},
         ""},
    };
    return all;
}

}  // namespace corvinel::playlists
