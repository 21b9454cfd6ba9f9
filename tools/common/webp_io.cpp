// Animated WebP files through libwebp: WebPAnimEncoder (libwebpmux) to write,
// WebPAnimDecoder (libwebpdemux) to read.
#include "tools/common/webp_io.h"

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <utility>

bool BeginWebpAnimation(WebpAnimationWriter& writer, int width, int height, int quality) {
    writer = WebpAnimationWriter{nullptr, width, height, quality, 0, false};
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) {
        return false;
    }
    options.anim_params.loop_count = 0;
    if (quality != WEBP_LOSSLESS) {
        // Every frame a key frame: lossy frames drawn over the last one leave ghosts of
        // the figures in the sky, since the encoder compares with what it was given.
        options.kmin = 0;
        options.kmax = 1;
    }
    writer.encoder = WebPAnimEncoderNew(width, height, &options);
    return writer.encoder != nullptr;
}

bool AddWebpFrame(WebpAnimationWriter& writer, const std::uint8_t* rgba, int durationMs) {
    if (writer.failed || writer.encoder == nullptr) {
        writer.failed = true;
        return false;
    }
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        writer.failed = true;
        return false;
    }
    if (writer.quality == WEBP_LOSSLESS) {
        // Lossless keeps every pixel, so a frame can be compared with a still capture.
        config.lossless = 1;
        config.quality = 75.0f;
    } else {
        config.quality = static_cast<float>(writer.quality);
    }
    // Method 6 makes files only 3 % smaller in eight times the time.
    config.method = 4;
    picture.use_argb = 1;
    picture.width = writer.width;
    picture.height = writer.height;
    bool added = WebPValidateConfig(&config) &&
                 WebPPictureImportRGBA(&picture, rgba, writer.width * 4) &&
                 WebPAnimEncoderAdd(writer.encoder, &picture, writer.timestampMs, &config);
    WebPPictureFree(&picture);
    writer.timestampMs += durationMs;
    writer.failed = !added;
    return added;
}

bool FinishWebpAnimation(WebpAnimationWriter& writer, const std::string& path) {
    bool written = false;
    WebPData data;
    WebPDataInit(&data);
    // The closing call without a frame fixes the last frame's duration.
    if (!writer.failed && writer.encoder != nullptr &&
        WebPAnimEncoderAdd(writer.encoder, nullptr, writer.timestampMs, nullptr) &&
        WebPAnimEncoderAssemble(writer.encoder, &data)) {
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            written = std::fwrite(data.bytes, 1, data.size, file) == data.size;
            written = std::fclose(file) == 0 && written;
            if (!written) {
                std::remove(path.c_str());
            }
        }
    }
    WebPDataClear(&data);
    WebPAnimEncoderDelete(writer.encoder);
    writer.encoder = nullptr;
    return written;
}

bool ReadWebpAnimation(const std::string& path, WebpAnimationRead& animation) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::uint8_t chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        return false;
    }
    options.color_mode = MODE_RGBA;
    const WebPData data = {bytes.data(), bytes.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        return false;
    }
    WebPAnimInfo info{};
    bool read = WebPAnimDecoderGetInfo(decoder, &info) != 0;
    WebpAnimationRead result{static_cast<int>(info.canvas_width),
                             static_cast<int>(info.canvas_height),
                             static_cast<int>(info.loop_count),
                             {},
                             {}};
    const std::size_t frameBytes = std::size_t{info.canvas_width} * info.canvas_height * 4;
    int previousEndMs = 0;
    while (read && WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* canvas = nullptr;
        int endMs = 0; // the decoder gives the time at which the frame ends
        read = WebPAnimDecoderGetNext(decoder, &canvas, &endMs) != 0;
        if (read) {
            result.durationsMs.push_back(endMs - previousEndMs);
            result.frames.emplace_back(canvas, canvas + frameBytes);
            previousEndMs = endMs;
        }
    }
    WebPAnimDecoderDelete(decoder);
    if (read) {
        animation = std::move(result);
    }
    return read;
}
