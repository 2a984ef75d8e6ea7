// A ring drawn around the widget that has the keyboard focus in the window,
// so that every Tab stop shows where the focus is, whatever the look: the
// Starfield style sheets leave buttons, boxes and fields with no focus mark
// of their own.
#pragma once

class QMainWindow;

// Makes the ring for window (once its form is set up): a child of the window
// above its central widget that follows the focus among the central
// widget's widgets.
void showFocusRing(QMainWindow *window);
