// The entry point: start up, then run the frame loop until the user quits.
#include "app/frame_loop.h"
#include "app/startup.h"

int main() {
    StartUp();
    RunFrameLoop();
}
