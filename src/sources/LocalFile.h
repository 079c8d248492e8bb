// Opening a movie file on the local disk with FFmpeg, and FFmpeg's error texts.
#pragma once

#include <string>

struct AVFormatContext;

namespace corvinel {

// FFmpeg's text for an error code.
std::string avError(int code);

// Opens `absolute` (an absolute local file name) as a local file and nothing else: the file
// protocol takes everything after "file:" as the name, so nothing in the name (a colon, a
// pipe, a question mark) can select another protocol, and the whitelist also binds every
// nested open a demuxer makes (playlists, references). FFmpeg's status, as
// avformat_open_input's.
int openLocalFile(AVFormatContext** format, const std::string& absolute);

}  // namespace corvinel
