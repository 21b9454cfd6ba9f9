// The pictures of our default figure, painted procedurally. The scene is drawn unlit, so
// the light and shade are painted in.
#pragma once

#include "asset_picture.h"

Picture PaintBodyPicture(); // 256 x 256: top, trousers, shoes, hands
Picture PaintHairPicture(); // 128 x 128: strands from the crown (top) to the edge (bottom)
Picture PaintFacePicture(); // 128 x 128: the front of the head as a disc
