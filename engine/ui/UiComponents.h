#pragma once

namespace kiln::ui {

// Makes the widget toolkit known to scene files and --set: "kiln.ui.Widget", "kiln.ui.Label",
// "kiln.ui.Button", "kiln.ui.Slider", "kiln.ui.ScrollBar", "kiln.ui.Texture" (each with the widget fields width,
// height, pivotX, pivotY, depth, color "#rrggbb", "#rrggbbaa" or "r,g,b[,a]", alpha, raycastTarget),
// "kiln.ui.Anchor" (side "Center", "Left", ..., "BottomRight", offsetX, offsetY, stretchWidth, stretchHeight),
// "kiln.ui.Panel", "kiln.ui.Root",
// "kiln.ui.Camera", "kiln.ui.EventListener".
// Safe to call again.
void RegisterUiComponents();

}  // namespace kiln::ui
