// scene-check's findings about one picture file: what the BMP reader made of it, and
// how it fits the texture size start-up gives it.
#include <cerrno>
#include <cstdint>

#include "tools/check/asset_check_internal.h"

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
    case BmpProblem::ReadFailed:
    case BmpProblem::OutOfMemory:
    case BmpProblem::Empty:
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

// A picture that reads as black where the file meant colours: the reader gives black
// for a palette index past the colour table and for a channel without mask bits.
void AddBlackFindings(FileCheck& check) {
    const BmpReport& r = check.picture;
    if (r.bitsPerPixel <= 8 && r.paletteEntries == 0) {
        Add(check.findings, Severity::Problem, 0, "no-palette",
            "has no colour table (0 palette entries): every pixel reads as black; save it with "
            "its palette, or at 24 bits per pixel");
    } else if (r.bitsPerPixel <= 8 && r.indicesPastPalette > 0) {
        Add(check.findings, Severity::Problem, 0, "index-past-palette",
            Format("%llu pixels name colours past its %u palette entries: they read as black",
                   static_cast<unsigned long long>(r.indicesPastPalette), r.paletteEntries));
    }
    if (r.compression == 3 && r.masks[0] == 0 && r.masks[1] == 0 && r.masks[2] == 0) {
        Add(check.findings, Severity::Problem, 0, "zero-masks",
            "its red, green and blue bit-field masks are all 0: every pixel reads as black; "
            "save it with its masks, or at 24 bits per pixel");
    }
}

bool IsPowerOfTwo(std::int64_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

} // namespace

FileCheck CheckPicture(const std::string& path, const std::vector<std::uint8_t>* bytes,
                       FileKind kind, int error, ImageBuffer* image, int declaredWidth,
                       int declaredHeight) {
    constexpr const char* KEPT = "the texture keeps what was there before";
    FileCheck check = StartFileCheck(path, AssetKind::Picture, kind, error);
    check.declaredWidth = declaredWidth;
    check.declaredHeight = declaredHeight;
    if (bytes != nullptr) {
        LoadBmpFromBytes(*bytes, image, &check.picture);
    } else if (kind == FileKind::Regular) {
        LoadBmpFromPath(path, image, &check.picture);
        check.systemError = check.picture.systemError;
    }
    const BmpProblem problem = check.picture.problem;
    const bool unread = problem == BmpProblem::CannotOpen || problem == BmpProblem::ReadFailed ||
                        problem == BmpProblem::OutOfMemory;
    check.opened = (bytes != nullptr || kind == FileKind::Regular) && !unread;
    check.readFailed = problem == BmpProblem::ReadFailed;
    if (!check.opened) {
        check.picture = BmpReport{};
        check.picture.problem = BmpProblem::CannotOpen;
        check.picture.result = BMP_CANNOT_OPEN;
        if (check.fileKind == FileKind::Regular && !check.readFailed) {
            check.fileKind = FileKind::Unreadable;
        }
        if (problem == BmpProblem::OutOfMemory) {
            check.systemError = ENOMEM;
        }
        AddNotRead(check, KEPT);
        return check;
    }
    const BmpReport& r = check.picture;
    if (r.problem == BmpProblem::Empty) {
        check.cause = "is empty";
        Add(check.findings, Severity::Problem, 0, "empty",
            std::string("is empty (0 bytes): it is not read, and ") + KEPT);
        return check;
    }
    if (r.problem == BmpProblem::NotBmp && r.content != FileContent::Unknown) {
        AddOtherFormat(check, r.content, (std::string("it is not read, and ") + KEPT).c_str());
        return check;
    }
    if (r.problem == BmpProblem::PixelDataCutShort) {
        const std::int64_t rows = r.height < 0 ? -r.height : r.height;
        const std::string why = r.pixelReadFailed ? Format(" (a read of its pixels failed: %s)",
                                                           SystemReason(r.systemError).c_str())
                                                  : "";
        Add(check.findings, Severity::Problem, 0, r.pixelReadFailed ? "read-failed" : "cut-short",
            Format("is cut short%s: %lld of its %lld rows are complete, %llu bytes are missing; "
                   "the missing rows keep what was there before (the %s rows)",
                   why.c_str(), static_cast<long long>(r.rowsInFile), static_cast<long long>(rows),
                   static_cast<unsigned long long>(r.bytesMissing), r.topDown ? "bottom" : "top"));
    } else if (r.problem != BmpProblem::None) {
        Add(check.findings, Severity::Problem, 0, "refused",
            ProblemText(r) + ": it is not read, and the texture keeps what was there before");
        return check;
    }
    AddBlackFindings(check);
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
