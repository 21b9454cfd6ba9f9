// Which way a model stands: turned so that it is upright (y up) and faces the camera
// (+z), from what its format states, else its skeleton, else its shape.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/convert/figure_data.h"

// What the model itself tells of its axes, in the coordinates its vertices are in.
struct OrientationClues {
    bool stated = false; // the format says which way is up and front, already applied
    std::string format;  // for the words: "glTF", "FBX", ...
    // The way a format's models face by habit, though it states none (Quake's and
    // Half-Life's face +x): an axis 0 to 2 and its sign, or -1.
    int habitFront = -1, habitFrontSign = 1;
    // Joints of a skeleton, when it has them: a head (or neck), the lower body (pelvis,
    // hips, legs), and the left and right arm.
    bool hasHead = false, hasLower = false, hasLeft = false, hasRight = false;
    double head[3] = {0, 0, 0}, lower[3] = {0, 0, 0}, left[3] = {0, 0, 0}, right[3] = {0, 0, 0};
    // The upper arm joints (shoulders, clavicles, upper arms) of both sides.
    std::vector<std::array<double, 3>> armJoints;
};

// A mesh to judge the shape by: vertices and 3 indices a triangle.
struct ShapeView {
    const std::vector<FigureVertex>* vertices;
    const std::vector<std::uint32_t>* triangles;
};

// The turn chosen: rows are the model's axes that become x, y and z (a rotation).
struct Orientation {
    double rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::string words; // what was chosen and from what, for the person's note
};

// Reads an --up value: "x", "+y", "-z" and the like. False for anything else.
bool ReadUpAxis(const std::string& text, int& axis, int& sign);

// Chooses the turn. up (an axis 0 to 2, sign +1 or -1; axis -1 for none) and turn (degrees
// about the vertical, after all else) are the person's own.
Orientation ChooseOrientation(const OrientationClues& clues, const std::vector<ShapeView>& shape,
                              int upAxis, int upSign, double turnDegrees);

// Turns positions and normals by the orientation's rows.
void TurnVertices(const Orientation& orientation, std::vector<FigureVertex>& vertices);
