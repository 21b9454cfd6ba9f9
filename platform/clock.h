// The clock: monotonic seconds with an arbitrary origin; only differences matter.
#pragma once

double ReadClock();
