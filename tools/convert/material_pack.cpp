// The packing of a part's materials. The cells of a grid hold the pictures, each with a
// border of its own edge pixels so that filtering does not bleed its neighbour in; the
// last cell holds the plain colours (of materials without a picture, and of triangles
// baked from repeating pictures) as squares, each vertex put at its square's middle.
#include "tools/convert/material_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/convert/picture_decode.h"

namespace {

constexpr int BORDER = 2;
// Baked colours are kept to 4 bits a channel, so that a repeating picture gives a palette
// of at most 4096 colours; the colour cell holds at most this many squares.
constexpr int MAX_COLOUR_SQUARES = 256;

double TriangleArea(const std::vector<FigureVertex>& v, const std::uint32_t* c) {
    double e1[3], e2[3];
    const float* p[3] = {&v[c[0]].x, &v[c[1]].x, &v[c[2]].x};
    for (int a = 0; a < 3; ++a) {
        e1[a] = double(p[1][a]) - p[0][a];
        e2[a] = double(p[2][a]) - p[0][a];
    }
    const double x = e1[1] * e2[2] - e1[2] * e2[1], y = e1[2] * e2[0] - e1[0] * e2[2],
                 z = e1[0] * e2[1] - e1[1] * e2[0];
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

bool Repeats(const std::vector<FigureVertex>& v, const std::uint32_t* c) {
    for (int k = 0; k < 3; ++k) {
        const FigureVertex& x = v[c[k]];
        if (!(x.u >= -1e-6f && x.u <= 1.0f + 1e-6f && x.v >= -1e-6f && x.v <= 1.0f + 1e-6f)) {
            return true;
        }
    }
    return false;
}

// The colour a picture shows at (u, v), repeated.
std::uint32_t Sample(const FigurePicture& picture, double u, double v) {
    u -= std::floor(u);
    v -= std::floor(v);
    const int x = std::min(picture.width - 1, static_cast<int>(u * picture.width));
    const int y = std::min(picture.height - 1, static_cast<int>(v * picture.height));
    const std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

void Fill(FigurePicture& out, int x0, int y0, int w, int h, std::uint32_t rgb) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            std::uint8_t* p = &out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3];
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
        }
    }
}

} // namespace

