// Building blocks of the generated meshes: vectors, parametric grids, normals and the
// "#vert/#norm/#uv/#tri" text written with fixed formatting.
#pragma once

#include <array>
#include <string>
#include <vector>

struct Vec3 {
    double x, y, z;
};

Vec3 Add(Vec3 a, Vec3 b);
Vec3 Sub(Vec3 a, Vec3 b);
Vec3 Scale(Vec3 a, double s);
double Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
double Length(Vec3 a);
Vec3 Normalize(Vec3 a);

double Smoothstep(double edge0, double edge1, double x);
double Mix(double a, double b, double w);
double Clamp01(double x);
// sign(x) * |x|^p: rounds a circle towards a square when p < 1.
double SignedPower(double x, double p);

constexpr double PI = 3.14159265358979323846;
double Radians(double degrees);

struct AssetVertex {
    Vec3 position;
    Vec3 normal;
    double u, v; // v counts down from the top row of the picture
};

// A named run of vertices, listed in the file's header so that tests can tell the parts apart.
struct MeshPart {
    std::string name;
    int firstVertex;
    int vertexCount;
    int firstTriangle;
    int triangleCount;
    bool closed; // a closed surface, or a sheet with an open rim
};

struct AssetMesh {
    std::vector<AssetVertex> vertices;
    std::vector<std::array<int, 3>> triangles;
    std::vector<MeshPart> parts;
};

// A rows x columns sheet of points. Columns go round a closed loop: with sharedSeam the
// last column joins the first (texture continuous there); otherwise the caller gives a
// duplicate last column carrying the same points with u = 1. A pole row collapses to one
// point; its triangles fan out to the next row.
struct Grid {
    int rows;
    int columns; // points per row, the duplicate seam column included
    bool sharedSeam;
    bool poleFirstRow;
    bool poleLastRow;
    std::vector<Vec3> points; // row after row
    std::vector<double> u, v;
};

Grid MakeGrid(int rows, int columns, bool sharedSeam, bool poleFirstRow, bool poleLastRow);
void SetGridPoint(Grid& grid, int row, int column, Vec3 point, double u, double v);

// Adds the grid as a part; its triangles face away from inside (a point the part wraps).
void AddGridPart(AssetMesh& mesh, const std::string& name, const Grid& grid, Vec3 inside);

// Smooth unit normals: face normals summed over all vertices of a part at one position.
void ComputeNormals(AssetMesh& mesh);

// The mesh as file text: header lines naming the parts, then the four sections.
std::string MeshFileText(const AssetMesh& mesh, const std::string& title);

// Fixed six-decimal text of a value, without a negative zero.
std::string FixedText(double value);
