// The work folder of a sound bank build, the files the stages leave in it,
// and the lock that a build and an open of one application folder share.
#pragma once

#include "platform/FileLock.h"

#include <string>

namespace soundbank {

constexpr const char kWorkFolderName[] = "TempFolder";
constexpr const char kInstrumentListName[] = "Insrument.lst";
constexpr const char kSoundBankName[] = "SoundBank.bin";
constexpr const char kSamplePoolName[] = "TempSample.data";
constexpr const char kLockFileName[] = "TempFolder.lock";

// Application folder + "TempFolder", and files inside it.
std::string WorkFolder();
std::string WorkFile(const char* name);
// The lock that a build and an open of one application folder both take.
std::string LockFile();
// Takes that lock without waiting: 1, or 0 after the message busy (the lock
// is held elsewhere) or one that names the lock file.
// operation ("a build", "an open") is noted in the lock for the one that
// finds it busy. With a wait set, a busy lock is tried again until it is
// free or the wait is over, saying once that it waits and for what.
int LockApplicationFolder(platform::FileLock& lock, const std::string& busy, bool* wasBusy = nullptr,
                          const std::string& operation = "");
// Seconds a build or an open waits for the application folder held by
// another one (0: none, the default).
void SetLockWait(int seconds);

} // namespace soundbank
