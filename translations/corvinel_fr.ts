<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>Camera</name>
    <message>
        <source>Stand-in camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open the camera &quot;%1&quot;: CORVINEL_CAPTURE must be FORMAT:URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open the camera %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this system has no capture input called &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no decoder for its video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it delivers no video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot decode its video (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it stopped delivering video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it stopped delivering video (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CaptureMode</name>
    <message>
        <source>%1 fps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the camera kept in the settings, %1, is not connected; using %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the camera mode kept in the settings, %1, is not offered by %2; using %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>%1 “%2”: %3 (see corvinel --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the movie to write needs a name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a size is WIDTHxHEIGHT, from 2 to %1 pixels a side</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the trail&apos;s length is a whole number of frames from 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the passes are a whole number from 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the mode is normal, stacked or spinning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a view is LONGITUDE,LATITUDE[,DISTANCE]: degrees from -360 to 360 and from -90 to 90, and a distance from %1 to %2 (default %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>at most two views: where the camera starts and where it ends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a viewpoint is one of the letters a to z</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” was taken as an option of Qt&apos;s; to open the file of that name: corvinel -- %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--rate needs a value (see corvinel --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--rate “%1”: the rate is pictures a second, from 0.01 to 100000, as 240 or 30000/1001 (see corvinel --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a value (see corvinel --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option “%1”; to open a file of that name: corvinel -- %1 (see corvinel --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the options --size, --length, --mode, --mirror, --passes, --from, --to and --view go with --export OUT.mp4 (see corvinel --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--from and --to name the glide&apos;s two viewpoints: give both, or neither (see corvinel --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--view and --from/--to both place the camera: give one of them (see corvinel --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--export needs exactly one MOVIE to read (see corvinel --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>one movie at a time: “%1” opens, and %2 is not opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>one movie at a time: “%1” opens, and %2 are not opened</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DisplayCheck</name>
    <message>
        <source>DISPLAY is not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the X server “%1” does not answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY is not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XDG_RUNTIME_DIR, where WAYLAND_DISPLAY&apos;s socket is, is not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Wayland compositor “%1” does not answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no display to show the window on: %1 (corvinel --export works without one)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, and </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DisplayLoss</name>
    <message>
        <source>the connection to the display was lost</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Export</name>
    <message>
        <source>signal %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no viewpoint is kept on the letter %1 (in %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exporting %1: %2 of %3 frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 frames/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 s left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write “%1”: %2 stopped the export.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exported %1: %2 frames at %3×%4, %5 frames/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG picture, the view&apos;s size (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG picture, twice the view&apos;s size (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG picture, four times the view&apos;s size (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 frames per second</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 min %2 s left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write “%1”: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL has no off-screen surface here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL could not be set up off screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (there is no display: run it under xvfb-run)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL could not make a framebuffer of %1×%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL could not take a picture of %1×%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it was cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read “%1”: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its streams could not be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no video that can be decoded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its video decoder could not be set up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its video decoder could not be opened (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it could not be read again from its start (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none of its pictures could be decoded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it could not be read to its end (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its pictures could not be converted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not open “%1”: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the MP4 writer could not be set up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this FFmpeg has no H.264 encoder (libx264)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the H.264 encoder could not be opened (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this FFmpeg has no AAC encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the AAC encoder could not be opened (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its folder cannot be written (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file could not be begun (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the pictures could not be converted for H.264</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file could not be completed (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a picture could not be converted for H.264</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the encoder failed (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the size %1 is not one H.264 can be written at: its sides are even</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the size %1 is more than can be exported here: from 2 to %2 pixels a side (%3) and at most %4 million pixels in all (%5)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL&apos;s limit here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>libx264&apos;s limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>for this machine&apos;s memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>libavcodec&apos;s limit, %1×%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the frame rate is unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write “%1”: it was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write “%1”: it could not take its place (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a device, not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a pipe, not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a socket, not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a special file, not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is the movie being exported, “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no temporary name could be made beside it</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportDialog</name>
    <message>
        <source>Export Movie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Passes of the movie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current &amp;view, held still</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A &amp;glide from viewpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FrameRateDialog</name>
    <message>
        <source>Frame Rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pictures a second the movie was recorded at, and plays at
(as recorded: the file&apos;s own rate, 25 for an image sequence):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>as recorded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> per second</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpWindows</name>
    <message>
        <source>Keys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Licence: none chosen yet; all rights are reserved by the Corvinel developers.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImageSequence</name>
    <message>
        <source>its files cannot be listed (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a folder, and it holds no image sequence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a folder holding %1 image sequences: open a picture of the one to show</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InfoPanel</name>
    <message>
        <source>Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Movie size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Movie rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Render rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InfoText</name>
    <message>
        <source>%1 at %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Keys</name>
    <message>
        <source>In the window. F10 opens the menu bar, where every command has an item (the menus themselves have no Alt letters: Alt with a letter glides to a viewpoint).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+O, Ctrl+L</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a movie; show the camera (mirrored).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+S, Ctrl+E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Picture (a PNG of the view); Export Movie (while a movie plays).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Alt+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Picture Now: the PNG at once, under the name Save Picture offers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>drag, Ctrl+mouse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pan; orbit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up, Down (held)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in, out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>wheel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in, out: a notch as far as one step of a held Up or Down.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play or pause.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right, Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>While paused: the next picture, or the one before; while playing: 5 s on or back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shift+Right, Shift+Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>60 s on or back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The movie&apos;s first picture.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>] and [</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The movie&apos;s speed up, down, from 1/16x to 4x (Playback, Speed).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, and .</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trail shorter, longer by five frames (also Ctrl+[ and Ctrl+]).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Esc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Glide back to the default view over 1 s (Shift+Esc or Alt+Esc: 5 s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>letter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Glide to the viewpoint kept on that letter over 1 s (Alt+letter: 5 s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Alt+Super+letter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the current viewpoint on that letter.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Shift+N, S, P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal, stacked, spinning mode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+1, 2, 3, Ctrl+F</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Half, normal, double size; fill the screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F11, double click</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full screen, and back (Esc does not leave it); there the menu bar shows at the top edge and with F10.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+M, Ctrl++, Ctrl+-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute; louder; quieter (kept across runs).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The info panel.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window ▸ Keys: this list, in the window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LocalFile</name>
    <message>
        <source>does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>changed while it was opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it names “%1”, which is named from inside another format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it names “%1”, which would be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it names “%1”, which is not a local file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it names more files than can be read at once (more than %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it names more files than can be read (more than %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its picture “%1” %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it names “%1”, which %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it names itself (as “%1”)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it names “%1” again while reading it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its playlists are longer than can be read (more than %1 KiB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a playlist longer than can be read (more than %1 KiB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a movie file that can be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its folder&apos;s name is too long to read it as an image sequence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this FFmpeg reads no image sequences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its pictures cannot be read as a sequence (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Manual</name>
    <message>
        <source>show a movie or live camera video as a trail of its latest frames in 3D</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Movie</name>
    <message>
        <source>“%1” shows only its first picture: no other one could be decoded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not open “%1”: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a folder, not a movie file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no file was named</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its location could not be resolved (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its rate is not one a movie can be recorded at</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its opening was given up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its streams could not be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no decoder for its video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it contains no video stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no decoder for its video (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its video decoder could not be set up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its video decoder could not be opened (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its video could not be decoded (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its pictures are in a format that cannot be shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no decoder for its sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its sound decoder could not be set up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its sound could not be decoded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” plays without sound: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” goes on without sound: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” has its sound again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MyWindow</name>
    <message>
        <source>Corvinel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spee&amp;d</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame &amp;Rate…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save &amp;Picture…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Keys	F1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About Corvinel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Picture &amp;Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Alt+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export Movie…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Mirror</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Normal mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Shift+N</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stacked mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;pinning mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Shift+P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Increase length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Decrease length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+[</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default &amp;View	Esc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Half size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Normal size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Double size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Fill screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Play/Pause	Space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step &amp;Forward	Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step &amp;Back	Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Jump Forward 5 s	Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>J&amp;ump Back 5 s	Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jump Forward &amp;60 s	Shift+Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jump Back 6&amp;0 s	Shift+Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to &amp;Start	Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1/16×</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1/8×</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1/4×</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1/2×</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1×</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2×</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4×</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Faster	]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;lower	[</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full &amp;Screen	F11</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+M</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Louder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl++</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quieter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Info panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 not opened: OpenGL could not be set up</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>The camera&apos;s choice and mirroring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder last saved in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The list of recent movies</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is not in a format that can be read back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a socket</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>something other than a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a folder, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder %1 cannot be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it could not be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it could not be looked at (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it links to “%1”, %2, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is %1, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it could not be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is %1, more than settings ever take (at most %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings file “%1” was not used: %2. This run starts from the defaults, and nothing set in it is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is not used in this run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be kept in “%2”: %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound&apos;s volume and mute</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>is a symbolic link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>belongs to another user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has mode %1, not 0700</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no cache folder “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XDG_RUNTIME_DIR is not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no folder of this user&apos;s alone for the hand-over socket (%1); every launch opens a window of its own</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Sound</name>
    <message>
        <source>its sound has a format the sound server does not take</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no sound server (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the sound thread could not start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it does not answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the sound server could not be reached (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the sound server refused the sound (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no sound output (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the sound server went away (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the sound server dropped the sound (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::CameraMenu</name>
    <message>
        <source>No camera found</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::ExportControl</name>
    <message>
        <source>Live %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save the picture “%1”: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An export is already under way; it has to end before another begins.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The view&apos;s, %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The movie&apos;s, %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep viewpoints on letters first (Ctrl+Alt+Super+letter).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MP4 movie, H.264 (*.mp4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 trail.mp4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::FailureBox</name>
    <message>
        <source>The latest of %1 failures.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::LiveVideo</name>
    <message>
        <source>The camera %1 stopped: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::MyView</name>
    <message>
        <source>Trail view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The movie or the camera as a trail of its latest frames in depth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a movie from the File menu,
or drop a movie file here,
or choose live video.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Movie files (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing kept on %1: Ctrl+Alt+Super+%1 keeps the view there</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::MyWindow</name>
    <message>
        <source>Open a movie with File ▸ Open… (%1),
or drop a movie file here,
or show the camera with File ▸ Live (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::PresetStore</name>
    <message>
        <source>The viewpoint could not be kept in “%1”: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::RecentMenu</name>
    <message>
        <source>Clear Menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The movie &quot;%1&quot; is no longer there; it was taken off the recent movies.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::SingleInstance</name>
    <message>
        <source>another launch is still starting; going on without it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another user listens on “%1”; not handing over, and later launches open windows of their own</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot listen for later launches on “%1”: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::SourceControl</name>
    <message>
        <source>Could not open “%1”: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL could not be set up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the view is not ready yet</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvinel::TrailRenderer</name>
    <message>
        <source>OpenGL could not be set up; the view stays red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the view has no size yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1×%2 is larger than a picture can be here (at most %3 pixels a side)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the display is not running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is not enough memory for a picture of %1×%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL draws at most %1 pixels a side here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL could not make a framebuffer of %1×%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the display did not answer in time</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
