// SPDX-License-Identifier: Apache-2.0
#include "frame/Jpeg.h"

#include <QFile>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// libjpeg reports a fatal error by calling error_exit, which by default ends
// the process. Ours jumps back into DecodeJpeg instead.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

void OnMessage(j_common_ptr) {
    // Warnings about damaged data end up as a failed or partial decode; they
    // are not printed.
}

// Pictures larger than this are not window pictures; refusing them keeps a
// damaged header from asking for gigabytes.
constexpr JDIMENSION kMaxSide = 4096;

// Everything that lives across setjmp is plain data, so the jump skips no
// destructor.
bool Decode(const unsigned char* data, unsigned long size, QImage* image) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = OnMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width == 0 || info.output_height == 0 || info.output_width > kMaxSide ||
        info.output_height > kMaxSide || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The image's storage is owned by the QImage the caller passed in, which
    // outlives this frame, so a jump from here leaks nothing.
    *image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
    if (image->isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data) {
    if (data.isEmpty()) {
        return {};
    }
    QImage image;
    if (!Decode(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()),
                &image)) {
        return {};
    }
    return image;
}

QImage LoadJpegFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return DecodeJpeg(file.readAll());
}

QImage LoadJpegResource(const QString& name) {
    return LoadJpegFile(u":/assets/"_s + name + u".jpg"_s);
}
