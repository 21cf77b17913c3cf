// Pictures of the program's windows, for looking at their layout without a desktop.
#pragma once

#include <QString>

namespace tilora {

class MainWindow;

// Saves the main window to |path| (PNG), and beside it the about box and the progress window
// as <name>-about.png and <name>-progress.png, the main window with the progress of a run in it
// as <name>-running.png, then the progress window with the note it shows
// after a close mid-run as <name>-finishing.png. Returns false when a file cannot be written.
bool SaveScreenshots(MainWindow* window, const QString& path);

}  // namespace tilora
