#pragma once

namespace kiln::ui {

// Makes the widgets known to scene files and --set: "kiln.ui.Label", "kiln.ui.Button", "kiln.ui.Slider",
// "kiln.ui.EventListener".
// Safe to call again.
void RegisterUiComponents();

}  // namespace kiln::ui
