/*
 * Defines the program-wide operation flags, all false at the start, and the exit code, 0.
 */
#include "core/app/process_state.h"

std::atomic<bool> operationInProgress{false};
std::atomic<bool> scanStopFlag{false};
std::atomic<bool> conversionCancelFlag{false};
bool automationMode = false;
int processExitCode = 0;
