/*
 * Holds the program's manual as data and renders it in two forms, plain help text and roff source
 * for a man page. manual() fills a Manual with the usage forms, the description and an ordered
 * list of sections; helpText() lays out the sections flagged for it in fixed columns through
 * wrap(), while manPage() writes every section, escaping its prose through roff(). Both renderers
 * read the same texts, so these carry no markup. The one character with a layout meaning is the
 * no-break space, which each renderer converts for its own output.
 */
#include "core/Manual.h"

#include <cmath>
#include <cstdio>

#include "core/Translate.h"

namespace corvinel::manual {

namespace {
// Joins words that must stay on one line, such as an option and its value in an example command.
// wrap() breaks only at ordinary spaces, so it sees the joined words as one.
const std::string kNoBreak = "\u00A0";

// Continues after each inserted text, so a replacement that contains `from` is not replaced again:
// roff() relies on this when it turns a backslash into a sequence that starts with one. `from`
// must not be empty, since an empty string is found at every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// Code points, not bytes: the texts hold a few typographic characters.
size_t columns(const std::string& text) {
    size_t n = 0;
    for (const char c : text) {
        // In UTF-8 every byte after a character's first has the form 10xxxxxx. Skipping those
        // counts each character once: the two bytes of a no-break space add 1.
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

// The size that uses up `area` when one side is `side`, with the other side rounded down: an area
// of 1000 and a side of 30 give "30x33". `side` must not be 0.
std::string pixels(int64_t area, int side) {
    return std::to_string(side) + "x" + std::to_string(area / side);
}

// Words the limits on --size from the facts passed in, so the help names the limits of the machine
// it runs on when they are known, and the general ones otherwise.
std::string sizeText(const Facts& f) {
    std::string text = "Its size in pixels (default: MOVIE's natural size), 2 to " +
                       std::to_string(f.largestSide) +
                       " a side (odd sides are rounded up) and at most ";
    // An areaInMemory of 0 or less counts as unknown, and one that reaches largestArea is no
    // further limit; both fall through to the general wording below.
    if (f.areaInMemory > 0 && f.areaInMemory < f.largestArea) {
        char millions[32];
        // Rounded down to a tenth of a million, so that the text never promises more than memory
        // allows: 12,390,000 gives 123.9, then 123, and is shown as 12.3, where "%.1f" alone would
        // round it to 12.4.
        std::snprintf(millions, sizeof millions, "%.1f",
                      std::floor(static_cast<double>(f.areaInMemory) / 1e5) / 10);
        return text + millions + " million pixels in all here (for this machine's memory; " +
               pixels(f.largestArea, f.largestSide) + " at the very most).";
    }
    return text + pixels(f.largestArea, f.largestSide) +
           " pixels in all, less where the machine's memory or its OpenGL allows less.";
}
}  // namespace

// Sections appear in both outputs in the order they are pushed here. Of the facts, only sizeText()
// makes use; all the rest is fixed text.
Manual manual(const Facts& f) {
    Manual m;
    m.name = "corvinel";
    // Only the summary and the Keys section go through translateLater; the other sections are
    // plain literals, so a new key entry needs both its term and its text wrapped the same way.
    m.summary = translateLater(
        "Manual", "show a movie or live camera video as a trail of its latest frames in 3D");
    // The first form is the one helpText() puts after "Usage: "; the others are lined up beneath
    // it. Each entry is one line in both outputs and is not wrapped, so it has to fit a terminal
    // line by itself.
    m.synopsis = {"corvinel [options] [--] [FILE]",
                  "corvinel --export OUT.mp4 [export options] [--] MOVIE",
                  "corvinel --record OUT.mp4 --duration SECONDS [record options]",
                  "corvinel --chrono OUT.png [chronophotograph options] [--] MOVIE",
                  "corvinel --help | --version"};
    m.description =
        "Corvinel shows the movie FILE, or from its menu the camera, as a trail of its latest "
        "frames in three dimensions: translucent pictures receding into depth, the newest in "
        "front. A numbered picture (frame_0001.png) opens the whole run of pictures it belongs "
        "to as one movie, up to the first gap in the numbers; a folder, the one such sequence "
        "it holds. When Corvinel is already running for this user on this display, FILE opens "
        "in that window instead.";

    // The closing flag decides whether helpText() prints the section; manPage() ignores it and
    // prints them all.
    Section options{"Options", "", {}, "", true};
    options.items = {
        {"-h, --help", "Show the options and the exit statuses."},
        {"--version", "Print the program's name and version."},
        {"--rate R",
         "The rate, in pictures a second (0.01 to 100000, as 240 or 30000/1001), that FILE was "
         "recorded at, and so plays at: a high-speed camera's movie in real time, an image "
         "sequence at other than 25 a second; with --export, the rate MOVIE is written at. A "
         "movie told its rate plays without its sound. A launch with --rate opens a window of "
         "its own."},
        {"--",
         "End of options: every argument after it is a file, even one whose name begins with a "
         "dash (corvinel\u00A0--\u00A0-reverse.mp4, or corvinel\u00A0./-reverse.mp4)."},
    };
    options.outro =
        "Qt's own options (-style, -reverse, -platform, -display, ...) are taken before \"--\". "
        "Neither --help nor --version needs a display.";
    // push_back copies the section, so its intro, items and outro must be complete by now; a later
    // change to the local variable would not reach the manual.
    m.sections.push_back(options);

    Section exporting{"Export", "", {}, "", true};
    exporting.intro =
        "With no window, for scripts: the trail of MOVIE written as a movie, every frame of it "
        "once, H.264 in MP4 at MOVIE's frame rate, with its sound (AAC). Progress goes to "
        "standard error; the status is 0 only when OUT.mp4 is complete.";
    // The terms are plain strings that only describe the options, so a change to an option's name,
    // range or default has to be repeated here by hand. Terms of up to 16 columns share a line
    // with their text in the help; longer ones get a line to themselves.
    exporting.items = {
        {"--export OUT.mp4",
         "The movie to write. An earlier file of that name is replaced only once the new one is "
         "complete; never MOVIE itself, nor anything but a regular file."},
        {"--size WxH", sizeText(f)},
        {"--length N", "The trail's length in frames (default 1)."},
        {"--stride N",
         "Behind the newest frame, only MOVIE's pictures whose number is a multiple of N: 1, 2, "
         "3, 4, 5, 10, 20, 50 or 100 (default 1, every picture)."},
        {"--speed F",
         "The movie written plays at F times MOVIE's speed: 1/16, 1/8, 1/4, 1/2, 1, 2 or 4 (as "
         "1/4 or 0.25; default 1). Every picture is kept, at F times MOVIE's frame rate, and the "
         "trail moves on by one at each; the sound is stretched to match with its pitch kept "
         "from 1/4 to 4, and left out beyond."},
        {"--mode M", "normal, stacked or spinning (default normal)."},
        {"--mirror", "Mirrored left to right."},
        {"--passes N", "Times through MOVIE (default 1)."},
        {"--from-time S --to-time S",
         "Only the part of MOVIE from S seconds to S seconds into it (either alone: from its "
         "start, or to its end), the pictures at both times included, its sound cut at the same "
         "places; each pass goes through that part."},
        {"--moving-parts",
         "Behind the front picture, what matches MOVIE's background (the median of pictures "
         "spread over it) is transparent: the trail shows what moved."},
        {"--sensitivity N",
         "How little differs from the background and still counts as moving, 1 to 9 "
         "(default 5); with --moving-parts."},
        {"--from L --to L",
         "The camera glides from the viewpoint kept on letter L in the viewer to the one on the "
         "other over the whole export (default: the default view)."},
        {"--view LON,LAT[,DIST]",
         "The camera placed by hand: LON degrees round the trail (-360 to 360), LAT "
         "degrees above it (-90 to 90), DIST units from its front (1.5 to 100, default 3.73). "
         "Given twice, the camera glides from the first view to the second. The trail shows "
         "from the side: --view\u00A035,20 is the three-quarter view."},
    };
    exporting.outro =
        "Without a display (no DISPLAY or WAYLAND_DISPLAY) the export draws off screen; it needs "
        "OpenGL all the same. SIGTERM, SIGINT or SIGHUP stops it and leaves nothing behind "
        "(status 128 + the signal's number); the hidden .OUT.mp4.NNNNNN.part a killed export "
        "leaves is taken away by the next export into that folder.";
    m.sections.push_back(exporting);

    Section recording{"Record", "", {}, "", true};
    recording.intro =
        "The camera's live view recorded as it is shown, trail and all, in a window of its own "
        "that needs no one, and ended by itself: H.264 in MP4, 30 pictures a second. "
        "SIGTERM, SIGINT or SIGHUP ends it early as its time would. The status is 0 only when "
        "OUT.mp4 is complete.";
    // Entries that say "As for --export" lean on the section before, so Export has to stay ahead
    // of this one for a reader going from top to bottom.
    recording.items = {
        {"--record OUT.mp4",
         "The movie to write; written in fragments, so that a failure part way keeps what was "
         "recorded before."},
        {"--duration SECONDS", "How long to record (more than 0, at most a day)."},
        {"--delay SECONDS",
         "The camera shown that long after its capture (0 to 30, default 0); the recording "
         "starts with its first delayed picture."},
        {"--size WxH, --length N, --mode M", "As for --export; the size defaults to 1280x720."},
    };
    m.sections.push_back(recording);
    Section chrono{"Chronophotograph", "", {}, "", true};
    chrono.intro =
        "With no window: one flat picture at MOVIE's size, its background with the moving parts "
        "of every Nth picture laid over it in order, the newest on top, as a stroboscopic "
        "photograph. The status is 0 once OUT.png is written.";
    chrono.items = {
        {"--chrono OUT.png", "The picture to write (PNG)."},
        {"--stride N",
         "Every Nth picture of MOVIE: 1, 2, 3, 4, 5, 10, 20, 50 or 100 (default 1: every one)."},
        {"--fade", "Each older picture fainter, the newest whole."},
        {"--from-time S --to-time S", "Only that part of MOVIE, as for --export."},
        {"--sensitivity N", "As for --moving-parts (1 to 9, default 5)."},
    };
    m.sections.push_back(chrono);

    // Left out of the help text, whose last line sends the reader to the man page for the keys,
    // the files and the environment. Setting the flag here would call for a change to that line as
    // well.
    Section keys{"Keys", "", {}, "", false};
    keys.intro = translateLater(
        "Keys",
        "In the window. F10 opens the menu bar, where every command has an item (the menus "
        "themselves have no Alt letters: Alt with a letter glides to a viewpoint).");
    // The figures in these texts are typed out, not derived: 5 s and 60 s repeat kJumpSeconds and
    // kFarJumpSeconds, the glides of 1 s and 5 s repeat keyCommandFor(), and the list of delays
    // repeats kDelays. A change to any of those needs the same change here, and since these texts
    // are also translation sources, in the translations too.
    keys.items = {
        {translateLater("Keys", "Ctrl+O, Ctrl+L"),
         translateLater("Keys", "Open a movie; show the camera (mirrored).")},
        {translateLater("Keys", "Ctrl+Shift+D"),
         translateLater("Keys",
                        "The camera's next delay: off, 1, 2, 3, 5, 10, 20, 30 s (File, Camera, "
                        "Delay).")},
        {translateLater("Keys", "Ctrl+S, Ctrl+E"),
         translateLater("Keys",
                        "Save Picture (a PNG of the view); Export Movie (while a movie plays).")},
        {translateLater("Keys", "Ctrl+Alt+S"),
         translateLater("Keys",
                        "Save Picture Now: the PNG at once, under the name Save Picture offers.")},
        {translateLater("Keys", "Ctrl+R"),
         translateLater("Keys",
                        "Record: start or end a recording of the view, live or a movie with the "
                        "sound heard, into the Videos folder (File, Record).")},
        {translateLater("Keys", "drag, Ctrl+mouse"), translateLater("Keys", "Pan; orbit.")},
        {translateLater("Keys", "Up, Down (held)"), translateLater("Keys", "Zoom in, out.")},
        {translateLater("Keys", "wheel"),
         translateLater("Keys", "Zoom in, out: a notch as far as one step of a held Up or Down.")},
        {translateLater("Keys", "space"), translateLater("Keys", "Play or pause.")},
        {translateLater("Keys", "Right, Left"),
         translateLater(
             "Keys",
             "While paused: the next picture, or the one before; while playing: 5 s on or back.")},
        {translateLater("Keys", "Shift+Right, Shift+Left"),
         translateLater("Keys", "60 s on or back.")},
        {translateLater("Keys", "Home"),
         translateLater("Keys", "The movie's first picture (the section's, when one is set).")},
        {translateLater("Keys", "Ctrl+Shift+A, B, X"),
         translateLater("Keys",
                        "The section the movie loops within: its start, its end at the picture in "
                        "front; clear it (Playback). Steps, jumps and Home stay inside it.")},
        {translateLater("Keys", "] and ["),
         translateLater("Keys", "The movie's speed up, down, from 1/16x to 4x (Playback, Speed).")},
        {translateLater("Keys", ", and ."),
         translateLater("Keys", "Trail shorter, longer by five frames (also Ctrl+[ and Ctrl+]).")},
        {translateLater("Keys", "} and {"),
         translateLater("Keys",
                        "The trail's stride up, down: behind the newest picture, every 2nd to "
                        "every 100th (View, Stride).")},
        {translateLater("Keys", "Esc"),
         translateLater("Keys",
                        "Glide back to the default view over 1 s (Shift+Esc or Alt+Esc: 5 s).")},
        {translateLater("Keys", "letter"),
         translateLater("Keys",
                        "Glide to the viewpoint kept on that letter over 1 s (Alt+letter: 5 s).")},
        {translateLater("Keys", "Ctrl+Alt+Super+letter"),
         translateLater("Keys", "Keep the current viewpoint on that letter.")},
        {translateLater("Keys", "Ctrl+Shift+N, S, P"),
         translateLater("Keys", "Normal, stacked, spinning mode.")},
        {translateLater("Keys", "Ctrl+Shift+M"),
         translateLater("Keys",
                        "Moving parts: behind the front picture, the background is transparent "
                        "(View, Moving Parts).")},
        {translateLater("Keys", "Ctrl+Shift+G"),
         translateLater("Keys", "Live video: the scene as it is now becomes the background.")},
        {translateLater("Keys", "Ctrl+Shift+, and ."),
         translateLater("Keys",
                        "Moving parts less, more sensitive (Ctrl+< and Ctrl+> as some layouts "
                        "have them).")},
        {translateLater("Keys", "Ctrl+1, 2, 3, Ctrl+F"),
         translateLater("Keys", "Half, normal, double size; fill the screen.")},
        {translateLater("Keys", "F11, double click"),
         translateLater(
             "Keys",
             "Full screen, and back (Esc does not leave it); there the menu bar shows at the top "
             "edge and with F10.")},
        {translateLater("Keys", "Ctrl+M, Ctrl++, Ctrl+-"),
         translateLater("Keys", "Mute; louder; quieter (kept across runs).")},
        {translateLater("Keys", "Ctrl+I"), translateLater("Keys", "The info panel.")},
        {translateLater("Keys", "Ctrl+T"),
         translateLater("Keys",
                        "View, Timeline: the timeline under the view, shown or hidden (kept across "
                        "runs; hidden in full screen). A click on it goes to the picture there; a "
                        "drag scrubs.")},
        {translateLater("Keys", "F1"),
         translateLater("Keys", "Window ▸ Keys: this list, in the window.")},
        {translateLater("Keys", "Ctrl+Q"), translateLater("Keys", "Quit.")},
    };
    m.sections.push_back(keys);

    Section files{"Files", "", {}, "", false};
    files.items = {
        {"~/.config/Corvinel/Corvinel.conf",
         "Viewpoints, the chosen camera, mirroring, the sound's volume and mute, the folders "
         "last written to, the movies last opened, whether the timeline and the feedback notes "
         "show. "
         "Used only when it is a regular file (or a link to one) of at most "
         "1 MiB that reads back; otherwise the run starts from the defaults and keeps nothing, "
         "and says so once."},
        {"$XDG_RUNTIME_DIR/corvinel-DISPLAY",
         "The socket on which a later launch on the same display hands its file over "
         "(DISPLAY is x11-:0, say, or wayland-wayland-0), or "
         "~/.cache/corvinel/instance-DISPLAY when the runtime folder is not the user's own "
         "with mode 0700."},
    };
    m.sections.push_back(files);

    Section environment{"Environment", "", {}, "", false};
    environment.items = {
        {"DISPLAY, WAYLAND_DISPLAY",
         "The X server or Wayland compositor to show the window on; with neither (and no "
         "QT_QPA_PLATFORM that needs none) the viewer does not start."},
        {"QT_QPA_PLATFORM", "Qt's platform: xcb, wayland, or offscreen for the export."},
        {"CORVINEL_CAPTURE",
         "FORMAT:URL of a stand-in camera that the Camera menu lists first, for instance "
         "lavfi:testsrc2=size=640x480:rate=30; several URLs parted by || give it one mode "
         "each."},
    };
    m.sections.push_back(environment);

    // Flagged for the help because the entry for --help promises the exit statuses along with the
    // options.
    Section status{"Exit status", "", {}, "", true};
    status.items = {
        {"0",
         "The window was closed or quit (also by SIGTERM, SIGINT or SIGHUP), the file was handed "
         "to the running viewer, the export is complete, or help or the version was shown."},
        {"1",
         "No display could be reached, the connection to it was lost, or the export (or the "
         "chronophotograph) failed."},
        {"2", "The command line was wrong; one line says what."},
        {"128+N", "The export was stopped by signal N."},
    };
    m.sections.push_back(status);
    return m;
}

// Fills lines greedily up to `width` columns. `firstIndent` is the column the caller's own text
// has already reached and is only counted, not written; `indent` is written as spaces at the start
// of every later line. The result has no newline at its end, so callers add one. An empty text
// gives an empty result.
std::string wrap(const std::string& text, size_t width, size_t indent, size_t firstIndent) {
    std::string out;
    size_t column = firstIndent;
    bool lineEmpty = true;
    size_t at = 0;
    while (at < text.size()) {
        // After the last word find() returns npos, which min() turns into the end of the text;
        // `at` then moves past the size and the loop ends.
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        // Two spaces in a row yield an empty word; skipping it folds any run of spaces into one
        // and drops those at either end.
        if (word.empty()) {
            continue;
        }
        const size_t length = columns(word);
        // The 1 is the space before the word. At width 79 and column 76, a word of 2 still fits
        // (76 + 1 + 2 = 79) and a word of 3 moves down. The lineEmpty test lets a word wider than
        // the whole line stand uncut on its own line instead of leaving an empty one before it.
        if (!lineEmpty && column + 1 + length > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += length;
        lineEmpty = false;
    }
    // Done last, once all breaks are chosen: replaced any earlier, the joined words would come
    // apart at these spaces. The widths still hold, as columns() counted each no-break space as
    // one column.
    return replaceAll(out, kNoBreak, " ");
}

// Lays the manual out for a terminal: lines of at most 79 columns, save for words or unwrapped
// lines that are longer, with terms indented by 2 and their texts starting at column 20.
std::string helpText(const Manual& m) {
    constexpr size_t kWidth = 79;
    constexpr size_t kTermColumn = 20;
    std::string out;
    for (size_t i = 0; i < m.synopsis.size(); ++i) {
        // The seven spaces are as wide as "Usage: ", so all forms start in the same column.
        out += (i == 0 ? "Usage: " : "       ") + m.synopsis[i] + "\n";
    }
    out += wrap(m.description, kWidth, 0, 0) + "\n";
    for (const Section& section : m.sections) {
        if (!section.inHelp) {
            continue;
        }
        out += "\n" + section.title + ":\n";
        if (!section.intro.empty()) {
            // The two spaces written here are the ones `firstIndent` tells wrap() about; the two
            // numbers have to change together.
            out += "  " + wrap(section.intro, kWidth, 2, 2) + "\n";
        }
        for (const Item& item : section.items) {
            // Terms do not pass through wrap(), so their no-break spaces are converted here.
            std::string line = "  " + replaceAll(item.term, kNoBreak, " ");
            const size_t used = columns(line);
            // At least two spaces must part a term from its text. "  --export OUT.mp4" takes 18
            // columns and just fits, padded to 20; "  --duration SECONDS" takes 20, so its text
            // starts on the next line. This also keeps the subtraction in the other branch from
            // going below zero.
            if (used + 2 > kTermColumn) {
                out += line + "\n" + std::string(kTermColumn, ' ');
            } else {
                out += line + std::string(kTermColumn - used, ' ');
            }
            out += wrap(item.text, kWidth, kTermColumn, kTermColumn) + "\n";
        }
        if (!section.outro.empty()) {
            out += "  " + wrap(section.outro, kWidth, 2, 2) + "\n";
        }
    }
    out += "\nThe keys, the files kept and the environment: man corvinel.\n";
    return out;
}

namespace {
// Text as roff reads it: backslashes doubled, minus signs kept from becoming hyphens, a
// leading dot or quote kept from being a request, the no-break space unbreakable.
std::string roff(const std::string& text) {
    // Backslashes have to come first: every later step adds some of its own, and doubling those
    // would print them as text. For example, "--help" becomes "\-\-help".
    std::string out = replaceAll(text, "\\", "\\e");
    out = replaceAll(out, "-", "\\-");
    out = replaceAll(out, kNoBreak, "\\ ");
    // The zero-width \& after each newline keeps a following dot or quote from being read as a
    // request, as the test below does for the very first character.
    out = replaceAll(out, "\n", "\n\\&");
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
        out = "\\&" + out;
    }
    return out;
}

// Changes ASCII letters only, whatever the locale, and so leaves the bytes of multi-byte UTF-8
// characters whole.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}
}  // namespace

// The name, the version, the date and the section titles go in without roff(), so they must hold
// nothing that roff treats specially; the version and date in particular no double quote, as they
// stand inside quoted arguments.
std::string manPage(const Manual& m, const std::string& version, const std::string& date) {
    std::string out;
    out += ".TH " + upper(m.name) + " 1 \"" + date + "\" \"Corvinel " + version +
           "\" \"User Commands\"\n";
    // "name \- summary" on a single line is the form that whatis and apropos index, so the summary
    // must not contain a line break.
    out += ".SH NAME\n" + m.name + " \\- " + roff(m.summary) + "\n";
    out += ".SH SYNOPSIS\n";
    for (const std::string& form : m.synopsis) {
        // Without .br roff would run the forms together into one filled paragraph.
        out += ".B " + roff(form) + "\n.br\n";
    }
    out += ".SH DESCRIPTION\n" + roff(m.description) + "\n";
    // No inHelp test here: the man page is the complete manual, including the keys, files and
    // environment that the help only points to.
    for (const Section& section : m.sections) {
        out += ".SH " + upper(section.title) + "\n";
        if (!section.intro.empty()) {
            out += roff(section.intro) + "\n";
        }
        for (const Item& item : section.items) {
            // .TP takes the next line as the tag and indents what follows. The term comes after
            // ".B " on its line, but the text starts a line, which is where roff()'s guard for a
            // leading dot matters, as for a text beginning with ".OUT".
            out += ".TP\n.B " + roff(item.term) + "\n" + roff(item.text) + "\n";
        }
        if (!section.outro.empty()) {
            // .PP ends the indentation of the last .TP, so the closing text returns to the
            // section's margin and does not read as part of the last item.
            out += ".PP\n" + roff(section.outro) + "\n";
        }
    }
    out += ".SH SEE ALSO\n.BR ffmpeg (1)\n";
    return out;
}

}  // namespace corvinel::manual
