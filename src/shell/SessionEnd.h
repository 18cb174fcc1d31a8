#pragma once

// Makes SIGTERM, SIGINT and SIGHUP close the Control Panel, so that the
// settings are saved and the program exits with status 0, as when the user
// closes it; and saves the settings when the desktop session asks for it
// before logging out.
void quitThroughControlPanelOnSessionEnd();
