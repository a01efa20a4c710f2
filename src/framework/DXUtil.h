#pragma once

// Small utilities of the framework. FrameTimer is the frame loop's clock: one process-wide
// timer that can be stopped (while the window is moved) and read as absolute, running and
// per-frame elapsed seconds. GetMediaFolder and LocateMediaFile find media files on disk.

#include <cstdint>

#include "platform/win/WinTypes.h"

enum class TimerCommand : std::int32_t {
  Start = 1,
  Stop = 2,
  AbsoluteTime = 4,
  RunningTime = 5,
  ElapsedTime = 6,
};

float FrameTimer(TimerCommand command);

// Forgets the timer's state and its choice of clock, as at program start.
void ResetFrameTimerForTesting();

// The media folder: the setting ARDENTIS_MEDIA_PATH followed by "/Media/", in a process-wide
// buffer of 260 characters that every successful call refills; the empty text when the
// setting is missing or leaves no room for the suffix.
const char* GetMediaFolder();

// Finds a media file: the name as it is (relative to the current directory, or absolute),
// else in the media folder. Result is a buffer of 260 characters. S_OK with the usable path
// in Result; E_INVALIDARG when either argument is missing or the name does not fit the
// buffer (Result then holds the empty text); E_FAIL, with the name in Result, when the file
// is found nowhere.
HRESULT LocateMediaFile(char* Result, const char* Name);
