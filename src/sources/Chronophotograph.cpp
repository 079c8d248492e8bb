/*
 * Lays pictures taken at even steps from a stretch of a movie over its background, giving one
 * still that shows the movement. The background comes with the request or is estimated first; a
 * decoder with a keyer attached then supplies the pictures, and those chosen are laid on in movie
 * order with a weight from chronoWeight. The work runs on the calling thread, and a failure or
 * cancellation gives null rather than a partial picture.
 */
#include "sources/Chronophotograph.h"

#include <algorithm>
#include <cmath>

#include "core/Translate.h"
#include "platform/FrameQueue.h"
#include "sources/BackgroundFinder.h"
#include "sources/ExportDecoder.h"
#include "sources/PictureKeyer.h"

namespace corvinel {

std::unique_ptr<Chronophotograph> composeChronophotograph(const ChronoRequest& request,
                                                          std::string* error,
                                                          const std::atomic<bool>* cancel) {
    // The reason is written only if the caller passed somewhere to put it.
    auto fail = [&](const std::string& why) -> std::unique_ptr<Chronophotograph> {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    auto cancelled = [&] { return cancel && cancel->load(); };
    std::shared_ptr<const Background> background = request.background;
    if (!background) {
        BackgroundFinder::Request find;
        find.path = request.movie;
        find.recordedRate = request.recordedRate;
        find.from = request.from;
        find.to = request.to;
        std::string why;
        background = BackgroundFinder::find(find, &why, cancel);
        if (!background) {
            return fail(why);
        }
    }
    std::string why;
    std::unique_ptr<ExportDecoder> decoder =
        ExportDecoder::open(request.movie, &why, request.recordedRate);
    if (!decoder) {
        return fail(why);
    }
    auto keyer = std::make_shared<PictureKeyer>();
    keyer->setSensitivity(request.sensitivity);
    keyer->setBackground(background);
    keyer->setEnabled(true);
    // The keyer is set up and attached before the decoder starts, so that the first picture
    // already passes through it.
    decoder->setKeyer(keyer);
    const ExportDecoder::Info& info = decoder->info();
    const double rate = static_cast<double>(info.rateNum) / info.rateDen;
    // How many pictures are laid over, for the fading's weights; the file's count may be a
    // guess, so the last ones are never fainter than whole.
    const double end = request.to >= 0 ? request.to : static_cast<double>(info.frames) / rate;
    // At 25 pictures a second, a stretch from 2 to 6 seconds gives 100. The floor of 1 keeps the
    // divisions and weights below meaningful for an empty stretch.
    const int64_t inStretch =
        std::max<int64_t>(1, static_cast<int64_t>(std::ceil((end - request.from) * rate)));
    const int stride =
        request.stride > 0
            ? request.stride
            : static_cast<int>(std::max<int64_t>(1, inStretch / ChronoRequest::kAutomaticPictures));
    // Rounded up, because the first picture counts: 100 pictures at a stride of 30 give 4, namely
    // 0, 30, 60 and 90.
    const int count = static_cast<int>((inStretch + stride - 1) / stride);

    auto result = std::make_unique<Chronophotograph>();
    result->rotation = info.rotation;
    result->picture = *background;
    decoder->start(1, 0, nullptr);
    int64_t inside = 0;  // pictures of the stretch so far
    while (PicturePtr picture = decoder->next()) {
        if (cancelled()) {
            break;
        }
        const double at = picture->pts;  // seconds from the first picture
        // Half a picture's time is allowed at the start, 0.02 seconds at 25 a second, so rounding
        // in a timestamp does not lose the picture meant to be first.
        const bool within = at + 0.5 / rate >= request.from && (request.to < 0 || at <= request.to);
        // The counter advances for each picture within the stretch, even one then rejected as
        // unkeyed or of another size, so the spacing stays even. Testing the stretch first keeps
        // earlier pictures from shifting the count.
        if (within && inside++ % stride == 0 && picture->keyed &&
            picture->width == result->picture.width && picture->height == result->picture.height) {
            layOver(result->picture, picture->data, picture->stride,
                    chronoWeight(result->laidOver, count, request.fading));
            ++result->laidOver;
        }
        // Skipped pictures go back to the decoder as well as used ones.
        decoder->recycle(std::move(picture));
    }
    decoder->finish();
    // Asked before the other outcomes, so a cancelled run is reported as such and not as a
    // decoding error or an empty stretch.
    if (cancelled()) {
        return fail("cancelled");
    }
    // A null picture ends the loop, whether at the movie's end or on an error; only this check
    // tells them apart.
    if (!decoder->error().empty()) {
        return fail(decoder->error());
    }
    if (result->laidOver == 0) {
        return fail(fill(
            translate("MovingParts", "No picture of \u201c%1\u201d lies in the stretch asked for."),
            {request.movie}));
    }
    return result;
}

}  // namespace corvinel
