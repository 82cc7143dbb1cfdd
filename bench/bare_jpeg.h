#pragma once
// The reference the JPEG benchmarks measure against: what a program that only wants the pixels
// would do — a bare libjpeg-turbo decode at the DCT scale our loader picks for the box, one reused
// row, RGB out. Returns the decoded width, 0 when the file cannot be opened.
#include <QFile>
#include <QString>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "imglib/jpeg_reader.h"

inline int BareJpegDecode(const QString& path, int boxW, int boxH) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) return 0;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = unsigned(OrbImgUt::JpegScaleNum(int(cinfo.image_width), int(cinfo.image_height), boxW, boxH));
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<JSAMPLE> row(size_t(cinfo.output_width) * 3);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    const int w = int(cinfo.output_width);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return w;
}
