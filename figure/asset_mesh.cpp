// Building blocks of the generated meshes: grids into triangles, smooth normals, file text.
#include "asset_mesh.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>

Vec3 Add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 Sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Scale(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}

double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}

Vec3 Normalize(Vec3 a) {
    const double length = Length(a);
    if (length == 0.0) {
        return {0.0, 1.0, 0.0};
    }
    return Scale(a, 1.0 / length);
}

double Smoothstep(double edge0, double edge1, double x) {
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

double Mix(double a, double b, double w) {
    return a + (b - a) * w;
}

double Clamp01(double x) {
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

double SignedPower(double x, double p) {
    return x < 0.0 ? -std::pow(-x, p) : std::pow(x, p);
}

double Radians(double degrees) {
    return degrees * (PI / 180.0);
}

Grid MakeGrid(int rows, int columns, bool sharedSeam, bool poleFirstRow, bool poleLastRow) {
    Grid grid{rows, columns, sharedSeam, poleFirstRow, poleLastRow, {}, {}, {}};
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    grid.points.assign(count, Vec3{0.0, 0.0, 0.0});
    grid.u.assign(count, 0.0);
    grid.v.assign(count, 0.0);
    return grid;
}

void SetGridPoint(Grid& grid, int row, int column, Vec3 point, double u, double v) {
    const std::size_t at = static_cast<std::size_t>(row) * grid.columns + column;
    grid.points[at] = point;
    grid.u[at] = u;
    grid.v[at] = v;
}

namespace {

bool IsPoleRow(const Grid& grid, int row) {
    return (row == 0 && grid.poleFirstRow) || (row == grid.rows - 1 && grid.poleLastRow);
}

// Quads per row: with a shared seam the last column joins the first.
int SpanCount(const Grid& grid) {
    return grid.sharedSeam ? grid.columns : grid.columns - 1;
}

AssetVertex GridVertex(const Grid& grid, int row, int column) {
    const std::size_t at = static_cast<std::size_t>(row) * grid.columns + column;
    return {grid.points[at], {0.0, 0.0, 0.0}, grid.u[at], grid.v[at]};
}

} // namespace

void AddGridPart(AssetMesh& mesh, const std::string& name, const Grid& grid, Vec3 inside) {
    // Closed parts are oriented by their signed volume, open sheets by the inside point.
    const bool closed = grid.poleFirstRow && grid.poleLastRow;
    MeshPart part{name, static_cast<int>(mesh.vertices.size()),
                  0,    static_cast<int>(mesh.triangles.size()),
                  0,    closed};
    const int spans = SpanCount(grid);
    // index[row][column]: a pole row has one vertex per span with a shared seam's single
    // point, or one per span carrying the span's middle u.
    std::vector<std::vector<int>> index(grid.rows);
    for (int row = 0; row < grid.rows; ++row) {
        if (IsPoleRow(grid, row) && grid.sharedSeam) {
            const int at = static_cast<int>(mesh.vertices.size());
            mesh.vertices.push_back(GridVertex(grid, row, 0));
            index[row].assign(grid.columns, at);
        } else if (IsPoleRow(grid, row)) {
            index[row].assign(grid.columns, 0);
            for (int column = 0; column < spans; ++column) {
                AssetVertex vertex = GridVertex(grid, row, column);
                vertex.u = 0.5 * (grid.u[row * grid.columns + column] +
                                  grid.u[row * grid.columns + column + 1]);
                index[row][column] = static_cast<int>(mesh.vertices.size());
                mesh.vertices.push_back(vertex);
            }
        } else {
            for (int column = 0; column < grid.columns; ++column) {
                index[row].push_back(static_cast<int>(mesh.vertices.size()));
                mesh.vertices.push_back(GridVertex(grid, row, column));
            }
        }
    }
    for (int row = 0; row + 1 < grid.rows; ++row) {
        for (int column = 0; column < spans; ++column) {
            const int next = (column + 1) % grid.columns;
            const int a = index[row][column], b = index[row + 1][column];
            const int c = index[row + 1][next], d = index[row][next];
            if (IsPoleRow(grid, row)) {
                mesh.triangles.push_back({a, b, c});
            } else if (IsPoleRow(grid, row + 1)) {
                mesh.triangles.push_back({a, b, d});
            } else {
                mesh.triangles.push_back({a, b, c});
                mesh.triangles.push_back({a, c, d});
            }
        }
    }
    part.vertexCount = static_cast<int>(mesh.vertices.size()) - part.firstVertex;
    part.triangleCount = static_cast<int>(mesh.triangles.size()) - part.firstTriangle;

    double outward = 0.0;
    for (int t = part.firstTriangle; t < part.firstTriangle + part.triangleCount; ++t) {
        const Vec3 p0 = mesh.vertices[mesh.triangles[t][0]].position;
        const Vec3 p1 = mesh.vertices[mesh.triangles[t][1]].position;
        const Vec3 p2 = mesh.vertices[mesh.triangles[t][2]].position;
        const Vec3 area = Cross(Sub(p1, p0), Sub(p2, p0));
        const Vec3 from = closed ? p0 : Sub(Scale(Add(Add(p0, p1), p2), 1.0 / 3.0), inside);
        outward += Dot(area, from);
    }
    if (outward < 0.0) {
        for (int t = part.firstTriangle; t < part.firstTriangle + part.triangleCount; ++t) {
            std::swap(mesh.triangles[t][1], mesh.triangles[t][2]);
        }
    }
    mesh.parts.push_back(part);
}

namespace {

using PositionKey = std::tuple<long long, long long, long long>;

PositionKey KeyOf(Vec3 p) {
    return {std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)};
}

} // namespace

void ComputeNormals(AssetMesh& mesh) {
    for (const MeshPart& part : mesh.parts) {
        std::map<PositionKey, Vec3> sums;
        for (int t = part.firstTriangle; t < part.firstTriangle + part.triangleCount; ++t) {
            const Vec3 p0 = mesh.vertices[mesh.triangles[t][0]].position;
            const Vec3 p1 = mesh.vertices[mesh.triangles[t][1]].position;
            const Vec3 p2 = mesh.vertices[mesh.triangles[t][2]].position;
            const Vec3 area = Cross(Sub(p1, p0), Sub(p2, p0));
            for (int corner = 0; corner < 3; ++corner) {
                const PositionKey key = KeyOf(mesh.vertices[mesh.triangles[t][corner]].position);
                const Vec3 sum = sums.count(key) ? sums[key] : Vec3{0.0, 0.0, 0.0};
                sums[key] = Add(sum, area);
            }
        }
        for (int i = part.firstVertex; i < part.firstVertex + part.vertexCount; ++i) {
            mesh.vertices[i].normal = Normalize(sums[KeyOf(mesh.vertices[i].position)]);
        }
    }
}

std::string FixedText(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", value);
    if (std::string(text) == "-0.000000") {
        return "0.000000";
    }
    return text;
}

std::string MeshFileText(const AssetMesh& mesh, const std::string& title) {
    std::string out = title + "\n";
    out += "generated by scene_asset_generator; parts as first vertex, vertex count, "
           "first triangle, triangle count, closed or open:\n";
    for (const MeshPart& part : mesh.parts) {
        out += "part " + part.name + " " + std::to_string(part.firstVertex) + " " +
               std::to_string(part.vertexCount) + " " + std::to_string(part.firstTriangle) + " " +
               std::to_string(part.triangleCount) + (part.closed ? " closed" : " open") + "\n";
    }
    const std::string vertexCount = std::to_string(mesh.vertices.size());
    out += "#vert\n" + vertexCount + ";\n";
    for (const AssetVertex& vertex : mesh.vertices) {
        out += FixedText(vertex.position.x) + ";" + FixedText(vertex.position.y) + ";" +
               FixedText(vertex.position.z) + ";\n";
    }
    out += "#norm\n" + vertexCount + ";\n";
    for (const AssetVertex& vertex : mesh.vertices) {
        out += FixedText(vertex.normal.x) + ";" + FixedText(vertex.normal.y) + ";" +
               FixedText(vertex.normal.z) + ";\n";
    }
    out += "#uv\n" + vertexCount + ";\n";
    for (const AssetVertex& vertex : mesh.vertices) {
        out += FixedText(Clamp01(vertex.u)) + ";" + FixedText(Clamp01(vertex.v)) + ";\n";
    }
    out += "#tri\n" + std::to_string(mesh.triangles.size()) + ";\n";
    for (const std::array<int, 3>& triangle : mesh.triangles) {
        out += "3;" + std::to_string(triangle[0]) + "," + std::to_string(triangle[1]) + "," +
               std::to_string(triangle[2]) + ";\n";
    }
    return out;
}
