// Where Qt keeps its own per-user state: in the program's folder, not beside other programs'.
#pragma once

namespace tilora {

// Points Qt's per-user settings files (the user scope of QSettings, where the file dialogs keep
// their last folder and view as "QtProject.conf") at the program's per-user folder,
// $XDG_CONFIG_HOME/tilora or ~/.config/tilora, read from the environment now. Qt makes the
// folder when it first writes there. Without a folder to name (neither variable absolute) Qt's
// own place stays. Call before the first dialog.
void KeepQtStateInUserFolder();

}  // namespace tilora
