// The main window (placeholder until the window lands).
#pragma once

int runLumaport(int argc, char** argv);
