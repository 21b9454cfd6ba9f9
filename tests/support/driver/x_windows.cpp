// The window tree and window properties, on plain Xlib.
#include "x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

// Deeper than any window manager's frames and Wine's nested client areas go.
constexpr int MAX_TREE_DEPTH = 16;

namespace {

Atom Intern(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

} // namespace

Property ReadProperty(_XDisplay* display, WindowId window, const char* name, const char* type,
                      long maxItems) {
    Property property;
    Atom wanted = Intern(display, type);
    Atom actual = None;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, Intern(display, name), 0, maxItems, False, wanted,
                           &actual, &property.format, &count, &after, &data) == Success &&
        data != nullptr && actual == wanted) {
        property.found = true;
        if (property.format == 32) {
            const long* items = reinterpret_cast<const long*>(data);
            property.items.assign(items, items + count);
        } else if (property.format == 8) {
            property.bytes.assign(reinterpret_cast<const char*>(data), count);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return property;
}

long WindowPid(_XDisplay* display, WindowId window) {
    Property pid = ReadProperty(display, window, "_NET_WM_PID", "CARDINAL", 1);
    return pid.found && pid.format == 32 && pid.items.size() == 1 ? pid.items[0] : -1;
}

std::string ReadCaption(_XDisplay* display, WindowId window) {
    Property name = ReadProperty(display, window, "_NET_WM_NAME", "UTF8_STRING", 1024);
    return name.format == 8 ? name.bytes : "";
}

std::string ReadLegacyCaption(_XDisplay* display, WindowId window) {
    XTextProperty property{};
    if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) {
        return "";
    }
    char** list = nullptr;
    int count = 0;
    std::string caption;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success) {
        for (int i = 0; i < count; i++) {
            caption += list[i];
        }
        XFreeStringList(list);
    }
    XFree(property.value);
    return caption;
}

WindowId ReadWindowProperty(_XDisplay* display, WindowId window, const char* name) {
    Property value = ReadProperty(display, window, name, "WINDOW", 1);
    return value.found && value.format == 32 && value.items.size() == 1 ? WindowId(value.items[0])
                                                                        : 0;
}

namespace {

void ListBelow(Display* display, const WindowEntry& entry, std::vector<WindowEntry>& windows) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (entry.depth >= MAX_TREE_DEPTH ||
        !XQueryTree(display, entry.window, &root, &parent, &children, &count)) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        WindowEntry child{children[i], entry.window, entry.depth + 1,
                          WindowPid(display, children[i])};
        windows.push_back(child);
        ListBelow(display, child, windows);
    }
    if (children != nullptr) {
        XFree(children);
    }
}

} // namespace

std::vector<WindowEntry> ListWindows(_XDisplay* display) {
    Window root = DefaultRootWindow(display);
    std::vector<WindowEntry> windows = {WindowEntry{root, 0, 0, WindowPid(display, root)}};
    ListBelow(display, windows[0], windows);
    return windows;
}

WindowId FindWindowOfProcess(_XDisplay* display, int pid) {
    for (const WindowEntry& entry : ListWindows(display)) {
        if (entry.pid == pid) {
            return entry.window;
        }
    }
    return 0;
}

namespace {

const WindowEntry* Find(const std::vector<WindowEntry>& windows, WindowId window) {
    for (const WindowEntry& entry : windows) {
        if (entry.window == window) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

WindowId TopLevelOf(_XDisplay* display, WindowId window) {
    std::vector<WindowEntry> windows = ListWindows(display);
    const WindowEntry* entry = Find(windows, window);
    while (entry != nullptr && entry->depth > 1) {
        entry = Find(windows, entry->parent);
    }
    return entry != nullptr && entry->depth == 1 ? entry->window : window;
}

bool IsWithin(const std::vector<WindowEntry>& windows, WindowId window, WindowId ancestor) {
    for (const WindowEntry* entry = Find(windows, window); entry != nullptr;
         entry = Find(windows, entry->parent)) {
        if (entry->window == ancestor) {
            return true;
        }
    }
    return false;
}

WindowGeometry ReadWindowGeometry(_XDisplay* display, WindowId window) {
    WindowGeometry geometry{};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return geometry;
    }
    geometry.exists = true;
    geometry.viewable = attributes.map_state == IsViewable;
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x,
                          &geometry.y, &child);
    return geometry;
}

SizeLimits ReadSizeLimits(_XDisplay* display, WindowId window) {
    SizeLimits limits{};
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied)) {
        if (hints.flags & PMinSize) {
            limits.minWidth = hints.min_width;
            limits.minHeight = hints.min_height;
        }
        if (hints.flags & PMaxSize) {
            limits.maxWidth = hints.max_width;
            limits.maxHeight = hints.max_height;
        }
    }
    return limits;
}

namespace {

// A channel of a pixel value under its visual mask, widened or narrowed to 8 bits.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0) {
        ++bits;
    }
    unsigned long value = (pixel & mask) >> shift;
    return bits >= 8 ? std::uint32_t(value >> (bits - 8)) : std::uint32_t(value << (8 - bits));
}

} // namespace

bool CaptureWindow(_XDisplay* display, WindowId window, Picture& picture) {
    WindowGeometry geometry = ReadWindowGeometry(display, window);
    if (!geometry.viewable) {
        return false;
    }
    return CaptureArea(display, window, 0, 0, geometry.width, geometry.height, picture);
}

bool CaptureArea(_XDisplay* display, WindowId window, int x, int y, int width, int height,
                 Picture& picture) {
    XImage* image =
        XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(std::size_t(picture.width) * picture.height, 0);
    for (int row = 0; row < picture.height; ++row) {
        for (int column = 0; column < picture.width; ++column) {
            unsigned long pixel = XGetPixel(image, column, row);
            picture.pixels[std::size_t(row) * picture.width + column] =
                Channel(pixel, image->red_mask) << 16 | Channel(pixel, image->green_mask) << 8 |
                Channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return true;
}

bool CaptureRoot(_XDisplay* display, Picture& picture) {
    return CaptureWindow(display, DefaultRootWindow(display), picture);
}

WindowId OpenOtherWindow(_XDisplay* display) {
    Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 160, 120, 0, 0, 0xFFFFFF);
    XStoreName(display, window, "other");
    XMapRaised(display, window);
    XSync(display, False);
    return window;
}

double LongestStillTime(_XDisplay* display, WindowId window, double seconds, int& grabs) {
    using Clock = std::chrono::steady_clock;
    const auto elapsed = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };
    grabs = 0;
    const WindowGeometry geometry = ReadWindowGeometry(display, window);
    if (!geometry.viewable) {
        return seconds;
    }
    // The server's bytes as they come, compared whole: no pixel is decoded.
    std::vector<char> last;
    const Clock::time_point start = Clock::now();
    Clock::time_point changed = start;
    double longest = 0.0;
    while (elapsed(start) < seconds) {
        XImage* image = XGetImage(display, window, 0, 0, unsigned(geometry.width),
                                  unsigned(geometry.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return seconds;
        }
        grabs++;
        const std::size_t size = std::size_t(image->bytes_per_line) * std::size_t(image->height);
        if (last.size() != size || std::memcmp(last.data(), image->data, size) != 0) {
            if (!last.empty()) {
                longest = std::max(longest, elapsed(changed));
            }
            changed = Clock::now();
            last.assign(image->data, image->data + size);
        }
        XDestroyImage(image);
    }
    return std::max(longest, elapsed(changed));
}
