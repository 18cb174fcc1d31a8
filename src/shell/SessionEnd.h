#pragma once

// Makes SIGTERM, SIGINT and SIGHUP, and the desktop session ending, close the
// Control Panel, so that the settings are saved and the program exits with
// status 0, as when the user closes it.
void quitThroughControlPanelOnSessionEnd();
