// The commands of the samplescope host. Each takes the arguments after its
// name and returns the exit status; messages of the library are printed by
// the sink that main installs.
#pragma once

#include "cli/JsonMessages.h"
#include "cli/Options.h"

#include <string>
#include <vector>

namespace cli {

int PlayCommand(const Parsed& call);
int CheckCommand(const Parsed& call);
int DevicesCommand(const Parsed& call);
int RenderCommand(const Parsed& call);

// -q: errors only; -v: more where a command has more to say.
enum class Verbosity { Quiet, Normal, Verbose };
void SetVerbosity(Verbosity verbosity);
Verbosity CurrentVerbosity();
// A line on stdout unless -q.
void Say(const std::string& line);

// The library's message sink: prints "error: ", "warning: " or nothing
// before the text, and counts the errors. Safe from any thread.
void PrintLibraryMessage(void* user, const char* caption, const char* text, unsigned boxType);
unsigned LibraryErrorCount();
// From the call on, the sink and PrintError also keep each message with its
// box type, for a command's --json output.
void KeepMessages();
HostMessages KeptMessages();
// Prints "error: text" through the same path as the library's messages.
void PrintError(const std::string& text);
// Parses "WxH" with both sides from 1 to 8192.
bool ParseSize(const std::string& text, int& width, int& height);
// Parses a whole decimal number from low to high.
bool ParseNumber(const std::string& text, long low, long high, long& value);
// False, with an error printed, when path names no readable file (the
// player's open is silent about a missing file).
bool CheckFileExists(const std::string& path);
// False, with an error printed, when the output at outputPath would
// replace input: the same file under any name, through links and hard
// links. [in] what: the output as the message names it ("the picture").
bool CheckOutputSparesInput(const std::string& outputPath, const std::string& input, const std::string& what);
// The file a capture choice ("wav:PATH", "wav:PATH@SPEED") writes, or "".
std::string CapturePathOf(const std::string& choice);
// False, with an error printed, when no file could be written at path: its
// folder is missing or not writable, or a folder or device stands there.
bool CheckOutputPath(const std::string& path, const std::string& what);

} // namespace cli
