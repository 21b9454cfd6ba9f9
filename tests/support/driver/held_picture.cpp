// The reference picture of the held frame, and the wait for the frame to be held.
#include "held_picture.h"

#include <cstdio>
#include <string>
#include <vector>

constexpr double CAPTURE_TIMEOUT = 60.0;
const std::string HELD_REPORT_END = " fps=2147483647";

bool CaptureHeldReference(const std::string& directory, Picture& picture, std::string& message) {
    const std::string program = ProgramFromEnvironment("SCENE_CAPTURE");
    if (program.empty()) {
        message = "SCENE_CAPTURE names no scene-capture";
        return false;
    }
    const std::string out = directory + "/reference.png";
    if (!RunsCleanly({program, "--time", HELD_TIME, "--seed", HELD_SEED, "--out", out},
                     CAPTURE_TIMEOUT)) {
        message = program + " did not make " + out;
        return false;
    }
    if (!ReadPngPicture(out, picture)) {
        message = "cannot read " + out;
        return false;
    }
    return true;
}

double ShareApartFromReference(const char* target, const Picture& held, const Picture& reference) {
    const long apart = CountPixelsApart(held, reference, HELD_TOLERANCE);
    if (apart < 0 || held.pixels.empty()) {
        std::printf("%s held frame: %d x %d, the reference %d x %d\n", target, held.width,
                    held.height, reference.width, reference.height);
        return 1.0;
    }
    const double share = double(apart) / double(held.pixels.size());
    std::printf("%s held frame: %ld pixels (%.3f %%) differ by more than %d levels\n", target,
                apart, 100.0 * share, HELD_TOLERANCE);
    return share;
}

bool WaitForHeldFrame(Session& session, double timeoutSeconds, std::string& caption) {
    double start = NowSeconds();
    do {
        caption = ReadCaption(session.server.display, session.window);
        if (caption.size() > HELD_REPORT_END.size() &&
            caption.compare(caption.size() - HELD_REPORT_END.size(), std::string::npos,
                            HELD_REPORT_END) == 0) {
            return true;
        }
        // scene-preview puts its verdict behind the report.
        if (caption.find(HELD_REPORT_END + " - ") != std::string::npos) {
            return true;
        }
        SleepSeconds(0.05);
    } while (NowSeconds() - start < timeoutSeconds && IsRunning(session.run));
    return false;
}
