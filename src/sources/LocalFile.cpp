#include "sources/LocalFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace corvinel {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int openLocalFile(AVFormatContext** format, const std::string& absolute) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + absolute;
    const int r = avformat_open_input(format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    return r;
}

}  // namespace corvinel
