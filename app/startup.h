// Start-up: the window, the viewport and projection, the loading point, the fixed
// render state and the two lights.
#pragma once

// The three steps below, in this order.
void StartUp();

// Opens the window and sets the viewport and the projection; the model-view matrix is
// left the identity.
void OpenSceneView();

// The loading point: the three textures, the three meshes, then the scaling.
void LoadSceneAssets();

// The render state that holds for the whole run, the two lights, and the first frame's
// reset asked for.
void SetRenderState();
