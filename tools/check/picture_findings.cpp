// scene-check's findings about one picture file: what the BMP reader made of it, and
// how it fits the texture size start-up gives it.
#include <cstdint>

#include "tools/check/asset_check_parts.h"

namespace asset_check {

std::string CompressionName(std::uint32_t compression) {
    switch (compression) {
    case 0:
        return "no compression";
    case 1:
        return "run-length compressed (8-bit)";
    case 2:
        return "run-length compressed (4-bit)";
    case 3:
        return "bit-field masks";
    case 4:
        return "JPEG inside";
    case 5:
        return "PNG inside";
    case 6:
        return "bit-field masks with alpha";
    default:
        return Format("compression %u", compression);
    }
}

namespace {

std::string ProblemText(const BmpReport& r) {
    switch (r.problem) {
    case BmpProblem::None:
    case BmpProblem::CannotOpen:
        return "";
    case BmpProblem::NotBmp:
        return "is not a BMP file (it does not begin with \"BM\")";
    case BmpProblem::HeaderCutShort:
        return "ends inside its headers";
    case BmpProblem::HeaderSizeUnsupported:
        return Format("has an information header of %u bytes; the program reads 12, 40, 56, "
                      "108 and 124",
                      r.headerSize);
    case BmpProblem::TooManyPlanes:
        return Format("declares %u planes; a BMP has one", r.planes);
    case BmpProblem::WidthNotPositive:
        return Format("has the width %lld; it must be above 0", static_cast<long long>(r.width));
    case BmpProblem::HeightZero:
        return "has the height 0";
    case BmpProblem::BitDepthUnsupported:
        return Format("has %u bits per pixel; the program reads 1, 4, 8, 16, 24 and 32",
                      r.bitsPerPixel);
    case BmpProblem::CompressionUnsupported:
        return "is " + CompressionName(r.compression) +
               ", which the program does not read; save it uncompressed";
    case BmpProblem::BitFieldsAtDepth:
        return Format("has bit-field masks at %u bits per pixel; masks go with 16 and 32",
                      r.bitsPerPixel);
    case BmpProblem::MasksCutShort:
        return "ends inside its bit-field masks";
    case BmpProblem::PixelDataCutShort:
        return "";
    }
    return "";
}

bool IsPowerOfTwo(std::int64_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

} // namespace

FileCheck CheckPicture(const std::string& path, const std::vector<std::uint8_t>* bytes,
                       FileKind kind, ImageBuffer* image, int declaredWidth, int declaredHeight) {
    FileCheck check{};
    check.path = path;
    check.name = FileNameOf(path);
    check.kind = AssetKind::Picture;
    check.fileKind = kind;
    check.declaredWidth = declaredWidth;
    check.declaredHeight = declaredHeight;
    if (bytes != nullptr) {
        LoadBmpFromBytes(*bytes, image, &check.picture);
    } else if (kind == FileKind::Regular) {
        LoadBmpFromPath(path, image, &check.picture);
    }
    check.opened = (bytes != nullptr || kind == FileKind::Regular) &&
                   check.picture.problem != BmpProblem::CannotOpen;
    if (!check.opened) {
        check.picture = BmpReport{};
        check.picture.problem = BmpProblem::CannotOpen;
        check.picture.result = BMP_CANNOT_OPEN;
        if (check.fileKind == FileKind::Regular) {
            check.fileKind = FileKind::Unreadable;
        }
        AddNotRead(check, "the texture keeps what was there before");
        return check;
    }
    const BmpReport& r = check.picture;
    if (r.problem == BmpProblem::PixelDataCutShort) {
        const std::int64_t rows = r.height < 0 ? -r.height : r.height;
        Add(check.findings, Severity::Problem, 0, "cut-short",
            Format("is cut short: %lld of its %lld rows are complete, %llu bytes are missing; "
                   "the missing rows keep what was there before (the %s rows)",
                   static_cast<long long>(r.rowsInFile), static_cast<long long>(rows),
                   static_cast<unsigned long long>(r.bytesMissing), r.topDown ? "bottom" : "top"));
    } else if (r.problem != BmpProblem::None) {
        Add(check.findings, Severity::Problem, 0, "refused",
            ProblemText(r) + ": it is not read, and the texture keeps what was there before");
        return check;
    }
    if (declaredWidth > 0) {
        if (r.width < declaredWidth || (r.height < 0 ? -r.height : r.height) < declaredHeight) {
            Add(check.findings, Severity::Problem, 0, "smaller-than-texture",
                Format("is smaller than its %d x %d texture: the rest of the texture keeps what "
                       "was there before",
                       declaredWidth, declaredHeight));
        }
        if (r.width > declaredWidth || (r.height < 0 ? -r.height : r.height) > declaredHeight) {
            Add(check.findings, Severity::Problem, 0, "larger-than-texture",
                Format("is larger than its %d x %d texture: only its top-left %d x %d corner is "
                       "used; nothing is scaled",
                       declaredWidth, declaredHeight, declaredWidth, declaredHeight));
        }
    }
    const std::int64_t height = r.height < 0 ? -r.height : r.height;
    if (!IsPowerOfTwo(r.width) || !IsPowerOfTwo(height)) {
        Add(check.findings, Severity::Note, 0, "not-power-of-two",
            Format("%lld x %lld is not a power of two each way; textures are, so the picture "
                   "cannot fill one exactly",
                   static_cast<long long>(r.width), static_cast<long long>(height)));
    }
    return check;
}

} // namespace asset_check
