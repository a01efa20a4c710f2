/*
 * Keeps a stoppable process-wide clock and resolves media file names to readable paths. FrameTimer
 * picks a clock source on its first call and then sends each command to CounterTimer or
 * MillisecondTimer, which share one state object but use separate fields of it, in ticks or in
 * seconds. LocateMediaFile tries the bare name first and then the folder from GetMediaFolder.
 * Nothing here locks the shared timer state or folder buffer.
 */
#include "framework/DXUtil.h"

#include <cstddef>
#include <cstring>

#include "platform/win/Files.h"
#include "platform/win/Time.h"

namespace {

struct FrameTimerState {
  bool initialised = false;
  bool usesCounter = false;
  LONGLONG ticksPerSecond = 0;
  // Counter clock, in ticks; StopTime 0 means running.
  LONGLONG stopTime = 0;
  LONGLONG lastElapsedTime = 0;
  LONGLONG baseTime = 0;
  // Millisecond clock, in seconds; stopTime 0.0 means running.
  double stopSeconds = 0.0;
  double lastElapsedSeconds = 0.0;
  double baseSeconds = 0.0;
};

FrameTimerState state;

float CounterTimer(TimerCommand command) {
  LONGLONG now = 0;
  // While stopped, running and elapsed time read the frozen moment, and a second Stop keeps the
  // first one's. Start needs the real time to measure the pause, and absolute time ignores
  // stopping.
  if (state.stopTime != 0 && command != TimerCommand::Start &&
      command != TimerCommand::AbsoluteTime) {
    now = state.stopTime;
  } else {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    now = counter.QuadPart;
  }
  const double frequency = static_cast<double>(state.ticksPerSecond);
  switch (command) {
    case TimerCommand::Start:
      // Moves the base forward by the length of the pause. Started at tick 1000, stopped at 1500
      // and restarted at 1800, the base becomes 1300, so at 2000 the running time is 700 ticks:
      // 500 before the pause and 200 after.
      state.baseTime += now - state.stopTime;
      state.stopTime = 0;
      // Without this the first elapsed time after a restart would include the pause.
      state.lastElapsedTime = now;
      return 0.0f;
    case TimerCommand::Stop:
      state.stopTime = now;
      // Elapsed time read while stopped is therefore 0.
      state.lastElapsedTime = now;
      return 0.0f;
    case TimerCommand::AbsoluteTime:
      return static_cast<float>(static_cast<double>(now) / frequency);
    case TimerCommand::RunningTime:
      return static_cast<float>(static_cast<double>(now - state.baseTime) / frequency);
    case TimerCommand::ElapsedTime: {
      double elapsed = static_cast<double>(now - state.lastElapsedTime) / frequency;
      // Each reading starts the next interval, so two callers within one frame would split its
      // time between them.
      state.lastElapsedTime = now;
      return static_cast<float>(elapsed);
    }
  }
  return -1.0f;
}

float MillisecondTimer(TimerCommand command) {
  double now = 0.0;
  if (state.stopSeconds != 0.0 && command != TimerCommand::Start &&
      command != TimerCommand::AbsoluteTime) {
    now = state.stopSeconds;
  } else {
    now = timeGetTime() * 0.001;
  }
  switch (command) {
    case TimerCommand::Start:
      // The same pause arithmetic as in CounterTimer, in seconds.
      state.baseSeconds += now - state.stopSeconds;
      state.stopSeconds = 0.0;
      state.lastElapsedSeconds = now;
      return 0.0f;
    case TimerCommand::Stop:
      state.stopSeconds = now;
      return 0.0f;
    case TimerCommand::AbsoluteTime:
      return static_cast<float>(now);
    case TimerCommand::RunningTime:
      return static_cast<float>(now - state.baseSeconds);
    case TimerCommand::ElapsedTime: {
      double elapsed = now - state.lastElapsedSeconds;
      state.lastElapsedSeconds = now;
      return static_cast<float>(elapsed);
    }
  }
  return -1.0f;
}

}  // namespace

float FrameTimer(TimerCommand command) {
  if (!state.initialised) {
    // Set before the query, so the choice of clock is made once, even when there is no performance
    // counter.
    state.initialised = true;
    LARGE_INTEGER frequency{};
    if (QueryPerformanceFrequency(&frequency)) {
      state.usesCounter = true;
      state.ticksPerSecond = frequency.QuadPart;
    }
  }
  return state.usesCounter ? CounterTimer(command) : MillisecondTimer(command);
}

void ResetFrameTimerForTesting() {
  state = FrameTimerState{};
}

// ---- Media lookup ----

namespace {

char MediaFolder[MAX_PATH] = "";

}  // namespace

const char* GetMediaFolder() {
  char setting[MAX_PATH];
  if (!ardentis::platform::GetMediaFolderSetting(setting, sizeof(setting))) {
    return "";
  }
  // The setting leaves room for the suffix; check it all the same, the buffer is ours.
  const std::size_t length = std::strlen(setting);
  // The 1 is for the terminator. With the seven characters of "/Media/", a setting of 252
  // characters just fits the 260 and one of 253 does not.
  if (length + std::strlen(MEDIA_FOLDER_SUFFIX) + 1 > sizeof(MediaFolder)) {
    return "";
  }
  std::memcpy(MediaFolder, setting, length);
  std::strcpy(MediaFolder + length, MEDIA_FOLDER_SUFFIX);
  return MediaFolder;
}

HRESULT LocateMediaFile(char* Result, const char* Name) {
  if (Result == nullptr || Name == nullptr) {
    return E_INVALIDARG;
  }
  const std::size_t nameLength = std::strlen(Name);
  if (nameLength + 1 > MAX_PATH) {
    Result[0] = '\0';
    return E_INVALIDARG;
  }

  // The path is built in the caller's buffer, so the one tested is the one returned. Name is read
  // again below and must not overlap Result.
  std::memcpy(Result, Name, nameLength + 1);
  if (ardentis::platform::FileExistsForReading(Result)) {
    return S_OK;
  }

  // Without a usable setting this is the empty text, and the second attempt simply tries the bare
  // name again.
  const char* folder = GetMediaFolder();
  const std::size_t folderLength = std::strlen(folder);
  // A path that would not fit the buffer cannot be tried.
  if (folderLength + nameLength + 1 <= MAX_PATH) {
    std::memcpy(Result, folder, folderLength);
    std::memcpy(Result + folderLength, Name, nameLength + 1);
    if (ardentis::platform::FileExistsForReading(Result)) {
      return S_OK;
    }
  }

  // The folder attempt may have overwritten Result, so the plain name is put back for the caller.
  std::memcpy(Result, Name, nameLength + 1);
  return E_FAIL;
}
