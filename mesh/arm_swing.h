// Poses the arms of a mesh about the two shoulder pivots for the phase t.
#pragma once

void SwingArms(float t, int slot);