FigurePicture PackMaterials(std::vector<FigureVertex>& vertices,
                            std::vector<std::uint32_t>& triangles,
                            std::vector<std::uint32_t>& vertexMaterial,
                            const std::map<unsigned, MaterialLook>& looks, int size,
                            std::string& coverage) {
    const MaterialLook plain;
    const auto LookOf = [&](unsigned material) -> const MaterialLook& {
        const auto found = looks.find(material);
        return found == looks.end() ? plain : found->second;
    };
    // Areas by material, and the triangles that repeat their picture.
    std::map<unsigned, double> area;
    double total = 0.0;
    std::vector<bool> baked(triangles.size() / 3, false);
    std::map<unsigned, bool> pictureUsed;
    for (std::size_t t = 0; t < baked.size(); ++t) {
        const std::uint32_t* c = &triangles[3 * t];
        const unsigned material = vertexMaterial[c[0]];
        const double a = TriangleArea(vertices, c);
        area[material] += a;
        total += a;
        if (LookOf(material).hasPicture) {
            baked[t] = Repeats(vertices, c);
            pictureUsed[material] = pictureUsed[material] || !baked[t];
        }
    }
    // A part of one material with its picture keeps its picture and coordinates as they
    // are, repeating ones too, as the scene repeats the picture.
    if (area.size() == 1 && LookOf(area.begin()->first).hasPicture) {
        const MaterialLook& look = LookOf(area.begin()->first);
        coverage = "\"" + look.name + "\" 100.0 % (its picture)";
        return ResizePicture(look.picture, size, size);
    }
    // The squares of plain colours: of the materials without a picture, then of the baked
    // triangles.
    std::vector<std::uint32_t> colours;
    std::map<std::uint32_t, int> squareOf;
    const auto Square = [&](std::uint32_t rgb) {
        const auto found = squareOf.find(rgb);
        if (found != squareOf.end()) {
            return found->second;
        }
        const int square = std::min<int>(static_cast<int>(colours.size()), MAX_COLOUR_SQUARES - 1);
        if (static_cast<int>(colours.size()) < MAX_COLOUR_SQUARES) {
            colours.push_back(rgb);
        }
        squareOf[rgb] = square;
        return square;
    };
    std::vector<unsigned> pictured;
    for (const auto& [material, a] : area) {
        const MaterialLook& look = LookOf(material);
        if (!look.hasPicture) {
            Square(std::uint32_t{look.rgb[0]} << 16 | std::uint32_t{look.rgb[1]} << 8 |
                   look.rgb[2]);
        } else if (pictureUsed[material]) {
            pictured.push_back(material);
        }
    }
    std::vector<int> bakedSquare(baked.size(), -1);
    for (std::size_t t = 0; t < baked.size(); ++t) {
        if (!baked[t]) {
            continue;
        }
        const std::uint32_t* c = &triangles[3 * t];
        double u = 0.0, v = 0.0;
        for (int k = 0; k < 3; ++k) {
            u += vertices[c[k]].u / 3.0;
            v += vertices[c[k]].v / 3.0;
        }
        const std::uint32_t rgb = Sample(LookOf(vertexMaterial[c[0]]).picture, u, v) & 0xF0F0F0u;
        bakedSquare[t] = Square(rgb | (rgb >> 4 & 0x0F0F0Fu));
    }

    // The grid: a cell a picture, and one for the colours.
    const int cellsNeeded = static_cast<int>(pictured.size()) + (colours.empty() ? 0 : 1);
    int side = 1;
    while (side * side < std::max(cellsNeeded, 1)) {
        ++side;
    }
    const int cell = size / side;
    const std::uint8_t grey[3] = {200, 200, 200};
    FigurePicture out = PlainPicture(size, size, grey);
    std::map<unsigned, int> cellOf;
    for (std::size_t i = 0; i < pictured.size(); ++i) {
        const int index = static_cast<int>(i);
        const int x0 = (index % side) * cell, y0 = (index / side) * cell;
        const int inner = std::max(1, cell - 2 * BORDER);
        const FigurePicture resized = ResizePicture(LookOf(pictured[i]).picture, inner, inner);
        for (int y = 0; y < cell; ++y) {
            for (int x = 0; x < cell; ++x) {
                const int sx = std::clamp(x - BORDER, 0, inner - 1);
                const int sy = std::clamp(y - BORDER, 0, inner - 1);
                std::memcpy(&out.rgb[(static_cast<std::size_t>(y0 + y) * size + x0 + x) * 3],
                            &resized.rgb[(static_cast<std::size_t>(sy) * inner + sx) * 3], 3);
            }
        }
        cellOf[pictured[i]] = index;
    }
    const int colourCell = static_cast<int>(pictured.size());
    int grid = 1;
    while (grid * grid < static_cast<int>(colours.size())) {
        ++grid;
    }
    const double squareSize = static_cast<double>(cell) / grid;
    const int cx0 = (colourCell % side) * cell, cy0 = (colourCell / side) * cell;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int gx = static_cast<int>(i) % grid, gy = static_cast<int>(i) / grid;
        const int x0 = cx0 + static_cast<int>(gx * squareSize);
        const int y0 = cy0 + static_cast<int>(gy * squareSize);
        const int x1 = cx0 + static_cast<int>((gx + 1) * squareSize);
        const int y1 = cy0 + static_cast<int>((gy + 1) * squareSize);
        Fill(out, x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0), colours[i]);
    }
    const auto SquareCentre = [&](int square, float& u, float& v) {
        const int gx = square % grid, gy = square / grid;
        u = static_cast<float>((cx0 + (gx + 0.5) * squareSize) / size);
        v = static_cast<float>((cy0 + (gy + 0.5) * squareSize) / size);
    };

    // Every vertex to its place: into its picture's cell, or its colour's square; a baked
    // triangle gets vertices of its own.
    const std::size_t original = vertices.size();
    std::vector<bool> placed(original, false);
    for (std::size_t t = 0; t < baked.size(); ++t) {
        std::uint32_t* c = &triangles[3 * t];
        for (int k = 0; k < 3; ++k) {
            if (baked[t]) {
                FigureVertex copy = vertices[c[k]];
                SquareCentre(bakedSquare[t], copy.u, copy.v);
                vertexMaterial.push_back(vertexMaterial[c[k]]);
                vertices.push_back(copy);
                c[k] = static_cast<std::uint32_t>(vertices.size() - 1);
                continue;
            }
            if (c[k] >= original || placed[c[k]]) {
                continue;
            }
            placed[c[k]] = true;
            FigureVertex& vertex = vertices[c[k]];
            const MaterialLook& look = LookOf(vertexMaterial[c[k]]);
            const auto found = cellOf.find(vertexMaterial[c[k]]);
            if (look.hasPicture && found != cellOf.end()) {
                const int x0 = (found->second % side) * cell, y0 = (found->second / side) * cell;
                const double inner = std::max(1, cell - 2 * BORDER);
                const double u = std::clamp(static_cast<double>(vertex.u), 0.0, 1.0);
                const double v = std::clamp(static_cast<double>(vertex.v), 0.0, 1.0);
                vertex.u = static_cast<float>((x0 + BORDER + u * inner) / size);
                vertex.v = static_cast<float>((y0 + BORDER + v * inner) / size);
            } else {
                const std::uint32_t rgb = std::uint32_t{look.rgb[0]} << 16 |
                                          std::uint32_t{look.rgb[1]} << 8 | look.rgb[2];
                SquareCentre(Square(rgb), vertex.u, vertex.v);
            }
        }
    }

    // How much each covers, largest first.
    std::vector<std::pair<double, unsigned>> order;
    for (const auto& [material, a] : area) {
        order.push_back({a, material});
    }
    std::sort(order.rbegin(), order.rend());
    coverage.clear();
    for (std::size_t i = 0; i < order.size() && i < 6; ++i) {
        const MaterialLook& look = LookOf(order[i].second);
        const bool anyBaked = look.hasPicture && !pictureUsed[order[i].second];
        char share[32];
        std::snprintf(share, sizeof share, "%.1f %%",
                      total > 0.0 ? 100.0 * order[i].first / total : 0.0);
        coverage +=
            std::string(i ? ", " : "") + "\"" + look.name + "\" " + share +
            (look.hasPicture ? (anyBaked ? " (its picture, baked to colours)" : " (its picture)")
                             : " (its colour)");
    }
    if (order.size() > 6) {
        double rest = 0.0;
        for (std::size_t i = 6; i < order.size(); ++i) {
            rest += order[i].first;
        }
        char share[64];
        std::snprintf(share, sizeof share, " and %zu more, %.1f %% together", order.size() - 6,
                      total > 0.0 ? 100.0 * rest / total : 0.0);
        coverage += share;
    }
    return out;
}
