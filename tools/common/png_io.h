// PNG files for the tools and tests: 8-bit RGBA pictures, top row first, via libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width x height RGBA pixels (4 bytes each, top row first); false on failure.
bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgba);

// The PNG file's bytes of width x height RGBA pixels, in memory; false on failure.
bool EncodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& png);

// Reads any PNG as 8-bit RGBA, top row first; false on failure, outputs then untouched.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba);
